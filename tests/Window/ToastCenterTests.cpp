#include <gtest/gtest.h>

#include "ManualScheduler.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

class ToastCenterTest : public ::testing::Test {
 protected:
  ToastCenterTest() {
    center = std::make_shared<ToastCenter>(ToastCenter::Deps{
        clock.scheduler(), [](std::function<void()> task) { task(); }, [this] { return now; },
        [this](const std::string& text) { announced.push_back(text); }});
  }
  // The wall clock and the scheduler's clock move together.
  void pass(std::chrono::milliseconds by) {
    now += by;
    clock.advance(by);
  }
  std::size_t count() const { return center->toasts().size(); }

  testing::ManualScheduler clock;
  std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
  std::shared_ptr<ToastCenter> center;
  std::vector<std::string> announced;
};

TEST_F(ToastCenterTest, RepeatsWithinThreeSecondsAreDroppedAndEmptyDetailIsNone) {
  ASSERT_TRUE(center->post(ToastTone::info, "Saved", std::string("")));
  EXPECT_FALSE(center->post(ToastTone::info, "Saved", std::nullopt));
  EXPECT_TRUE(center->post(ToastTone::ok, "Saved", std::nullopt));  // another tone
  pass(3s);
  EXPECT_TRUE(center->post(ToastTone::info, "Saved", std::nullopt));
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(announced.front(), "Saved");
  EXPECT_FALSE(center->toasts().front().detail);

  const auto id = center->post(ToastTone::warn, "Gone", std::string("soon"));
  center->dismiss(*id);
  EXPECT_TRUE(center->post(ToastTone::warn, "Gone", std::string("soon")));  // a dismissed one suppresses nothing
  EXPECT_EQ(announced.back(), "Gone. soon");
}

TEST_F(ToastCenterTest, KeepsTheNewestEightEvenOfErrors) {
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 9; ++i) ids.push_back(*center->post(ToastTone::err, "Failed " + std::to_string(i), std::nullopt));
  ASSERT_EQ(count(), 8u);
  EXPECT_EQ(center->toasts().front().id, ids[1]);
  center->dismiss(12345);  // not queued: nothing changes
  EXPECT_EQ(count(), 8u);
  pass(60s);
  EXPECT_EQ(count(), 8u);  // errors never close by themselves
}

TEST_F(ToastCenterTest, ClosesAfterFiveSecondsUnlessThePointerHoldsIt) {
  const auto left = *center->post(ToastTone::ok, "Left early", std::nullopt);
  const auto held = *center->post(ToastTone::info, "Held", std::nullopt);
  center->setHovered(left, true);
  pass(2s);
  center->setHovered(left, false);
  center->setHovered(held, true);
  pass(3s);
  ASSERT_EQ(count(), 1u);  // the one left after 2 s closed at 5 s
  EXPECT_EQ(center->toasts().front().id, held);

  pass(10s);
  EXPECT_EQ(count(), 1u);
  center->setHovered(held, false);
  pass(1s);
  center->setHovered(held, true);  // back within the grace: stays
  pass(1s);
  EXPECT_EQ(count(), 1u);
  center->setHovered(held, false);
  pass(1900ms);
  EXPECT_EQ(count(), 0u);
}

}  // namespace
}  // namespace tw
