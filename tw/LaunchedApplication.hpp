#pragma once
#include <sys/types.h>

#include <chrono>

namespace tw {

// The application the helper started. It is not the helper's child (the system reaps it), so
// its end is watched through a pidfd, or by its pid where the kernel has no pidfds.
class LaunchedApplication {
 public:
  explicit LaunchedApplication(pid_t pid);
  ~LaunchedApplication();
  LaunchedApplication(LaunchedApplication&& other) noexcept;
  LaunchedApplication& operator=(LaunchedApplication&&) = delete;
  LaunchedApplication(const LaunchedApplication&) = delete;
  LaunchedApplication& operator=(const LaunchedApplication&) = delete;

  pid_t pid() const { return pid_; }
  bool hasExited() const;
  // Returns after `wait`, or sooner when the application ends.
  void waitAtMost(std::chrono::milliseconds wait) const;

 private:
  pid_t pid_;
  int pidfd_ = -1;
};

}  // namespace tw
