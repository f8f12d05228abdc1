#include "TWDomain/Gateway/RequestWorkers.hpp"

#include <algorithm>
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
    // Tasks still waiting to start never start.
    state_->later.clear();
  }
  state_->laterChanged.notify_all();
  for (IdleWorker* worker : idle) worker->handedOver.release();
}

int RequestWorkers::idleCount() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->idle.size());
}

void RequestWorkers::run(std::function<void()> task) { runOn(state_, std::move(task)); }

void RequestWorkers::runOn(const std::shared_ptr<State>& state, std::function<void()> task) {
  IdleWorker* worker = nullptr;
  {
    std::lock_guard lock(state->mutex);
    if (!state->stopping && !state->idle.empty()) {
      worker = state->idle.back();
      state->idle.pop_back();
    }
  }
  if (worker) {
    // Taken off the idle list, the worker belongs to this call until it is released.
    worker->task = std::move(task);
    worker->handedOver.release();
    return;
  }
  std::thread([state, task = std::move(task)]() mutable {
    task();
    task = nullptr;
    serve(state);
  }).detach();
}

bool RequestWorkers::Later::takeBack() {
  int expected = waiting;
  return state_.compare_exchange_strong(expected, takenBack) || expected == takenBack;
}

std::shared_ptr<RequestWorkers::Later> RequestWorkers::runLater(std::chrono::steady_clock::duration delay,
                                                               std::function<void()> task) {
  auto later = std::make_shared<Later>();
  later->task_ = std::move(task);
  const auto due = std::chrono::steady_clock::now() + delay;
  bool startTimer = false;
  bool wake = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return later;
    // A sleeping timer needs waking only when nothing was waiting: otherwise it wakes for the
    // earlier task anyway.
    wake = state_->later.empty() || due < state_->later.back().first;
    auto at = state_->later.end();
    while (at != state_->later.begin() && due < std::prev(at)->first) --at;
    state_->later.insert(at, {due, later});
    if (!state_->timerRunning) startTimer = state_->timerRunning = true;
  }
  if (startTimer) {
    std::thread([state = state_] { timer(state); }).detach();
  } else if (wake) {
    state_->laterChanged.notify_one();
  }
  return later;
}

void RequestWorkers::timer(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    // Tasks taken back leave without a wake-up of their own.
    while (!state->later.empty() && state->later.front().second->state_.load() == Later::takenBack) {
      state->later.pop_front();
    }
    if (state->stopping) {
      state->timerRunning = false;
      return;
    }
    if (state->later.empty()) {
      state->laterChanged.wait(lock);
      continue;
    }
    const auto due = state->later.front().first;
    if (std::chrono::steady_clock::now() < due) {
      state->laterChanged.wait_until(lock, due);
      continue;
    }
    std::shared_ptr<Later> later = std::move(state->later.front().second);
    state->later.pop_front();
    int expected = Later::waiting;
    if (!later->state_.compare_exchange_strong(expected, Later::started)) continue;
    lock.unlock();
    runOn(state, std::move(later->task_));
    lock.lock();
  }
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
