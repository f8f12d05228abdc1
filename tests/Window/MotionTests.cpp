#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/Motion.hpp"

namespace tw {
namespace {

TEST(MotionTest, ReduceMotionDropsMovementAndShortensTheRest) {
  EXPECT_EQ(Motion::effective(Motion::snappy, false, true), Motion::snappy);
  EXPECT_EQ(Motion::effective(Motion::snappy, true, true), std::nullopt);
  EXPECT_EQ(Motion::effective(Motion::gentle, true, false), Motion::quick);
  EXPECT_EQ(Motion::forAction(Motion::snappy, true), Motion::quick);
  EXPECT_EQ(Motion::forAction(Motion::snappy, false), Motion::snappy);
}

TEST(MotionTest, PressScaleTakesAboutThreePointsOffTheLongerSide) {
  const std::vector<std::tuple<double, double, double>> cases = {
      {0, 0, 0.94}, {28, 28, 0.94}, {50, 20, 0.94}, {100, 20, 0.97}, {300, 24, 0.99}, {1000, 40, 0.995}};
  for (const auto& [width, height, scale] : cases) EXPECT_NEAR(Motion::pressScale(true, width, height), scale, 1e-9) << width;
  EXPECT_EQ(Motion::pressScale(false, 100, 20), 1.0);
  EXPECT_EQ(buttonMetrics(ControlSize::mini), (ButtonMetrics{18, 7, 10, 5}));
  EXPECT_EQ(buttonMetrics(ControlSize::extraLarge), (ButtonMetrics{40, 20, 15, 10}));
}

}  // namespace
}  // namespace tw

#include "Tidewell/Window/Kit/Appearance.hpp"

namespace tw {
namespace {

TEST(AppearanceTest, AccentNeedsHashAndSixDigitsAndDensitySetsRowHeights) {
  EXPECT_EQ(Appearance::accentFromHex("#ff8000"), (std::array<int, 3>{255, 128, 0}));
  EXPECT_EQ(Appearance::accentFromHex("#FF8000"), (std::array<int, 3>{255, 128, 0}));
  for (const char* text : {"ff8000", "#fff", "#ff80zz", "", "#ff80001"}) EXPECT_FALSE(Appearance::accentFromHex(text)) << text;
  EXPECT_EQ(Appearance::listRowHeight("tight"), 20);
  EXPECT_EQ(Appearance::listRowHeight("comfy"), 32);
  EXPECT_EQ(Appearance::listRowHeight(""), 24);
}

}  // namespace
}  // namespace tw
