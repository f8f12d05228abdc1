#include "TWDomain/Gateway/RequestWorkers.hpp"

#include <semaphore>
#include <thread>

namespace tw {

struct RequestWorkers::IdleWorker {
  std::binary_semaphore handedOver{0};
  std::function<void()> task;  // empty when the worker is told to end
};

RequestWorkers::RequestWorkers(int maxIdle) : state_(std::make_shared<State>()) { state_->maxIdle = maxIdle; }

RequestWorkers::~RequestWorkers() {
  std::vector<IdleWorker*> idle;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    idle.swap(state_->idle);
  }
  for (IdleWorker* worker : idle) worker->handedOver.release();
}

int RequestWorkers::idleCount() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->idle.size());
}

void RequestWorkers::run(std::function<void()> task) {
  IdleWorker* worker = nullptr;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->stopping && !state_->idle.empty()) {
      worker = state_->idle.back();
      state_->idle.pop_back();
    }
  }
  if (worker) {
    // Taken off the idle list, the worker belongs to this call until it is released.
    worker->task = std::move(task);
    worker->handedOver.release();
    return;
  }
  std::thread([state = state_, task = std::move(task)]() mutable {
    task();
    task = nullptr;
    serve(state);
  }).detach();
}

void RequestWorkers::serve(const std::shared_ptr<State>& state) {
  IdleWorker self;
  for (;;) {
    {
      std::lock_guard lock(state->mutex);
      if (state->stopping || static_cast<int>(state->idle.size()) >= state->maxIdle) return;
      state->idle.push_back(&self);
    }
    self.handedOver.acquire();
    if (!self.task) return;
    std::function<void()> task = std::move(self.task);
    self.task = nullptr;
    task();
  }
}

}  // namespace tw
