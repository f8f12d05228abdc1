#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/Controls/ChartHover.hpp"
#include "Tidewell/Window/Kit/Controls/CommandLabel.hpp"
#include "Tidewell/Window/Kit/Controls/EqualWidthSegments.hpp"
#include "Tidewell/Window/Kit/Controls/FieldChrome.hpp"
#include "Tidewell/Window/Kit/Controls/PageHeaderLayout.hpp"
#include "Tidewell/Window/Kit/Controls/TWProgressView.hpp"
#include "Tidewell/Window/Kit/Controls/TWSlider.hpp"
#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"

namespace tw {
namespace {

// A title block of ideal width `ideal` that wraps to two 20-point lines when narrower.
PageHeaderGeometry::Measure titleBlock(double ideal) {
  return [ideal](std::optional<double> width) {
    if (!width) return QSizeF(ideal, 20);
    return QSizeF(std::min(*width, ideal), *width < ideal ? 40 : 20);
  };
}

PageHeaderGeometry::Measure commandBar(double ideal) {
  return [ideal](std::optional<double> width) { return QSizeF(width ? std::min(*width, ideal) : ideal, 32); };
}

TEST(PageHeaderGeometryTest, SharesTheRowWhileTheTitleKeepsItsCap) {
  const PageHeaderGeometry header;
  const std::vector<PageHeaderGeometry::Measure> children = {titleBlock(700), commandBar(400)};

  // 560 + 24 + 400: equality fits, the title takes all the rest.
  EXPECT_EQ(header.size(984.0, children), QSizeF(984, 40));
  auto frames = header.place(QRectF(0, 0, 984, 40), children);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], QRectF(0, 0, 560, 40));
  EXPECT_EQ(frames[1], QRectF(584, 4, 400, 32));

  // One point less stacks the bar under the title, both left-aligned.
  EXPECT_EQ(header.size(983.0, children), QSizeF(983, 20 + 12 + 32));
  frames = header.place(QRectF(10, 5, 983, 64), children);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], QRectF(10, 5, 983, 20));
  EXPECT_EQ(frames[1], QRectF(10, 5 + 20 + 12, 400, 32));

  // Unproposed: one row at the natural width.
  EXPECT_EQ(header.size(std::nullopt, children), QSizeF(700 + 24 + 400, 32));
}

TEST(PageHeaderGeometryTest, ANarrowTitleKeepsTheRowWhileItFitsAndOtherCountsTakeNothing) {
  const PageHeaderGeometry header;
  const std::vector<PageHeaderGeometry::Measure> narrow = {titleBlock(300), commandBar(400)};
  EXPECT_EQ(header.size(724.0, narrow).height(), 32);
  EXPECT_EQ(header.size(723.0, narrow).height(), 20 + 12 + 32);

  for (const auto& children : {std::vector<PageHeaderGeometry::Measure>{titleBlock(100)},
                               std::vector<PageHeaderGeometry::Measure>{titleBlock(100), commandBar(50), commandBar(50)}}) {
    EXPECT_EQ(header.size(800.0, children), QSizeF(0, 0));
    EXPECT_TRUE(header.place(QRectF(0, 0, 800, 60), children).empty());
  }
}

TEST(ChartHoverTest, EvenlySpacedSampleKeepsTheEndsAndRoundsHalvesAway) {
  const auto labels = [](int count) {
    std::vector<std::string> result;
    for (int index = 0; index < count; ++index) result.push_back(std::to_string(index));
    return result;
  };
  const std::vector<std::tuple<int, int, std::vector<std::string>>> cases = {
      {10, 6, {"0", "2", "4", "5", "7", "9"}},
      {7, 6, {"0", "1", "2", "4", "5", "6"}},
      {6, 6, labels(6)},
      {4, 6, labels(4)},
      {8, 1, labels(8)},
      {8, 0, labels(8)},
      {8, -3, labels(8)},
      {3, 2, {"0", "2"}},
  };
  for (const auto& [count, sample, expected] : cases) {
    EXPECT_EQ(evenlySpacedSample(labels(count), sample), expected) << count << " labels, " << sample;
  }
}

