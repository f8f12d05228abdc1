#include "TWDomain/Handoffs/SkillHandoff.hpp"

#include <time.h>

#include <condition_variable>
#include <mutex>

namespace tw {

namespace fs = std::filesystem;

HandoffClock HandoffClock::boot() {
  HandoffClock clock;
  clock.now = [] {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return Duration(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  };
  clock.sleep = [](Duration span, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, span, [] { return false; });
    return !stop.stop_requested();
  };
  return clock;
}

bool DoneMarkerWatcher::waitForFile(const fs::path& file, std::chrono::nanoseconds timeout,
                                    std::chrono::nanoseconds interval, std::stop_token stop,
                                    const HandoffClock& clock) {
  const auto deadline = clock.now() + timeout;
  while (true) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(file, error))) return true;
    const auto left = deadline - clock.now();
    if (left <= std::chrono::nanoseconds::zero()) return false;
    if (!clock.sleep(std::min(left, interval), stop)) return false;
  }
}

bool DoneMarkerWatcher::wait(const CSMarkerStore& store, CSMarkerKind kind, std::chrono::nanoseconds timeout,
                             std::chrono::nanoseconds interval, std::stop_token stop, const HandoffClock& clock) {
  fs::path folder;
  try {
    folder = store.directory(kind);
  } catch (const std::exception&) {
    return false;
  }
  return waitForFile(folder / "latest.done", timeout, interval, std::move(stop), clock);
}

}  // namespace tw
