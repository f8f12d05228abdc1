#pragma once
// What the portfolio's tile models share: their observers, and the one way they send work off
// the GUI thread and take its result back there.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <utility>

#include "TWCore/ISODate.hpp"
#include "TWDomain/AggregatorStatus.hpp"

namespace tw {

// Runs `work` off the GUI thread; the continuation it returns then runs on the GUI thread.
using TileWork = std::function<void(std::function<std::function<void()>(std::stop_token)> work)>;

// The observers of one tile model, told after every real change on the GUI thread.
class TileObservers {
 public:
  std::uint64_t add(std::function<void()> observer) {
    observers_[next_] = std::move(observer);
    return next_++;
  }
  void remove(std::uint64_t token) { observers_.erase(token); }
  void notify() {
    const auto copy = observers_;
    for (const auto& entry : copy)
      if (observers_.count(entry.first)) entry.second();
  }
  // Stores the value and tells the observers only when it differs from the stored one.
  template <class T>
  bool set(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    notify();
    return true;
  }

 private:
  std::map<std::uint64_t, std::function<void()>> observers_;
  std::uint64_t next_ = 1;
};

// A saved sweep's snapshot fetched more than 90,000 s before `now` reads as stale; the file is
// left as it is.
template <class Snapshot>
std::optional<Snapshot> markedStale(std::optional<Snapshot> snapshot, Instant now) {
  constexpr auto staleAfter = std::chrono::seconds(90000);
  if (snapshot && snapshot->fetchedAt && now - *snapshot->fetchedAt > staleAfter)
    snapshot->status = AggregatorStatus::stale;
  return snapshot;
}

}  // namespace tw
