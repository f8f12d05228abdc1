#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace tw {

// Carries a child's exit code from the thread that reaps it to any number of waiting callers.
class ProcessExitBox {
 public:
  // Stores the code once and wakes every waiter; later calls are ignored.
  void complete(std::int32_t code) {
    {
      std::lock_guard lock(mutex_);
      if (code_) return;
      code_ = code;
    }
    ready_.notify_all();
  }
  // Blocks until the code is there.
  std::int32_t value() const {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return code_.has_value(); });
    return *code_;
  }
  // The code when already stored; never waits.
  std::optional<std::int32_t> current() const {
    std::lock_guard lock(mutex_);
    return code_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable ready_;
  std::optional<std::int32_t> code_;
};

}  // namespace tw
