#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/Localization.hpp"
#include "TWDomain/DomainText.hpp"

namespace tw {

// A key already holds as many jobs as the queue allows.
struct PullQueueFullError : std::exception {
  explicit PullQueueFullError(std::string message) : message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }
  bool operator==(const PullQueueFullError& other) const { return message == other.message; }
  std::string message;
};

// The caller gave up before its job's work started; the work never ran.
struct PullCancelledError : std::exception {
  const char* what() const noexcept override { return "the pull was cancelled"; }
};

template <class Job>
struct PullQueueState {
  std::optional<Job> inFlight;
  std::vector<Job> queued;
  bool operator==(const PullQueueState&) const = default;
};

// Runs store pull jobs one at a time per key (the app id), in the order they were submitted, and
// refuses a job for a key that already holds `maxQueued` (the running one counted). The work runs
// on the submitting thread once every earlier job of the key has ended; the lock is never held
// while work runs, so other keys and `state` are answered meanwhile.
template <class Job>
class PullQueue {
 public:
  PullQueue(std::int64_t maxQueued, std::string label) : maxQueued_(maxQueued), label_(std::move(label)) {}
  PullQueue(const PullQueue&) = delete;
  PullQueue& operator=(const PullQueue&) = delete;

  const std::string& label() const { return label_; }
  std::int64_t maxQueued() const { return maxQueued_; }

  // Returns what the work returned; throws PullQueueFullError, the work's own error unchanged, or
  // PullCancelledError when `stop` is requested before the job's turn.
  template <class Work>
  auto submit(const std::string& key, const Job& job, Work&& work, std::stop_token stop = {}) -> decltype(work()) {
    std::unique_lock lock(mutex_);
    auto& slot = slots_[key];
    const std::int64_t busy = slot.inFlight ? 1 : 0;
    if (static_cast<std::int64_t>(slot.waiting.size()) + busy >= maxQueued_) {
      throw PullQueueFullError(DomainText::fill(TW_L("%@ queue is full for %@ (max=%@)", "Pull queue refusal"),
                                                {label_, key, DomainText::decimal(maxQueued_)}));
    }
    const std::uint64_t ticket = nextTicket_++;
    slot.waiting.push_back({job, ticket, false});

    const bool myTurn = changed_.wait(lock, stop, [&] { return isTurn(key, ticket); });
    if (!myTurn) {
      abandon(key, ticket);
      changed_.notify_all();
      throw PullCancelledError();
    }
    markStarted(key, ticket);
    lock.unlock();

    struct Finish {
      PullQueue& queue;
      const std::string& key;
      ~Finish() { queue.markFinished(key); }
    } finish{*this, key};
    return work();
  }

  PullQueueState<Job> state(const std::string& key) const {
    std::lock_guard lock(mutex_);
    PullQueueState<Job> state;
    auto found = slots_.find(key);
    if (found == slots_.end()) return state;
    state.inFlight = found->second.inFlight;
    for (const auto& entry : found->second.waiting) state.queued.push_back(entry.job);
    return state;
  }

 private:
  struct Entry {
    Job job;
    std::uint64_t ticket = 0;
    bool cancelled = false;
  };
  struct Slot {
    std::deque<Entry> waiting;
    std::optional<Job> inFlight;
  };

  bool isTurn(const std::string& key, std::uint64_t ticket) const {
    const Slot& slot = slots_.at(key);
    return !slot.inFlight && !slot.waiting.empty() && slot.waiting.front().ticket == ticket;
  }

  void markStarted(const std::string& key, std::uint64_t ticket) {
    Slot& slot = slots_.at(key);
    for (auto it = slot.waiting.begin(); it != slot.waiting.end(); ++it) {
      if (it->ticket == ticket) {
        slot.inFlight = it->job;
        slot.waiting.erase(it);
        return;
      }
    }
  }

  // A cancelled job keeps its place (and counts against the bound) until its turn comes.
  void abandon(const std::string& key, std::uint64_t ticket) {
    Slot& slot = slots_.at(key);
    for (auto& entry : slot.waiting)
      if (entry.ticket == ticket) entry.cancelled = true;
    dropCancelledTurns(slot);
  }

  void markFinished(const std::string& key) {
    {
      std::lock_guard lock(mutex_);
      Slot& slot = slots_.at(key);
      slot.inFlight.reset();
      dropCancelledTurns(slot);
    }
    changed_.notify_all();
  }

  static void dropCancelledTurns(Slot& slot) {
    while (!slot.inFlight && !slot.waiting.empty() && slot.waiting.front().cancelled) slot.waiting.pop_front();
  }

  const std::int64_t maxQueued_;
  const std::string label_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::map<std::string, Slot> slots_;
  std::uint64_t nextTicket_ = 1;
};

}  // namespace tw
