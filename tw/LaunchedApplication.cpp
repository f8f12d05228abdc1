#include "tw/LaunchedApplication.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tw {

LaunchedApplication::LaunchedApplication(pid_t pid) : pid_(pid) {
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

LaunchedApplication::~LaunchedApplication() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

LaunchedApplication::LaunchedApplication(LaunchedApplication&& other) noexcept : pid_(other.pid_), pidfd_(other.pidfd_) {
  other.pidfd_ = -1;
}

bool LaunchedApplication::hasExited() const {
  if (pidfd_ >= 0) {
    pollfd entry{pidfd_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
  }
  // Already gone before the pidfd could be opened, or no pidfds on this kernel.
  return ::kill(pid_, 0) != 0 && errno == ESRCH;
}

void LaunchedApplication::waitAtMost(std::chrono::milliseconds wait) const {
  if (pidfd_ < 0) {
    std::this_thread::sleep_for(wait);
    return;
  }
  pollfd entry{pidfd_, POLLIN, 0};
  int result = ::poll(&entry, 1, static_cast<int>(wait.count()));
  (void)result;  // an interruption only shortens one step of the caller's loop
}

}  // namespace tw
