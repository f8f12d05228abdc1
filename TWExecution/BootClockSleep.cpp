#include "TWExecution/BootClockSleep.hpp"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tw {

namespace {

double bootClockSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

void sleepCountingSuspend(double seconds, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock guard(mutex);
  const double end = bootClockSeconds() + seconds;
  // Short steps: the steady clock of the wait stops during suspend, the boot clock does not.
  while (!stop.stop_requested()) {
    const double left = end - bootClockSeconds();
    if (left <= 0) return;
    wake.wait_for(guard, stop, std::chrono::duration<double>(std::min(left, 0.25)), [] { return false; });
  }
}

}  // namespace tw
