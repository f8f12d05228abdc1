#pragma once
#include <cstdint>

namespace tw {

// Waits, without signalling or reaping, until a pid no longer names a process that can be
// signalled, looking every 100 ms.
struct PidWait {
  PidWait() = delete;
  // True once the pid is gone (or may not be signalled); false when it still was at the time-out.
  static bool untilGone(std::int32_t pid, double timeoutSeconds);
};

}  // namespace tw
