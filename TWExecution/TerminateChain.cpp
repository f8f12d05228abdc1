#include "TWExecution/TerminateChain.hpp"

#include <csignal>
#include <stdexcept>

namespace tw {

void TerminateChain::run() const {
  if (graceTicks < 0) throw std::invalid_argument("terminate chain needs at least 0 grace ticks");
  if (hasExited()) return;
  signal(SIGTERM);
  for (int tickNumber = 1; tickNumber <= graceTicks; ++tickNumber) {
    if (hasExited()) return;
    tick();
  }
  if (!hasExited()) signal(SIGKILL);
}

}  // namespace tw
