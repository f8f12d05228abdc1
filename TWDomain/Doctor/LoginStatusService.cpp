#include "TWDomain/Doctor/LoginStatusService.hpp"

#include "TWCore/TWLog.hpp"

namespace tw {

LoginStatusService::LoginStatusService(Deps deps) : deps_(std::move(deps)), store_(deps_.stateURL) {}

std::optional<LoginReport> LoginStatusService::refresh() {
  std::lock_guard run(runMutex_);
  std::optional<LoginProbeEngine> engine = deps_.makeEngine ? deps_.makeEngine() : std::nullopt;
  if (!engine) return std::nullopt;
  LoginReport fresh = engine->run();
  {
    std::lock_guard lock(mutex_);
    report_ = fresh;
  }
  try {
    store_.save(fresh);
  } catch (const std::exception& error) {
    // The report still answers this launch; the file only spares the next one a probe run.
    TWLog::logger("logins")->warn("login-status.json not written: {}", error.what());
  }
  return fresh;
}

std::optional<LoginReport> LoginStatusService::current() {
  {
    std::lock_guard lock(mutex_);
    if (report_) return report_;
  }
  std::optional<LoginReport> stored = store_.load();
  std::lock_guard lock(mutex_);
  if (!report_) report_ = stored;
  return report_;
}

std::optional<LoginReport> LoginStatusService::report(Instant now, double maxAge) {
  if (std::optional<LoginReport> kept = current()) {
    const double age = std::chrono::duration<double>(now - kept->checkedAt).count();
    if (age < maxAge) return kept;
  }
  return refresh();
}

}  // namespace tw
