// Screenshot order: the plan from file names, and the service's check, repair and post-deploy
// wait (stopped at once when the wait is cancelled).
#include <gtest/gtest.h>

#include <stop_token>

#include "TWDomain/DeployChecks/ScreenshotOrderService.hpp"

namespace tw {
namespace {

AscScreenshot shot(std::string id, std::string name, std::optional<std::string> state = "COMPLETE") {
  return {std::move(id), std::move(name), std::move(state)};
}

TEST(ScreenshotOrderPlan, OrderNumbers) {
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases = {
      {"01-home.png", 1}, {"3.png", 3}, {"07b_detail.png", 7}, {"shot_03.png", 3}, {"v2_final-12.png", 12},
      {"shot_03-final.png", std::nullopt}, {"screen-intro.png", std::nullopt}, {"home.png", std::nullopt},
      {"\u00bd_2.png", std::nullopt}};
  for (const auto& [name, number] : cases) EXPECT_EQ(ScreenshotOrderPlan::orderNumber(name), number) << name;
}

TEST(ScreenshotOrderPlan, PlanListsAndLines) {
  std::vector<AscScreenshot> eleven;
  for (int i = 1; i <= 11; ++i) eleven.push_back(shot("e" + std::to_string(i), std::to_string(i) + ".png"));
  const std::vector<AscScreenshotSet> sets = {
      {"S1", "APP_IPHONE_69", "en-US", {shot("b", "02-b.png"), shot("a", "01-a.png"), shot("i", "intro.png")}},
      {"S2", "APP_IPAD_PRO_3GEN_13", "ja", {shot("x", "1.png"), shot("y", "2.png", std::nullopt)}},
      {"S3", "APP_IPHONE_65", "de-DE", eleven},
  };
  const ScreenshotOrderPlan::Plan plan = ScreenshotOrderPlan::plan(sets);
  ASSERT_EQ(plan.reorders.size(), 1u);
  EXPECT_EQ(plan.reorders[0].desiredIDs, (std::vector<std::string>{"a", "b", "i"}));
  EXPECT_EQ(plan.pending, std::vector<std::string>{"ja ipad13"});
  EXPECT_EQ(plan.ordered, std::vector<std::string>{"de-DE iphone65"});
  EXPECT_EQ(plan.overCap, std::vector<std::string>{"de-DE iphone65"});
  EXPECT_EQ(ScreenshotOrderPlan::summaryLines(plan.reorders, plan.ordered, plan.pending, plan.overCap, {"S1"}),
            (std::vector<std::string>{
                "screenshots: en-US iphone69 order 2,1,? \u2192 1,2,? (reordered)",
                "screenshots: de-DE iphone65 already ordered",
                "screenshots: ja ipad13 still processing \u2014 order not checked",
                "warning: screenshots: de-DE iphone65 has more than 10 images \u2014 App Store Connect caps a set at 10"}));
  EXPECT_EQ(ScreenshotOrderPlan::compactOrder({"1", "2", "3"}), "1..3");
  EXPECT_EQ(ScreenshotOrderPlan::compactOrder({"2", "1"}), "2,1");
  EXPECT_EQ(ScreenshotOrderPlan::compactOrder({"1", "3", "4"}), "1,3,4");
}

class ScreenshotOrderServiceTest : public ::testing::Test {
 protected:
  ScreenshotOrderService service() {
    ScreenshotOrderService::Deps deps;
    deps.listSets = [this](const std::string&) {
      ++lists_;
      return sets_;
    };
    deps.reorder = [this](const std::string& set, const std::vector<std::string>&) { reordered_.push_back(set); };
    deps.persist = [this](const std::string&, const ScreenshotOrderService::PerSet& perSet,
                          const std::vector<std::string>& carried, Instant) {
      persisted_ = perSet;
      carried_ = carried;
    };
    deps.sleep = [this](double, std::stop_token) {
      ++sleeps_;
      if (onSleep_) onSleep_();
    };
    deps.now = [this] { return now_; };
    return ScreenshotOrderService(deps);
  }

  std::vector<AscScreenshotSet> sets_ = {{"S1", "APP_IPHONE_69", "en-US", {shot("b", "2.png"), shot("a", "1.png")}}};
  std::vector<std::string> reordered_;
  std::optional<ScreenshotOrderService::PerSet> persisted_;
  std::vector<std::string> carried_;
  int lists_ = 0, sleeps_ = 0;
  std::function<void()> onSleep_;
  Instant now_ = std::chrono::system_clock::now();
};

TEST_F(ScreenshotOrderServiceTest, CheckRecordsWithoutReorderingAndRepairReorders) {
  const ScreenshotOrderReport checked = service().checkOrder("com.quay.tides");
  EXPECT_TRUE(reordered_.empty());
  EXPECT_EQ(checked.outOfOrder, 1);
  EXPECT_EQ(persisted_, (ScreenshotOrderService::PerSet{{"en-US iphone69", false}}));

  const ScreenshotOrderReport repaired = service().applyOrder("com.quay.tides");
  EXPECT_EQ(reordered_, std::vector<std::string>{"S1"});
  EXPECT_EQ(repaired.repaired, 1);
  EXPECT_EQ(repaired.outOfOrder, 0);
  EXPECT_EQ(persisted_, (ScreenshotOrderService::PerSet{{"en-US iphone69", true}}));
}

TEST_F(ScreenshotOrderServiceTest, CancelledWaitStopsPollingAtOnce) {
  sets_[0].screenshots[0].assetDeliveryState = "UPLOAD_COMPLETE";
  std::stop_source stop;
  onSleep_ = [&] { stop.request_stop(); };
  const std::vector<std::string> lines = service().verifyAfterDeploy("com.quay.tides", true, 90, 10, stop.get_token());
  EXPECT_EQ(lines, std::vector<std::string>{"warning: screenshot order check cancelled"});
  EXPECT_EQ(sleeps_, 1);
  EXPECT_EQ(lists_, 1);
  EXPECT_FALSE(persisted_.has_value()) << "a cancelled check records nothing";
}

TEST_F(ScreenshotOrderServiceTest, WaitEndsAtTheTimeoutWithPendingSetsCarried) {
  sets_[0].screenshots[0].assetDeliveryState = std::nullopt;
  onSleep_ = [&] { now_ += std::chrono::seconds(10); };
  const std::vector<std::string> lines = service().verifyAfterDeploy("com.quay.tides", true, 90, 10);
  EXPECT_EQ(sleeps_, 9);
  EXPECT_EQ(lines, std::vector<std::string>{"screenshots: en-US iphone69 still processing \u2014 order not checked"});
  EXPECT_EQ(carried_, std::vector<std::string>{"en-US iphone69"});
  EXPECT_EQ(ScreenshotOrderService::mergePerSet(ScreenshotOrderService::PerSet{{"en-US iphone69", true}, {"old", false}},
                                                {}, carried_),
            (ScreenshotOrderService::PerSet{{"en-US iphone69", true}}));
}

}  // namespace
}  // namespace tw
