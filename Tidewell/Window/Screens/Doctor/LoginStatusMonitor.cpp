#include "Tidewell/Window/Screens/Doctor/LoginStatusMonitor.hpp"

#include <exception>

#include "TWCore/Localization.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"

namespace tw {

namespace {

constexpr auto renewalSpan = std::chrono::seconds(static_cast<int>(LoginStatusMonitor::renewalWindow));

bool holdsRenewals(const LoginReport& report) {
  for (const auto& item : report.items)
    if (item.state == LoginState::expiring || item.state == LoginState::renew) return true;
  return false;
}

}  // namespace

LoginStatusMonitor::LoginStatusMonitor(Deps deps) : deps_(std::move(deps)) {}

void LoginStatusMonitor::start() {
  if (started_) return;
  started_ = true;
  auto cached = deps_.cachedReport;
  deps_.offload("cached", [this, cached]() -> std::function<void()> {
    auto report = cached();
    return [this, report = std::move(report)]() mutable {
      if (report) setReport(std::move(report));
      pollStep();
    };
  });
}

void LoginStatusMonitor::pollStep() {
  if (!deps_.visible()) {
    waitingForVisible_ = true;
    return;
  }
  if (!deps_.ready()) {
    deps_.schedule(readinessRetry, [this] { pollStep(); });
    return;
  }
  if (running_) {
    pollAfterPass_ = true;  // the pass in progress stands in for this one
    return;
  }
  pollAfterPass_ = true;
  check(false);
}

void LoginStatusMonitor::check(bool force) {
  if (running_) {
    if (force) followUpQueued_ = true;
    return;
  }
  running_ = true;
  changed();
  refreshOnce();
}

void LoginStatusMonitor::refreshOnce() {
  followUpQueued_ = false;
  lastRunAt_ = deps_.now();
  auto refresh = deps_.refresh;
  deps_.offload("refresh", [this, refresh]() -> std::function<void()> {
    auto report = refresh();
    return [this, report = std::move(report)]() mutable {
      if (report) setReport(std::move(report));
      if (followUpQueued_) {
        refreshOnce();
        return;
      }
      finishPass();
    };
  });
}

void LoginStatusMonitor::finishPass() {
  if (report_ && !holdsRenewals(*report_)) renewalWindowEnd_.reset();
  running_ = false;
  changed();
  if (pollAfterPass_) {
    pollAfterPass_ = false;
    deps_.schedule(pollInterval, [this] { pollStep(); });
  }
}

void LoginStatusMonitor::becameActive() {
  if (waitingForVisible_ && deps_.visible()) {
    waitingForVisible_ = false;
    pollStep();
  }
  const Instant now = deps_.now();
  const bool window = renewalWindowOpen(now);
  if (!lastRunAt_) {
    if (!window) return;
  } else {
    const double since = std::chrono::duration<double>(now - *lastRunAt_).count();
    if (since <= activationThreshold && !window) return;
  }
  check(window);
}

void LoginStatusMonitor::runAction(const LoginAction& action, const LoginItem& item) {
  if (action.kind == LoginAction::Kind::url) {
    // Only https addresses leave the window; anything else could start a local program.
    if (!OpenIn::isWebAddress(action.value)) {
      deps_.toast(ToastTone::err, localized("Bad link"), action.value);
      return;
    }
    renewalWindowEnd_ = deps_.now() + renewalSpan;
    deps_.openURL(action.value);
    return;
  }
  const std::string title = item.label + " — " + action.label;
  const Instant now = deps_.now();
  auto write = deps_.writeScript;
  auto open = deps_.openScript;
  deps_.offload("action", [this, write, open, command = action.value, title, now]() -> std::function<void()> {
    std::filesystem::path script;
    try {
      script = write(command, title, now);
    } catch (const std::exception& failure) {
      return [this, message = std::string(failure.what())] {
        deps_.toast(ToastTone::err, localized("Could not prepare the Terminal script"), message);
      };
    }
    try {
      open(script);
    } catch (const std::exception&) {
      return [this, name = script.filename().string()] {
        deps_.toast(ToastTone::err, localized("Could not open Terminal"), name);
      };
    }
    return [this] {
      renewalWindowEnd_ = deps_.now() + renewalSpan;
      deps_.toast(ToastTone::ok, localized("Opened Terminal"),
                  localized("Press Enter there to run it. Tidewell re-checks when you come back."));
    };
  });
}

void LoginStatusMonitor::setReport(std::optional<LoginReport> report) {
  if (report_ == report) return;
  report_ = std::move(report);
  changed();
}

void LoginStatusMonitor::setModalOpen(bool open) {
  if (modalOpen_ == open) return;
  modalOpen_ = open;
  changed();
}

bool LoginStatusMonitor::renewalWindowOpen(Instant now) const {
  return renewalWindowEnd_ && now < *renewalWindowEnd_;
}

std::uint64_t LoginStatusMonitor::addObserver(std::function<void()> observer) {
  observers_.emplace(nextToken_, std::move(observer));
  return nextToken_++;
}

void LoginStatusMonitor::removeObserver(std::uint64_t token) { observers_.erase(token); }

void LoginStatusMonitor::changed() {
  if (onChange_) onChange_();
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer();
}

}  // namespace tw
