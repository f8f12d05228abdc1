#include "TWExecution/PidWait.hpp"

#include <signal.h>

#include <algorithm>
#include <chrono>

#include "TWExecution/GraceSleep.hpp"

namespace tw {

bool PidWait::untilGone(std::int32_t pid, double timeoutSeconds) {
  // Signal 0 to 0 or a negative number would probe a process group, not this pid.
  if (pid <= 0) return true;
  using Clock = std::chrono::system_clock;
  // NaN and huge values would overflow the clock; a century is as good as forever here.
  const double bounded = timeoutSeconds > 0 ? std::min(timeoutSeconds, 3.2e9) : 0.0;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(bounded));
  for (;;) {
    const auto now = Clock::now();
    const bool gone = ::kill(pid, 0) != 0;  // ESRCH and EPERM alike
    if (now >= deadline || gone) return gone;
    GraceSleep::sleep(100);
  }
}

}  // namespace tw
