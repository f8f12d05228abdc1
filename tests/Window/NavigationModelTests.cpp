#include <gtest/gtest.h>

#include "ManualScheduler.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {
namespace {

using Kind = NavigationModel::Route::Kind;
using Field = NavigationModel::Field;
using namespace std::chrono_literals;

class NavigationModelTest : public ::testing::Test {
 protected:
  NavigationModelTest() : model(std::make_shared<NavigationModel>(clock.scheduler())) {
    model->addObserver([this](Field field) { ++notifications[field]; });
  }
  static NavigationModel::Route to(Kind kind) { return NavigationModel::Route::of(kind); }

  testing::ManualScheduler clock;
  std::shared_ptr<NavigationModel> model;
  std::map<Field, int> notifications;
};

TEST_F(NavigationModelTest, NavigateHighlightsAtOnceAndCommitsAfterTwentyMilliseconds) {
  model->navigate(to(Kind::queue));
  EXPECT_EQ(model->route(), to(Kind::portfolio));
  EXPECT_EQ(model->pendingRoute(), to(Kind::queue));
  EXPECT_EQ(model->sidebarSelection().item, NavigationModel::SidebarItem::queue);
  clock.advance(19ms);
  EXPECT_EQ(model->route(), to(Kind::portfolio));
  clock.advance(1ms);
  EXPECT_EQ(model->route(), to(Kind::queue));
  EXPECT_FALSE(model->pendingRoute());
}

TEST_F(NavigationModelTest, ALaterRequestSupersedesAndARepeatKeepsTheFirstTimer) {
  model->navigate(to(Kind::queue));
  clock.advance(10ms);
  model->navigate(to(Kind::agents));
  clock.advance(15ms);
  EXPECT_EQ(model->route(), to(Kind::portfolio));  // queue never comes
  clock.advance(5ms);
  EXPECT_EQ(model->route(), to(Kind::agents));
  EXPECT_EQ(notifications[Field::route], 1);

  model->navigate(to(Kind::guide));
  clock.advance(10ms);
  model->navigate(to(Kind::guide));
  clock.advance(10ms);
  EXPECT_EQ(model->route(), to(Kind::guide));
}

TEST_F(NavigationModelTest, DirectAssignmentOrTheCurrentRouteCancelsAWaitingNavigation) {
  model->navigate(to(Kind::queue));
  model->navigate(to(Kind::portfolio));
  EXPECT_FALSE(model->pendingRoute());
  clock.advance(50ms);
  EXPECT_EQ(model->route(), to(Kind::portfolio));

  model->navigate(to(Kind::queue));
  model->setRoute(to(Kind::settings));
  clock.advance(50ms);
  EXPECT_EQ(model->route(), to(Kind::settings));
  EXPECT_FALSE(model->pendingRoute());
}

TEST_F(NavigationModelTest, RouteChangesDropRequestsThatNoLongerApply) {
  model->setPendingSettingsSection(std::string("roots"));
  model->navigate(to(Kind::settings));
  clock.advance(20ms);
  EXPECT_EQ(model->pendingSettingsSection(), "roots");
  model->navigate(to(Kind::queue));
  clock.advance(20ms);
  EXPECT_FALSE(model->pendingSettingsSection());

  model->requestShipIos("A");
  model->openDetail("B", CommandPalette::DetailTabTarget::git, std::nullopt, std::nullopt);
  EXPECT_FALSE(model->pendingShipIos());
  EXPECT_EQ(model->route(), NavigationModel::Route::app("B"));
  ASSERT_TRUE(model->pendingDetail());
  EXPECT_EQ(model->pendingDetail()->tab, CommandPalette::DetailTabTarget::git);

  // A request for the shown app survives a re-assignment; leaving the app routes drops it.
  const int before = notifications[Field::route];
  model->setRoute(NavigationModel::Route::app("B"));
  EXPECT_EQ(notifications[Field::route], before);
  EXPECT_TRUE(model->pendingDetail());
  model->setRoute(to(Kind::doctor));
  EXPECT_FALSE(model->pendingDetail());
}

TEST_F(NavigationModelTest, RequestsCarryFreshTokensAndDeployInternalNeedsAnApp) {
  model->deployCurrentAppInternal();
  EXPECT_FALSE(model->pendingDetail());
  model->setRoute(NavigationModel::Route::app("X"));
  model->deployCurrentAppInternal();
  ASSERT_TRUE(model->pendingDetail());
  EXPECT_EQ(model->pendingDetail()->tab, CommandPalette::DetailTabTarget::deploy);
  EXPECT_EQ(model->pendingDetail()->deployLane, "internal");
  EXPECT_FALSE(model->pendingDetail()->platform);

  model->requestShipIos("X");
  const int first = notifications[Field::pendingShipIos];
  model->requestShipIos("X");
  EXPECT_GT(notifications[Field::pendingShipIos], first);  // a new token reaches observers again
}

TEST_F(NavigationModelTest, MoveSelectionStepsThroughItemsThenApps) {
  struct Case {
    NavigationModel::Route from;
    int delta;
    std::vector<std::string> apps;
    std::optional<NavigationModel::Route> expected;  // none: nothing is asked for
  };
  const std::vector<Case> cases = {
      {to(Kind::doctor), 1, {}, std::nullopt},
      {to(Kind::portfolio), 1, {}, to(Kind::queue)},
      {to(Kind::portfolio), -1, {}, std::nullopt},
      {NavigationModel::Route::app("Z"), -1, {}, to(Kind::doctor)},
      {NavigationModel::Route::app("Z"), 1, {}, std::nullopt},
      {to(Kind::doctor), 1, {"A", "B"}, NavigationModel::Route::app("A")},
      {NavigationModel::Route::app("B"), 1, {"A", "B"}, std::nullopt},
  };
  for (const auto& c : cases) {
    model->setRoute(c.from);
    model->moveSelection(c.delta, c.apps);
    EXPECT_EQ(model->pendingRoute(), c.expected) << "delta " << c.delta << " from app " << c.from.appId;
  }
}

TEST(SidebarItemTest, RawValuesMatchExactly) {
  EXPECT_FALSE(NavigationModel::sidebarItemFromRaw("portfolio"));
  EXPECT_EQ(NavigationModel::sidebarItemFromRaw("Portfolio"), NavigationModel::SidebarItem::portfolio);
}

}  // namespace
}  // namespace tw