TEST(ChartHoverTest, AxisLabelsAnchorAtTheEndsOnly) {
  const std::vector<std::string> days = {"Mon", "Tue", "Wed"};
  EXPECT_EQ(ChartHoverBubble::anchor("Mon", days), AxisLabelAnchor::topLeading);
  EXPECT_EQ(ChartHoverBubble::anchor("Wed", days), AxisLabelAnchor::topTrailing);
  EXPECT_EQ(ChartHoverBubble::anchor("Tue", days), std::nullopt);
  EXPECT_EQ(ChartHoverBubble::anchor(std::nullopt, days), std::nullopt);
  EXPECT_EQ(ChartHoverBubble::anchor("Mon", {}), std::nullopt);
  EXPECT_EQ(ChartHoverBubble::anchor("Mon", {"Mon"}), AxisLabelAnchor::topLeading);
}

TEST(ChartHoverTest, TheHoveredCategoryIsWrittenOnlyWhenItChanges) {
  std::optional<QRectF> plot = QRectF(40, 0, 300, 100);
  std::vector<double> askedAt;
  const ChartProxy proxy{[&] { return plot; },
                         [&](double x) -> std::optional<std::string> {
                           askedAt.push_back(x);
                           if (x < 0 || x >= 300) return std::nullopt;
                           return x < 150 ? "Mon" : "Tue";
                         }};
  std::optional<std::string> hovered;
  int writes = 0;
  ChartHoverTracker tracker(proxy, {[&] { return hovered; },
                                    [&](const std::optional<std::string>& value) {
                                      hovered = value;
                                      ++writes;
                                    }});
  tracker.pointerAt({50, 10});
  tracker.pointerAt({90, 10});
  EXPECT_EQ(askedAt, (std::vector<double>{10, 50}));  // measured from the plot's left edge
  EXPECT_EQ(hovered, "Mon");
  tracker.pointerAt({200, 10});
  EXPECT_EQ(hovered, "Tue");
  EXPECT_EQ(writes, 2);
  tracker.pointerLeft();
  tracker.pointerLeft();
  EXPECT_EQ(hovered, std::nullopt);
  EXPECT_EQ(writes, 3);

  plot.reset();  // no data: hovering changes nothing
  tracker.pointerAt({200, 10});
  EXPECT_EQ(writes, 3);
}

TEST(EqualWidthSegmentsTest, SegmentsShareTheWidestWidthOrTheOfferedWidth) {
  const std::vector<double> naturals = {60, 80, 70};
  const auto noHeight = [](std::size_t, double) { return 24.0; };
  const double infinite = std::numeric_limits<double>::infinity();
  struct Case {
    bool fills;
    std::optional<double> width;
    std::optional<double> height;
    double expected;
  };
  const std::vector<Case> cases = {
      {false, 396, std::nullopt, 80},  {true, 396, std::nullopt, 132}, {false, 196, std::nullopt, 196.0 / 3},
      {true, std::nullopt, std::nullopt, 80}, {true, infinite, std::nullopt, 80}, {true, 396, 0.0, 80},
      {false, -30, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const EqualWidthSegments layout{0, c.fills};
    EXPECT_NEAR(layout.segmentWidth({c.width, c.height}, naturals), c.expected, 1e-9) << c.fills << " " << c.width.value_or(-1);
  }
  EXPECT_EQ((EqualWidthSegments{0, false}).size({}, naturals, noHeight), QSizeF(240, 24));
  EXPECT_EQ((EqualWidthSegments{4, false}).size({}, naturals, noHeight), QSizeF(248, 24));
  EXPECT_EQ((EqualWidthSegments{0, true}).size({400.0, std::nullopt}, {}, noHeight), QSizeF(0, 0));

  const auto frames = (EqualWidthSegments{10, false}).place(QRectF(5, 2, 320, 24), 3);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], QRectF(5, 2, 100, 24));
  EXPECT_EQ(frames[2], QRectF(225, 2, 100, 24));
}

