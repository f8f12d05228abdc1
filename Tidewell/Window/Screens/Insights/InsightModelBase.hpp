#pragma once
// What every analytics card's model shares: the last answer of its service (kept once there is
// one, replaced by each later answer), whether a load runs, and observers told only when one of
// them really changed. Loads run off the GUI thread; their answers land back on it. Cards whose
// inputs change under them (a range, a metric) keep only the newest request's answer.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace tw {

class InsightModelBase {
 public:
  using Observer = std::function<void()>;
  // Runs the work off the GUI thread and the continuation it returns back on the GUI thread.
  using OffGui = std::function<void(std::function<std::function<void()>(std::stop_token)> work)>;

  std::uint64_t addObserver(Observer observer) {
    observers_.emplace(nextObserver_, std::move(observer));
    return nextObserver_++;
  }
  void removeObserver(std::uint64_t token) { observers_.erase(token); }
  bool isLoading() const { return loading_; }

 protected:
  explicit InsightModelBase(OffGui offGui) : offGui_(std::move(offGui)) {}
  ~InsightModelBase() = default;

  // Runs `fetch` off the GUI thread and hands its answer to `store` on it, then clears the
  // loading flag. With `newestOnly` the answer of a load that a later one superseded is dropped
  // without a trace: only the newest load's answer stores and clears the flag. Otherwise every
  // answer is stored, and the first to arrive clears the flag.
  template <class Answer>
  void runLoad(std::function<Answer()> fetch, std::function<void(Answer)> store, bool newestOnly) {
    const std::uint64_t generation = ++generation_;
    setLoading(true);
    std::weak_ptr<int> life = life_;
    offGui_([this, life, fetch = std::move(fetch), store = std::move(store), generation,
             newestOnly](std::stop_token) -> std::function<void()> {
      auto answer = std::make_shared<Answer>(fetch());
      return [this, life, answer, store, generation, newestOnly] {
        if (life.expired()) return;
        if (newestOnly && generation != generation_) return;
        store(std::move(*answer));
        setLoading(false);
      };
    });
  }

  void runOffGui(std::function<std::function<void()>(std::stop_token)> work) { offGui_(std::move(work)); }

  void setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    notify();
  }

  void notify() {
    // An observer may remove itself or another one: only those still registered are called.
    std::vector<std::uint64_t> tokens;
    for (const auto& entry : observers_) tokens.push_back(entry.first);
    for (const auto token : tokens) {
      const auto found = observers_.find(token);
      if (found == observers_.end()) continue;
      const Observer observer = found->second;
      observer();
    }
  }

  // Stores a value and notifies only when it differs from the stored one.
  template <class Value>
  void assign(std::optional<Value>& field, Value value) {
    if (field && *field == value) return;
    field = std::move(value);
    notify();
  }

 private:
  OffGui offGui_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
  std::uint64_t generation_ = 0;
  bool loading_ = false;
};

}  // namespace tw
