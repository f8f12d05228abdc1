// A window scheduler whose delays pass when the test says so.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <utility>

#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw::testing {

class ManualScheduler {
 public:
  WindowScheduler scheduler() {
    return [this](std::chrono::milliseconds delay, std::function<void()> task) {
      tasks_.emplace(std::make_pair(now_ + delay, sequence_++), std::move(task));
    };
  }
  // Moves the clock on, running every task that falls due, in order of due time.
  void advance(std::chrono::milliseconds by) {
    const auto until = now_ + by;
    while (!tasks_.empty() && tasks_.begin()->first.first <= until) {
      auto node = tasks_.extract(tasks_.begin());
      now_ = node.key().first;
      node.mapped()();
    }
    now_ = until;
  }
  std::size_t pending() const { return tasks_.size(); }

 private:
  std::chrono::milliseconds now_{0};
  long sequence_ = 0;
  std::map<std::pair<std::chrono::milliseconds, long>, std::function<void()>> tasks_;
};

}  // namespace tw::testing
