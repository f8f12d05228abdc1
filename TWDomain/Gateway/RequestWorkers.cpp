#include "TWDomain/Gateway/RequestWorkers.hpp"

#include <thread>

namespace tw {

RequestWorkers::RequestWorkers(int maxIdle) : state_(std::make_shared<State>()) { state_->maxIdle = maxIdle; }

RequestWorkers::~RequestWorkers() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
}

int RequestWorkers::idleCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->idle;
}

void RequestWorkers::run(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    // Every queued task has an idle thread of its own to take it, so none ever waits.
    if (!state_->stopping && state_->idle > static_cast<int>(state_->queue.size())) {
      state_->queue.push_back(std::move(task));
      state_->wake.notify_one();
      return;
    }
  }
  std::thread([state = state_, task = std::move(task)]() mutable {
    task();
    task = nullptr;
    serve(state);
  }).detach();
}

void RequestWorkers::serve(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (state->stopping || state->idle >= state->maxIdle) return;
    ++state->idle;
    state->wake.wait(lock, [&] { return !state->queue.empty() || state->stopping; });
    --state->idle;
    if (state->queue.empty()) return;
    std::function<void()> task = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
  }
}

}  // namespace tw
