#pragma once
#include <functional>

namespace tw {

// SIGTERM, up to `graceTicks` ticks in which the child may exit, then SIGKILL. A child whose exit
// has been seen is never signalled again.
struct TerminateChain {
  std::function<bool()> hasExited;
  std::function<void(int)> signal;  // delivers to the child's group or pid, as fits it
  std::function<void()> tick;       // waits one tick
  int graceTicks = 0;

  // Throws std::invalid_argument for a negative `graceTicks`.
  void run() const;
};

}  // namespace tw
