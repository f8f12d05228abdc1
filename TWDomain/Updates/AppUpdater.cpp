#include "TWDomain/Updates/AppUpdater.hpp"

#include "TWCore/ErrorJournal.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Updates/AppUpdateRules.hpp"

namespace tw {

namespace {

using Kind = AppUpdater::Phase::Kind;

void journalUpdateFailure(const char* category, const std::string& message) {
  ErrorJournal::report(ErrorJournal::Level::error, "update", category, message);
}

}  // namespace

bool UpdateProgressThrottle::passes(std::int64_t received, std::int64_t expected) {
  if (expected < 1) return true;
  const std::int64_t permille = received * 1000 / expected;
  std::lock_guard guard(lock_);
  if (permille - lastPermille_ < 10 && permille < 1000) return false;
  lastPermille_ = permille;
  return true;
}

std::string toString(AppUpdater::Phase::Kind kind) {
  switch (kind) {
    case Kind::idle: return "idle";
    case Kind::downloading: return "downloading";
    case Kind::verifying: return "verifying";
    case Kind::ready: return "ready";
    case Kind::failed: return "failed";
  }
  return "idle";
}

AppUpdater::AppUpdater(Deps deps) : deps_(std::move(deps)), record_(deps_.store->load()) {}

AppUpdater::~AppUpdater() {
  if (installTask_.joinable()) {
    installTask_.request_stop();
    installTask_.join();
  }
}

void AppUpdater::changed() const {
  if (deps_.onChange) deps_.onChange();
}

void AppUpdater::start(const std::function<void(const std::string&)>& toast) {
  AppUpdateRecord record;
  std::optional<std::string> updatedTitle;
  {
    std::lock_guard guard(mutex_);
    if (started_) return;
    started_ = true;
  }
  deps_.installer->cleanUp(deps_.installed.build);
  const std::optional<AppUpdateInstaller::Staged> staged = deps_.installer->readStaged();
  {
    std::lock_guard guard(mutex_);
    if (staged) phase_ = Phase{Kind::ready, 0, 0, staged->version};
    if (deps_.installed.build && record_.lastRunBuild && *record_.lastRunBuild < *deps_.installed.build)
      updatedTitle = localized("Updated to Tidewell ") + deps_.installed.version + ".";
    record_.lastRunBuild = deps_.installed.build;
    if (!release_) release_ = deps_.feed ? deps_.feed->latestRelease() : std::nullopt;
    if (!release_) release_ = record_.lastKnownRelease;
    record = record_;
  }
  if (updatedTitle && toast) toast(*updatedTitle);
  persist(record);
  changed();
}

void AppUpdater::postUpdateNotice(const std::optional<UpdateRelease>& answer) {
  std::optional<AppUpdateRecord> toSave;
  std::optional<std::pair<std::string, std::string>> notice;
  {
    std::lock_guard guard(mutex_);
    release_ = answer;
    const std::optional<UpdateRelease>& known = record_.lastKnownRelease;
    const bool same = (!answer && !known) ||
                      (answer && known && answer->build == known->build && answer->critical == known->critical);
    if (!same) {
      record_.lastKnownRelease = answer;
      toSave = record_;
    }
    const std::optional<UpdateRelease> pending = pendingLocked();
    if (pending && AppUpdateRules::shouldNotify(*pending, record_, deps_.now())) {
      record_.notifiedBuild = pending->build;
      record_.notifiedAt = deps_.now();
      toSave = record_;
      const std::string title = pending->critical
                                    ? localized("Important update: Tidewell ") + pending->version
                                    : localized("Tidewell ") + pending->version + localized(" is available");
      const std::string body = localized("You have ") + deps_.installed.version +
                               localized(". Open Tidewell and click Update \u2014 it takes about a minute.");
      notice.emplace(title, body);
    }
  }
  if (toSave) persist(*toSave);
  if (notice && deps_.notify) deps_.notify(notice->first, notice->second);
  changed();
}

std::optional<UpdateRelease> AppUpdater::release() const {
  std::lock_guard guard(mutex_);
  return release_;
}

AppUpdater::Phase AppUpdater::phase() const {
  std::lock_guard guard(mutex_);
  return phase_;
}

AppUpdateRecord AppUpdater::record() const {
  std::lock_guard guard(mutex_);
  return record_;
}

bool AppUpdater::isInstalling() const {
  std::lock_guard guard(mutex_);
  return installing_;
}

std::optional<UpdateRelease> AppUpdater::pendingLocked() const {
  if (!release_ || !AppUpdateRules::isNewer(*release_, deps_.installed)) return std::nullopt;
  if (AppUpdateRules::needsNewerOS(*release_, deps_.systemVersion)) return std::nullopt;
  return release_;
}

std::optional<UpdateRelease> AppUpdater::blockedLocked() const {
  if (!release_ || !AppUpdateRules::isNewer(*release_, deps_.installed)) return std::nullopt;
  if (!AppUpdateRules::needsNewerOS(*release_, deps_.systemVersion)) return std::nullopt;
  return release_;
}

std::optional<UpdateRelease> AppUpdater::pendingRelease() const {
  std::lock_guard guard(mutex_);
  return pendingLocked();
}

std::optional<UpdateRelease> AppUpdater::blockedRelease() const {
  std::lock_guard guard(mutex_);
  return blockedLocked();
}

bool AppUpdater::shouldOffer() const {
  std::lock_guard guard(mutex_);
  if (phase_.kind == Kind::ready) return true;
  const std::optional<UpdateRelease> pending = pendingLocked();
  return pending && AppUpdateRules::mayOffer(*pending, record_, deps_.now());
}

std::optional<std::string> AppUpdater::releaseNotes() const {
  std::lock_guard guard(mutex_);
  const std::optional<UpdateRelease> shown = pendingLocked() ? pendingLocked() : release_;
  if (!shown) return std::nullopt;
  return AppUpdateRules::releaseNotes(*shown, deps_.preferredLanguages);
}

bool AppUpdater::sheetOpen() const {
  std::lock_guard guard(mutex_);
  return sheetOpen_;
}

void AppUpdater::setSheetOpen(bool open) {
  {
    std::lock_guard guard(mutex_);
    if (sheetOpen_ == open) return;
    sheetOpen_ = open;
  }
  changed();
}

void AppUpdater::snooze() {
  AppUpdateRecord record;
  {
    std::lock_guard guard(mutex_);
    const std::optional<UpdateRelease> pending = pendingLocked();
    if (!pending || pending->critical) return;
    record_.snoozedBuild = pending->build;
    record_.snoozedUntil = deps_.now() + AppUpdateRules::snoozeInterval;
    record = record_;
  }
  persist(record);
  changed();
}

void AppUpdater::setPhase(Phase phase) {
  {
    std::lock_guard guard(mutex_);
    if (phase_ == phase) return;
    phase_ = std::move(phase);
  }
  changed();
}

void AppUpdater::persist(const AppUpdateRecord& record) {
  try {
    deps_.store->save(record);
  } catch (const std::exception& error) {
    journalUpdateFailure("persist", std::string("could not save app-update.json: ") + error.what());
  }
}

void AppUpdater::downloadAndStage() {
  UpdateRelease pending;
  {
    std::lock_guard guard(mutex_);
    if (phase_.kind == Kind::ready) {
      if (deps_.requestRelaunch) deps_.requestRelaunch();
      return;
    }
    const std::optional<UpdateRelease> found = pendingLocked();
    if (!found || installing_) return;
    pending = *found;
  }
  const std::optional<AppUpdateInstaller::Identity> identity = deps_.identity ? deps_.identity() : std::nullopt;
  if (!identity) {
    setPhase(Phase{Kind::failed, 0, 0, AppUpdateInstaller::Failure(AppUpdateInstaller::Failure::Kind::unsignedInstall).message});
    return;
  }
  if (const std::optional<std::string> blocker = AppUpdateInstaller::installBlocker(deps_.installRoot)) {
    setPhase(Phase{Kind::failed, 0, 0, *blocker});
    return;
  }
  std::jthread previous;
  {
    std::lock_guard guard(mutex_);
    if (installing_) return;
    installing_ = true;
    phase_ = Phase{Kind::downloading, 0, pending.size, ""};
    previous = std::move(installTask_);
  }
  // The previous action has ended (installing_ was clear); its thread only needs joining.
  if (previous.joinable()) previous.join();
  {
    std::lock_guard guard(mutex_);
    installTask_ = std::jthread([this, pending, identity = *identity](std::stop_token stop) {
      runInstall(stop, pending, identity);
    });
  }
  changed();
}

void AppUpdater::runInstall(std::stop_token stop, UpdateRelease release, AppUpdateInstaller::Identity identity) {
  UpdateProgressThrottle throttle;
  const std::filesystem::path destination = deps_.installer->downloadURL(release.version);
  try {
    const UpdateReleaseDownload download = deps_.feed->downloadRelease(
        destination,
        [&](std::int64_t received, std::int64_t expected) {
          if (!throttle.passes(received, expected)) return;
          const std::int64_t total = expected < 1 ? release.size : expected;
          bool moved = false;
          {
            std::lock_guard guard(mutex_);
            const Phase next{Kind::downloading, received, total, ""};
            if (phase_.kind == Kind::downloading && phase_ != next) {
              phase_ = next;
              moved = true;
            }
          }
          if (moved) changed();
        },
        stop);
    if (stop.stop_requested()) throw std::runtime_error("cancelled");
    if (download.build && *download.build != release.build) {
      std::error_code ignored;
      std::filesystem::remove(destination, ignored);
      std::filesystem::remove(AppUpdateInstaller::signatureURL(destination), ignored);
      deps_.feed->checkNow();
      setPhase(Phase{Kind::failed, 0, 0, localized("A newer version was just published. Click Update again.")});
    } else {
      setPhase(Phase{Kind::verifying, 0, 0, ""});
      const AppUpdateInstaller::Staged staged = deps_.installer->stage(destination, release, identity);
      setPhase(Phase{Kind::ready, 0, 0, staged.version});
      if (deps_.requestRelaunch) deps_.requestRelaunch();
    }
  } catch (const std::exception& error) {
    if (stop.stop_requested()) {
      setPhase(Phase{Kind::idle, 0, 0, ""});
    } else {
      journalUpdateFailure("install", "update to " + release.version + " (" + std::to_string(release.build) +
                                          ") failed: " + error.what());
      setPhase(Phase{Kind::failed, 0, 0, failureText(error)});
    }
  }
  {
    std::lock_guard guard(mutex_);
    installing_ = false;
  }
  changed();
}

void AppUpdater::cancel() {
  std::lock_guard guard(mutex_);
  if (installTask_.joinable()) installTask_.request_stop();
}

void AppUpdater::waitForInstall() {
  std::jthread task;
  {
    std::lock_guard guard(mutex_);
    task = std::move(installTask_);
  }
  if (task.joinable()) task.join();
}

void AppUpdater::installStagedUpdate() {
  try {
    if (const std::optional<std::int64_t> build = deps_.installer->installStaged(deps_.installRoot, deps_.installed.build))
      TWLog::logger("update")->info("Tidewell update installed: build {}", *build);
  } catch (const std::exception& error) {
    journalUpdateFailure("swap", std::string("could not install the staged update: ") + error.what());
  }
}

std::string AppUpdater::failureText(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const AppUpdateInstaller::Failure*>(&error)) return failure->message;
  if (const auto* feed = dynamic_cast<const UpdateFeedFailure*>(&error)) {
    using FeedKind = UpdateFeedFailure::Kind;
    switch (feed->kind) {
      case FeedKind::unreachable:
        return localized("Can't reach the update server. Check your internet connection and try again.");
      case FeedKind::withdrawn:
        return localized("That version was withdrawn. Tidewell will tell you when another one is published.");
      case FeedKind::rateLimited: {
        const std::int64_t seconds = feed->retryAfter.value_or(0);
        const std::int64_t minutes = std::max<std::int64_t>(1, (seconds + 59) / 60);
        return localized("Too many downloads. Try again in ") + std::to_string(minutes) + localized(" min.");
      }
      case FeedKind::rejected: return feed->detail;
    }
  }
  return error.what();
}

}  // namespace tw
