#include "Tidewell/Container/AppVisibility.hpp"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(AppVisibilityTest, WaitersResumeWhenVisibleOrWhenTheirTaskIsCancelled) {
  AppVisibility visibility(false, true);
  visibility.waitUntilVisible();  // visible: returns at once

  std::vector<bool> heard;
  visibility.addObserver([&](bool visible) { heard.push_back(visible); });
  visibility.setVisible(false);
  visibility.setVisible(false);  // no change, no notice
  std::atomic<int> resumed{0};
  std::jthread a([&] {
    visibility.waitUntilVisible();
    ++resumed;
  });
  std::jthread cancelled([&](std::stop_token stop) { visibility.waitUntilVisible(stop); });
  cancelled.request_stop();
  cancelled.join();  // returns although still hidden
  EXPECT_EQ(resumed, 0);
  visibility.setVisible(true);
  a.join();
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));

  std::stop_source already;
  already.request_stop();
  visibility.setVisible(false);
  visibility.waitUntilVisible(already.get_token());  // cancelled before: returns at once
}

TEST(AppVisibilityTest, AlwaysVisibleIgnoresOcclusion) {
  AppVisibility visibility(true, false);
  EXPECT_TRUE(visibility.isVisible());
  visibility.setVisible(false);
  EXPECT_TRUE(visibility.isVisible());
  EXPECT_TRUE(AppVisibility::shared().isVisible());
}

}  // namespace
}  // namespace tw
