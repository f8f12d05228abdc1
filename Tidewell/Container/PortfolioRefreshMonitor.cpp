#include "Tidewell/Container/PortfolioRefreshMonitor.hpp"

#include <chrono>
#include <condition_variable>
#include <vector>

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

// Fills the one "%@" and the one "%lld" of a localized format.
std::string refreshFormat(const char* english, const std::string& text, long long number) {
  std::string format = localized(english);
  if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, text);
  if (auto at = format.find("%lld"); at != std::string::npos) format.replace(at, 4, std::to_string(number));
  return format;
}

}  // namespace

PortfolioRefreshMonitor::PortfolioRefreshMonitor(Deps deps) : deps_(std::move(deps)) {}

PortfolioRefreshMonitor::~PortfolioRefreshMonitor() { shutdown(); }

void PortfolioRefreshMonitor::start() {
  {
    std::lock_guard lock(mutex_);
    if (progress_ || shutDown_) return;
    progress_ = SweepProgress{};  // the idle placeholder shows the strip at once
    stopping_ = false;
  }
  changed();
  const SweepProgress first = deps_.sync->progressSnapshot();
  if (first.running) {
    deps_.toast(ToastTone::info, localized("Refresh already running"), localized("Re-attached to its progress."));
    {
      std::lock_guard lock(mutex_);
      progress_ = first;
    }
    changed();
  } else {
    auto cancel = std::make_shared<SweepCancelEvent>();
    {
      std::lock_guard lock(mutex_);
      cancelEvent_ = cancel;
    }
    changed();
    launchSweep(cancel);
  }
  follow(first);
}

void PortfolioRefreshMonitor::attach() {
  {
    std::lock_guard lock(mutex_);
    if (progress_ || polling_ || shutDown_) return;
  }
  const SweepProgress snapshot = deps_.sync->progressSnapshot();
  if (!snapshot.running) return;
  {
    std::lock_guard lock(mutex_);
    if (progress_) return;
    progress_ = snapshot;
  }
  changed();
  follow(snapshot);
}

void PortfolioRefreshMonitor::stop() {
  std::shared_ptr<SweepCancelEvent> cancel;
  {
    std::lock_guard lock(mutex_);
    if (!cancelEvent_ || stopping_) return;
    stopping_ = true;
    cancel = cancelEvent_;
  }
  changed();
  cancel->set();
}

void PortfolioRefreshMonitor::shutdown() {
  std::jthread poll;
  std::jthread sweep;
  {
    std::lock_guard lock(threadMutex_);
    poll = std::move(pollThread_);
    sweep = std::move(sweepThread_);
  }
  {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    if (cancelEvent_) cancelEvent_->set();
  }
  poll.request_stop();
  // Both threads are joined here, outside every lock: the sweep stops before its next app.
}

std::uint64_t PortfolioRefreshMonitor::addObserver(std::function<void()> observer) {
  std::lock_guard lock(observerMutex_);
  const std::uint64_t token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void PortfolioRefreshMonitor::removeObserver(std::uint64_t token) {
  std::lock_guard lock(observerMutex_);
  observers_.erase(token);
}

void PortfolioRefreshMonitor::changed() const {
  std::vector<std::function<void()>> observers;
  {
    std::lock_guard lock(observerMutex_);
    for (const auto& [token, observer] : observers_) observers.push_back(observer);
  }
  for (const auto& observer : observers) observer();
}

bool PortfolioRefreshMonitor::isActive() const {
  std::lock_guard lock(mutex_);
  return progress_.has_value();
}

bool PortfolioRefreshMonitor::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

bool PortfolioRefreshMonitor::holdsCancelHook() const {
  std::lock_guard lock(mutex_);
  return cancelEvent_ != nullptr;
}

std::optional<SweepProgress> PortfolioRefreshMonitor::progress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

void PortfolioRefreshMonitor::launchSweep(const std::shared_ptr<SweepCancelEvent>& cancel) {
  std::lock_guard lock(threadMutex_);
  if (sweepThread_.joinable()) sweepThread_.join();  // an earlier sweep that has already ended
  sweepThread_ = std::jthread([sync = deps_.sync, cancel] {
    sync->sweep(true, [&cancel] { return cancel->isSet(); }, 0.5);
  });
}

void PortfolioRefreshMonitor::follow(const SweepProgress& first) {
  // Poll threads never take the thread lock, so the previous one is joined under it.
  std::lock_guard lock(threadMutex_);
  if (pollThread_.joinable()) {
    pollThread_.request_stop();
    pollThread_.join();
  }
  {
    std::lock_guard state(mutex_);
    polling_ = true;
  }
  pollThread_ = std::jthread([this, first](std::stop_token stop) { pollLoop(stop, first); });
}

bool PortfolioRefreshMonitor::pause(std::stop_token stop) const {
  std::mutex waitMutex;
  std::condition_variable_any wake;
  std::unique_lock lock(waitMutex);
  wake.wait_for(lock, stop, std::chrono::duration<double>(deps_.pollSeconds), [] { return false; });
  return !stop.stop_requested();
}

void PortfolioRefreshMonitor::pollLoop(std::stop_token stop, SweepProgress first) {
  const std::optional<std::string> baseline = first.lastFinishedAtIso;
  bool seenRunning = first.running;
  auto endPolling = [this] {
    std::lock_guard lock(mutex_);
    polling_ = false;
  };
  for (;;) {
    if (!pause(stop)) return endPolling();
    const SweepProgress next = deps_.sync->progressSnapshot();
    {
      std::lock_guard lock(mutex_);
      progress_ = next;
    }
    changed();
    bool ended = false;
    if (next.running) {
      seenRunning = true;
    } else if (seenRunning) {
      ended = next.lastFinishedAtIso.has_value();
    } else {
      // Started and finished between two reads: only the finish time tells.
      ended = next.lastFinishedAtIso && (!baseline || *next.lastFinishedAtIso != *baseline);
    }
    if (ended) return finishFollowing(next);
    if (stop.stop_requested()) return endPolling();
  }
}

void PortfolioRefreshMonitor::finishFollowing(const SweepProgress& last) {
  bool wasStopping = false;
  {
    std::lock_guard lock(mutex_);
    wasStopping = stopping_;
    progress_.reset();
    cancelEvent_.reset();
    stopping_ = false;
    polling_ = false;
  }
  changed();
  const auto errors = static_cast<long long>(last.errors.size());
  if (wasStopping) {
    std::optional<std::string> detail;
    if (errors > 0) detail = localizedFormat("%lld error(s) before the stop", {errors});
    deps_.toast(ToastTone::info, localizedFormat("Refresh stopped after %lld of %lld apps", {last.completed, last.total}),
                detail);
  } else if (errors == 0) {
    deps_.toast(ToastTone::ok, localized("Refresh done"), std::nullopt);
  } else {
    deps_.toast(ToastTone::warn, localizedFormat("Refresh done with %lld error(s)", {errors}), errorDetail(last));
  }
  deps_.rescan();
}

std::string PortfolioRefreshMonitor::errorDetail(const SweepProgress& progress) {
  if (progress.errors.empty()) return {};
  const SweepAppError& first = progress.errors.front();
  const std::string text = first.appId + " (" + first.platform + "): " + first.message;
  if (progress.errors.size() == 1) return text;
  return refreshFormat("%@ — and %lld more", text, static_cast<long long>(progress.errors.size() - 1));
}

}  // namespace tw
