#pragma once
// Changes kept in order under running numbers, so that each reader takes every change after the
// last one it saw: a reader that comes back once after two changes still gets both. Only the
// newest `capacity` are kept; a reader that fell further behind is told it missed some and reads
// the whole state afresh. Not locked: the owner's queue guards it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tw {

template <class Change>
class SequencedChanges {
 public:
  struct Since {
    std::vector<Change> changes;  // in order
    bool missedSome = false;      // changes after `seen` were dropped before this read
    std::int64_t through = 0;     // the number of the newest change; the next read's `seen`
    bool operator==(const Since&) const = default;
  };

  explicit SequencedChanges(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  // Returns the change's number, counting from 1.
  std::int64_t append(Change change) {
    kept_.push_back(std::move(change));
    if (kept_.size() > capacity_) kept_.pop_front();
    return ++count_;
  }

  std::int64_t count() const { return count_; }

  Since since(std::int64_t seen) const {
    Since result;
    result.through = count_;
    const std::int64_t oldestKept = count_ - static_cast<std::int64_t>(kept_.size()) + 1;
    std::int64_t next = (seen < 0 ? 0 : seen) + 1;
    if (next < oldestKept) {
      result.missedSome = true;
      next = oldestKept;
    }
    for (std::int64_t number = next; number <= count_; ++number)
      result.changes.push_back(kept_[static_cast<std::size_t>(number - oldestKept)]);
    return result;
  }

 private:
  std::size_t capacity_;
  std::deque<Change> kept_;
  std::int64_t count_ = 0;
};

}  // namespace tw
