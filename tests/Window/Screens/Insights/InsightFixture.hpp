// Off-GUI work held until the test lets it finish, in any order, so that loads that overlap and
// answers that arrive late can be shown; and the small answers the cards' tests feed them.
#pragma once
#include <cstddef>
#include <functional>
#include <stop_token>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/Insights/InsightModelBase.hpp"

namespace tw::testing {

class HeldOffGui {
 public:
  using Work = std::function<std::function<void()>(std::stop_token)>;

  InsightModelBase::OffGui bind() {
    return [this](Work work) { pending_.push_back(std::move(work)); };
  }
  std::size_t pending() const { return pending_.size(); }
  // Runs the work and then its continuation, as the GUI thread would receive it.
  void finish(std::size_t index = 0) {
    Work work = std::move(pending_.at(index));
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
    if (auto continuation = work(std::stop_token())) continuation();
  }
  void finishAll() {
    while (!pending_.empty()) finish(0);
  }

 private:
  std::vector<Work> pending_;
};

inline AppSummary insightApp() {
  AppSummary app;
  app.id = "shop";
  app.path = "/projects/shop";
  app.name = "Shop";
  app.androidApplicationId = "com.example.shop";
  return app;
}

}  // namespace tw::testing
