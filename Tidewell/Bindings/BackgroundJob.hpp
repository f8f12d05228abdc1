#pragma once
// The tools' pattern for background work: a job whose cancel reaches the thread that runs it.
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tw::AgentBindings {

// Links a job to the thread that runs it: a cancel before the thread exists answers false.
class LateCancelBox {
 public:
  void set(std::function<bool()> action) {
    std::lock_guard lock(mutex_);
    action_ = std::move(action);
  }
  bool cancel() {
    std::function<bool()> action;
    {
      std::lock_guard lock(mutex_);
      action = action_;
    }
    return action ? action() : false;
  }

 private:
  std::mutex mutex_;
  std::function<bool()> action_;
};

// Runs `body` on a new thread of its own, cancellable through the box.
inline void startBackgroundJob(const std::shared_ptr<LateCancelBox>& box, std::function<void(std::stop_token)> body) {
  auto source = std::make_shared<std::stop_source>();
  box->set([source] { return source->request_stop(); });
  std::thread([source, body = std::move(body)] { body(source->get_token()); }).detach();
}

}  // namespace tw::AgentBindings
