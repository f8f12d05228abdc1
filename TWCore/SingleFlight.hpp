#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace tw {

// Concurrent requests for the same key share one run: the first caller runs the operation, the
// callers arriving while it runs wait for that run and get the same result or the same
// exception, and the next caller after it ended starts afresh. Nothing is cached beyond a run.
template <class Key, class Result, class Hash = std::hash<Key>>
class SingleFlight {
 public:
  SingleFlight() = default;
  SingleFlight(const SingleFlight&) = delete;
  SingleFlight& operator=(const SingleFlight&) = delete;

  // Runs `operation` (callable with no arguments, returning Result) on this thread, or waits for
  // the run already going for `key`. Throws what the operation threw.
  template <class Operation>
  Result run(const Key& key, Operation&& operation) {
    std::promise<Result> promise;
    std::shared_future<Result> task;
    std::uint64_t generation = 0;
    bool starter = false;
    {
      std::lock_guard lock(mutex_);
      if (auto it = inFlight_.find(key); it != inFlight_.end()) {
        ++it->second.joined;
        task = it->second.task;
      } else {
        starter = true;
        generation = generation_;
        task = promise.get_future().share();
        inFlight_.emplace(key, Entry{generation, task, 0});
      }
    }
    if (!starter) return task.get();  // wait outside the lock; the starter removes the entry

    try {
      if constexpr (std::is_void_v<Result>) {
        std::forward<Operation>(operation)();
        promise.set_value();
      } else {
        promise.set_value(std::forward<Operation>(operation)());
      }
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
    {
      std::lock_guard lock(mutex_);
      // An invalidation may have replaced this run with a newer one: leave that alone.
      if (auto it = inFlight_.find(key); it != inFlight_.end() && it->second.generation == generation) {
        inFlight_.erase(it);
      }
    }
    return task.get();
  }

  // Forgets the run of `key`, or of every key, so the next caller starts a new run. Runs already
  // going are not stopped; their waiting callers still get their results.
  void invalidate(const std::optional<Key>& key = std::nullopt) {
    std::lock_guard lock(mutex_);
    ++generation_;  // wraps after the largest value
    if (key) {
      inFlight_.erase(*key);
    } else {
      std::unordered_map<Key, Entry, Hash>().swap(inFlight_);
    }
  }

  bool isInFlight(const Key& key) const {
    std::lock_guard lock(mutex_);
    return inFlight_.count(key) != 0;
  }

  std::size_t inFlightCount() const {
    std::lock_guard lock(mutex_);
    return inFlight_.size();
  }

  // How many callers have joined the recorded run of `key`, its starter not counted.
  std::size_t joinedCount(const Key& key) const {
    std::lock_guard lock(mutex_);
    auto it = inFlight_.find(key);
    return it == inFlight_.end() ? 0 : it->second.joined;
  }

 private:
  struct Entry {
    std::uint64_t generation = 0;
    std::shared_future<Result> task;
    std::size_t joined = 0;
  };

  mutable std::mutex mutex_;
  std::unordered_map<Key, Entry, Hash> inFlight_;
  std::uint64_t generation_ = 0;
};

}  // namespace tw