TEST(SliderMathTest, ValuesAreClampedAndSnappedToTheStep) {
  struct Case {
    double candidate, lower, upper;
    std::optional<double> step;
    double expected;
  };
  const std::vector<Case> cases = {
      {52.4, 5, 100, 5.0, 50}, {52.5, 5, 100, 5.0, 55}, {140, 5, 100, 5.0, 100}, {-3, 5, 100, 5.0, 5},
      {10, 0, 10, 3.0, 9},     {10, 0, 10, 4.0, 10},    {3.3, 0, 10, 0.0, 3.3},   {3.3, 0, 10, std::nullopt, 3.3},
      {7, 4, 4, 1.0, 4},       {7, 4, 4, std::nullopt, 4},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TWSlider::snapped(c.candidate, c.lower, c.upper, c.step), c.expected) << c.candidate << " in " << c.lower << "..." << c.upper;
  }
  EXPECT_EQ(TWSlider::fraction(50, 0, 100), 0.5);
  EXPECT_EQ(TWSlider::fraction(-20, 0, 100), 0.0);
  EXPECT_EQ(TWSlider::fraction(250, 0, 100), 1.0);
  EXPECT_EQ(TWSlider::fraction(4, 4, 4), 0.0);
}

TEST(ProgressFillTest, AStartedBarShowsAtLeastItsHeight) {
  EXPECT_EQ(progressFillWidth(200, 0, 6), 0);
  EXPECT_EQ(progressFillWidth(200, 0.001, 6), 6);
  EXPECT_EQ(progressFillWidth(200, 0.5, 6), 100);
  EXPECT_EQ(progressFillWidth(200, 1.7, 6), 200);
  EXPECT_EQ(progressFillWidth(200, -0.2, 6), 0);
  EXPECT_EQ(progressFillWidth(200, std::nan(""), 6), 0);
}

TEST(ControlMetricsTest, SizesFollowTheControlSizeAndExtraLargeMatchesLarge) {
  const std::vector<std::tuple<ControlSize, double, SwitchMetrics, FieldMetrics>> rows = {
      {ControlSize::mini, 12, {22, 13, 9}, {18, 3, 5}},
      {ControlSize::small, 14, {28, 16, 12}, {22, 5, 6}},
      {ControlSize::regular, 16, {32, 19, 15}, {28, 8, 7}},
      {ControlSize::large, 18, {38, 22, 18}, {34, 12, 9}},
      {ControlSize::extraLarge, 18, {38, 22, 18}, {40, 16, 10}},
  };
  for (const auto& [size, side, toggle, field] : rows) {
    EXPECT_EQ(checkboxSide(size), side);
    EXPECT_EQ(switchMetrics(size), toggle);
    EXPECT_EQ(fieldMetrics(size), field);
    EXPECT_EQ(switchMetrics(size).knobDiameter, switchMetrics(size).trackHeight - 4);
    EXPECT_EQ(fieldMetrics(size).minimumHeight, buttonMetrics(size).minimumHeight);
  }
}

TEST(CommandLabelGeometryTest, PaddingAndAccessoryPullDependOnTheTitle) {
  CommandLabel iconOnly{"Refresh", "arrow.clockwise", Qt::blue, std::nullopt, false, false};
  const CommandLabelGeometry square = commandLabelGeometry(iconOnly, 0);
  EXPECT_EQ(square.size, QSizeF(32, 32));
  EXPECT_EQ(square.tile, QRectF(5, 5, 22, 22));
  EXPECT_TRUE(square.title.isEmpty());

  iconOnly.accessory = "chevron.down";
  const CommandLabelGeometry withGlyph = commandLabelGeometry(iconOnly, 0);
  EXPECT_EQ(withGlyph.accessory.left(), 5 + 22 + 7 - 3);
  EXPECT_EQ(withGlyph.size.width(), withGlyph.accessory.right() + 11);

  CommandLabel titled{"Deploy", "paperplane", Qt::blue, "chevron.down", true, false};
  const CommandLabelGeometry full = commandLabelGeometry(titled, 50);
  EXPECT_EQ(full.title, QRectF(34, 0, 50, 32));
  EXPECT_EQ(full.accessory.left(), 84 + 7 - 1);
  EXPECT_EQ(full.size.width(), full.accessory.right() + 11);
}

}  // namespace
}  // namespace tw
