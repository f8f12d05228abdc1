// Git status through the shared cache, the Git tab's operations one repository at a time, and
// the certificate-state refresh.
#include <exception>

#include "TWCore/ISODate.hpp"
#include "TWExecution/UUIDText.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

GitStatus AppServices::gitStatus(const std::string& path, bool force) { return gitStatusCache->status(path, force); }

void AppServices::invalidateGitStatus(const std::string& repoRoot) { gitStatusCache->invalidate(repoRoot); }

void AppServices::runGitOperation(const std::string& appId, const std::string& repoRoot, const std::string& label,
                                  const std::function<void()>& operation) {
  GitActivity activity{newUUIDLowercase(), appId, label, std::chrono::system_clock::now()};
  main->sync([&] {
    gitActivities_.push_back(activity);
    notify(Property::gitActivities);
  });

  std::exception_ptr failure;
  try {
    gitOpChains->run(repoRoot, operation);
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed operation may have changed the repository as well: its status is read anew.
  invalidateGitStatus(repoRoot);
  notifications->post(InProcessNotifications::gitStatusChanged, {{"repoRoot", repoRoot}});
  finishGitActivity(activity.id);
  if (failure) std::rethrow_exception(failure);
}

void AppServices::finishGitActivity(const std::string& id) {
  main->sync([&] {
    const auto removed = std::erase_if(gitActivities_, [&](const GitActivity& activity) { return activity.id == id; });
    if (removed > 0) notify(Property::gitActivities);
  });
}

std::optional<CertWatchdog::CertState> AppServices::refreshCertWatchdog(bool force) {
  const std::optional<std::string> keyGlob = main->sync([&]() -> std::optional<std::string> {
    if (!config_) return std::nullopt;
    return config_->apple.ascApiKeyJsonGlob;
  });
  const bool configured = keyGlob.has_value();
  if (!force) {
    if (auto stored = CertWatchdog::load(paths.root())) return stored;
  }
  if (!configured) return std::nullopt;
  const Instant now = std::chrono::system_clock::now();
  const std::optional<std::string> glob = keyGlob->empty() ? std::nullopt : keyGlob;
  std::vector<CertWatchdog::CertItem> items = CertWatchdog::scan(glob, std::nullopt, now);
  try {
    CertWatchdog::save(paths.root(), items, now);
  } catch (const std::exception& error) {
    log->warn("certificate state not saved: {}", error.what());
    return std::nullopt;
  }
  return CertWatchdog::CertState{1, ISODate::string(now), std::move(items)};
}

}  // namespace tw
