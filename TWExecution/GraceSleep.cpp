#include "TWExecution/GraceSleep.hpp"

#include <chrono>
#include <thread>

namespace tw {

void GraceSleep::sleep(std::int64_t milliseconds) {
  if (milliseconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace tw
