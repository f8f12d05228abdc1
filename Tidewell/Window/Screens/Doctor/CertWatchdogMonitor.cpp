#include "Tidewell/Window/Screens/Doctor/CertWatchdogMonitor.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

CertWatchdogMonitor::CertWatchdogMonitor(Deps deps) : deps_(std::move(deps)) {}

void CertWatchdogMonitor::start() {
  if (started_) return;
  started_ = true;
  pollStep();
}

void CertWatchdogMonitor::pollStep() {
  if (!deps_.visible()) {
    waitingForVisible_ = true;
    return;
  }
  auto refresh = deps_.refresh;
  deps_.offload("poll", [refresh] { return refresh(false); }, [this](Result result) {
    std::chrono::seconds next = pause;
    if (result) {
      setState(std::move(result));
    } else if (!deps_.configLoaded()) {
      next = configRetry;
    }
    deps_.schedule(next, [this] { pollStep(); });
  });
}

void CertWatchdogMonitor::becameVisible() {
  if (!waitingForVisible_ || !deps_.visible()) return;
  waitingForVisible_ = false;
  pollStep();
}

void CertWatchdogMonitor::recheck() {
  if (rechecking_) return;
  rechecking_ = true;
  changed();
  auto refresh = deps_.refresh;
  deps_.offload("recheck", [refresh] { return refresh(true); }, [this](Result result) {
    if (result) {
      setState(std::move(result));
      recheckError_.reset();
    } else {
      recheckError_ = localized("recheck failed — showing the last known result");
    }
    rechecking_ = false;
    changed();
  });
}

void CertWatchdogMonitor::setState(std::optional<CertWatchdog::CertState> state) {
  if (state_ == state) return;
  state_ = std::move(state);
  changed();
}

std::uint64_t CertWatchdogMonitor::addObserver(std::function<void()> observer) {
  observers_.emplace(nextToken_, std::move(observer));
  return nextToken_++;
}

void CertWatchdogMonitor::removeObserver(std::uint64_t token) { observers_.erase(token); }

void CertWatchdogMonitor::changed() {
  // An observer may remove itself while it hears of the change.
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer();
}

}  // namespace tw
