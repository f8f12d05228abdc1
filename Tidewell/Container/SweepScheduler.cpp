#include "Tidewell/Container/SweepScheduler.hpp"

#include "TWDomain/Health/PortfolioSync.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

void SweepCancelEvent::set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  wake_.notify_all();
}

bool SweepCancelEvent::isSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool SweepCancelEvent::sleepOrCancel(double seconds) const {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return set_; });
}

void SweepScheduler::run(const Deps& deps, const SweepCancelEvent& cancel) {
  auto log = TWLog::logger("sweep");
  // Only the store-state sweep watches the event; the later steps of a started cycle run to
  // their end, each failure logged on its own.
  auto step = [&](const char* failureText, const std::function<void()>& body) {
    try {
      body();
      return true;
    } catch (const std::exception& error) {
      log->error("{}{}", failureText, error.what());
      return false;
    }
  };
  if (deps.sleepOrCancel(initialDelay) || cancel.isSet()) {
    log->info("sweep_daemon cancelled");
    return;
  }
  for (;;) {
    bool due = false;
    try {
      due = deps.shouldRunSweep(deps.now());
    } catch (const std::exception& error) {
      log->warn("sweep_daemon: due check failed: {}", error.what());
    }
    if (due) {
      log->info("sweep_daemon: starting daily sweep");
      // A failed store-state sweep ends the cycle; the next one comes after the pause.
      if (step("sweep_daemon iteration failed: ", deps.portfolioSweep)) {
        step("sweep_daemon: review aggregator failed: ", deps.reviewSweep);
        step("sweep_daemon: crash aggregator failed: ", deps.crashSweep);
        step("sweep_daemon: notifications failed: ", deps.runNotifications);
        step("sweep_daemon: cert watchdog failed: ", [&] { deps.certRefresh(); });
      }
    }
    if (deps.sleepOrCancel(cycleInterval) || cancel.isSet()) {
      log->info("sweep_daemon cancelled");
      return;
    }
  }
}

bool SweepScheduler::shouldRunSweep(const std::filesystem::path& runtimeDir, Instant now, double thresholdHours) {
  return PortfolioSync::shouldRunSweep(runtimeDir, now, thresholdHours);
}

}  // namespace tw
