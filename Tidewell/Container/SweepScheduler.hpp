#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>

#include "TWCore/ISODate.hpp"

namespace tw {

// One-shot cancel signal of the daily sweep: once set it stays set and wakes every sleeper.
class SweepCancelEvent {
 public:
  void set();
  bool isSet() const;
  // Sleeps the given seconds; returns early (true) when the event is set.
  bool sleepOrCancel(double seconds) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;
  bool set_ = false;
};

// The daily sweep loop: waits 30 seconds, then every 1800 seconds runs the sweep steps when one
// is due; a failing step is logged and the cycle goes on; ends when the cancel event is set.
struct SweepScheduler {
  struct Deps {
    std::function<bool(double seconds)> sleepOrCancel;
    std::function<bool(Instant now)> shouldRunSweep;
    std::function<void()> portfolioSweep;
    std::function<void()> reviewSweep;
    std::function<void()> crashSweep;
    std::function<void()> runNotifications;
    std::function<std::int64_t()> certRefresh;
    std::function<Instant()> now;
  };

  static constexpr double initialDelay = 30;
  static constexpr double cycleInterval = 1800;

  static void run(const Deps& deps, const SweepCancelEvent& cancel);

  // True when <runtime>/sweep-state.json is missing or unreadable, or its last_sweep_at_iso lies
  // at least `thresholdHours` before now.
  static bool shouldRunSweep(const std::filesystem::path& runtimeDir, Instant now, double thresholdHours);
};

}  // namespace tw
