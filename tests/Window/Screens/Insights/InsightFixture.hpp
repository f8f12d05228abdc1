// Off-GUI work held until the test lets it finish, in any order, so that loads that overlap and
// answers that arrive late can be shown; and the small answers the cards' tests feed them.
#pragma once
#include <cstddef>
#include <functional>
#include <stop_token>
#include <vector>

#include <QGraphicsOpacityEffect>

#include "../../WindowFixture.hpp"
#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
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

// Saves the card once the content that replaced its placeholder has faded in.
inline void saveSettled(QWidget* card, const std::string& name) {
  QApplication::processEvents();
  pumpUntil([&] {
    for (QWidget* child : card->findChildren<QWidget*>())
      if (qobject_cast<QGraphicsOpacityEffect*>(child->graphicsEffect())) return false;
    return true;
  });
  saveScreenshot(card, name);
}

// Saves the card once its placeholder (named `skeleton`) has appeared.
inline void saveLoading(QWidget* card, const char* skeleton, const std::string& name) {
  auto* placeholder = static_cast<SkeletonCanvas*>(card->findChild<QWidget*>(QString::fromLatin1(skeleton)));
  if (placeholder) pumpUntil([&] { return placeholder->isShown(); });
  saveScreenshot(card, name);
}

inline AppSummary insightApp() {
  AppSummary app;
  app.id = "shop";
  app.path = "/projects/shop";
  app.name = "Shop";
  app.androidApplicationId = "com.example.shop";
  return app;
}

}  // namespace tw::testing
