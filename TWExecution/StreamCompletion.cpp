#include "TWExecution/StreamCompletion.hpp"

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <thread>

namespace tw {

std::shared_ptr<StreamCompletion> StreamCompletion::make(int expectedReaders, std::function<void()> detachReaders,
                                                         std::function<void()> finish) {
  return std::shared_ptr<StreamCompletion>(
      new StreamCompletion(expectedReaders, std::move(detachReaders), std::move(finish)));
}

void StreamCompletion::addFlushHook(std::function<void()> hook) {
  std::lock_guard lock(lock_);
  flushHooks_.push_back(std::move(hook));
}

void StreamCompletion::readerFinished() {
  {
    std::lock_guard lock(lock_);
    ++readersFinished_;
    if (closed_ || readersFinished_ < expectedReaders_) return;
    closed_ = true;
  }
  if (finish_) finish_();
}

void StreamCompletion::armDrainDeadline() {
  auto self = shared_from_this();
  DrainQueue::shared().schedule(std::chrono::steady_clock::now() + drainDelay, [self] { self->forceClose(); });
}

void StreamCompletion::forceClose() {
  {
    std::lock_guard lock(lock_);
    if (closed_) return;
    closed_ = true;
  }
  if (detachReaders_) detachReaders_();
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(lock_);
    hooks = flushHooks_;
  }
  for (auto& hook : hooks) hook();
  if (finish_) finish_();
}

bool StreamCompletion::isClosed() const {
  std::lock_guard lock(lock_);
  return closed_;
}

struct DrainQueue::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> pending;
};

DrainQueue& DrainQueue::shared() {
  // Never destroyed: children may still arm deadlines while the process exits.
  static DrainQueue* queue = new DrainQueue();
  return *queue;
}

DrainQueue::DrainQueue() : state_(std::make_shared<State>()) {
  std::thread([state = state_] {
    ::pthread_setname_np(::pthread_self(), "tw-child-drain");
    std::unique_lock lock(state->mutex);
    for (;;) {
      if (state->pending.empty()) {
        state->wake.wait(lock);
        continue;
      }
      auto first = state->pending.begin();
      if (std::chrono::steady_clock::now() < first->first) {
        state->wake.wait_until(lock, first->first);
        continue;
      }
      auto work = std::move(first->second);
      state->pending.erase(first);
      lock.unlock();
      work();
      work = nullptr;
      lock.lock();
    }
  }).detach();
}

void DrainQueue::schedule(std::chrono::steady_clock::time_point when, std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    state_->pending.emplace(when, std::move(work));
  }
  state_->wake.notify_one();
}

}  // namespace tw
