#pragma once
#include <cstdint>

namespace tw {

// Waits a grace period between the steps of a termination. Termination usually runs because the
// work was cancelled, so this sleep cannot be cut short.
struct GraceSleep {
  GraceSleep() = delete;
  static void sleep(std::int64_t milliseconds);
};

}  // namespace tw
