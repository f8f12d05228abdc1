#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace tw {

class MainQueue;

// A trailing debounce onto the main queue: each request cancels the pending one and waits
// anew; the work runs on the main queue only when no newer request came during the wait.
// Requests come from the main queue.
class DebouncedTask {
 public:
  // Waits the seconds on the clock that counts suspend; false when the stop ended it early.
  using Sleep = std::function<bool(double seconds, std::stop_token stop)>;
  static Sleep suspendCountingSleep();

  DebouncedTask(std::shared_ptr<MainQueue> main, Sleep sleep);
  ~DebouncedTask();  // cancels what is pending
  DebouncedTask(const DebouncedTask&) = delete;
  DebouncedTask& operator=(const DebouncedTask&) = delete;

  void schedule(double seconds, std::function<void()> work);
  void cancel();

 private:
  std::shared_ptr<MainQueue> main_;
  Sleep sleep_;
  // Shared with the waits, which may outlive a cancelled request by the time of a post.
  std::shared_ptr<std::atomic<std::uint64_t>> generation_;
  std::jthread waiter_;
};

}  // namespace tw
