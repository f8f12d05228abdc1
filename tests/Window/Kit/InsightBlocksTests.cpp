// The analytics cards' shared blocks: the day axis, the earnings chart and its hover read-out,
// the headline, the loading placeholder and the bucket-grant notice.
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

#include "../WindowFixture.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Window/Kit/Controls/ChartHover.hpp"
#include "Tidewell/Window/Kit/Insight/AnalyticsSkeleton.hpp"
#include "Tidewell/Window/Kit/Insight/DayAxis.hpp"
#include "Tidewell/Window/Kit/Insight/EarningsChart.hpp"
#include "Tidewell/Window/Kit/Insight/InsightsHeadline.hpp"
#include "Tidewell/Window/Kit/Insight/NeedsBucketGrantView.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"

namespace tw::testing {
namespace {

std::vector<std::string> numberedLabels(int count) {
  std::vector<std::string> labels;
  for (int index = 0; index < count; ++index) labels.push_back("d" + std::to_string(index));
  return labels;
}

std::vector<AdmobRevenuePoint> earningsDays(int count, const char* month = "2026-03-") {
  std::vector<AdmobRevenuePoint> points;
  for (int day = 1; day <= count; ++day) {
    char date[16];
    std::snprintf(date, sizeof date, "%s%02d", month, day);
    points.push_back({date, 10.0 + day * 1.5, 100, 2.0, false});
  }
  return points;
}

TEST(InsightBlocksTest, TheDayAxisLabelsAtMostSixDaysAndHangsTheOutermostInside) {
  EXPECT_TRUE(dayLabelAxisMarks({}).empty());

  const auto single = dayLabelAxisMarks({"Mar 1"});
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].anchor, AxisLabelAnchor::topLeading) << "the only label is the first one";

  const auto six = dayLabelAxisMarks(numberedLabels(6));
  EXPECT_EQ(six.size(), 6u) << "six or fewer days are all labelled";

  const auto thirty = dayLabelAxisMarks(numberedLabels(30));
  ASSERT_EQ(thirty.size(), 6u);
  EXPECT_EQ(thirty.front().label, "d0");
  EXPECT_EQ(thirty.back().label, "d29");
  EXPECT_EQ(thirty.back().category, 29);
  EXPECT_EQ(thirty.front().anchor, AxisLabelAnchor::topLeading);
  EXPECT_EQ(thirty.back().anchor, AxisLabelAnchor::topTrailing);
  for (std::size_t index = 1; index + 1 < thirty.size(); ++index) EXPECT_FALSE(thirty[index].anchor) << thirty[index].label;

  // Two days with one label share a category; the points keep their order.
  EXPECT_EQ(dayCategories({"Mar 1", "Mar 2", "Mar 1"}), (std::vector<std::string>{"Mar 1", "Mar 2"}));
  EXPECT_EQ(dayCategoryIndices({"Mar 1", "Mar 2", "Mar 1"}), (std::vector<int>{0, 1, 0}));
}

TEST(InsightBlocksTest, ValueTicksAreRoundAndLabelledAsMoney) {
  EXPECT_EQ(niceValueTicks(0, 40), (std::vector<double>{0, 10, 20, 30, 40}));
  const auto covering = niceValueTicks(0, 41.5);
  EXPECT_GE(covering.back(), 41.5);
  EXPECT_EQ(covering.front(), 0);
  EXPECT_EQ(niceValueTicks(0, 0), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(niceValueTicks(std::nan(""), 3), (std::vector<double>{0, 1}));
  EXPECT_EQ(fixedDomainTicks(0, 5), (std::vector<double>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(fixedDomainTicks(0, 40), (std::vector<double>{0, 10, 20, 30, 40}));
  EXPECT_EQ(fixedDomainTicks(0, 120), (std::vector<double>{0, 20, 40, 60, 80, 100, 120}));

  struct Case {
    double value;
    const char* currency;
    std::string label;
  };
  for (const Case& c : {Case{40, "USD", "$40"}, Case{12.5, "USD", "$12.50"}, Case{0, "EUR", "€0"},
                        Case{1500, "JPY", "¥1500"}, Case{std::nan(""), "USD", ""}})
    EXPECT_EQ(EarningsChart::valueLabel(c.value, c.currency), c.label) << c.value;
}

TEST(InsightBlocksTest, TheEarningsChartMarksTheHoveredDayWithItsEarnings) {
  offscreenApplication();
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto points = earningsDays(30);
  points[4].date = points[2].date;  // the same day twice: the first is marked
  points[4].earningsUSD = 99;
  auto* chart = new EarningsChart(points, "USD", 1.75, 160, false, &host);
  layout->addWidget(chart);
  host.resize(640, 240);
  host.show();
  ASSERT_TRUE(pumpUntil([&] { return chart->chart()->plotArea().width() > 100; }));
  EXPECT_EQ(chart->height(), 160);
  EXPECT_EQ(chart->xMarks().size(), 6u);
  EXPECT_EQ(chart->yTickLabels().front(), QStringLiteral("$0"));
  EXPECT_FALSE(chart->bubble());
  saveScreenshot(&host, "insight-earnings-chart-filled");

  const std::string day = TWFormatters::dayLabel(points[2].date);
  chart->setHovered(day);
  ASSERT_EQ(chart->markedPoint(), 2);
  ASSERT_TRUE(chart->bubble());
  saveScreenshot(&host, "insight-earnings-chart-hovered");
  const QRect plot = chart->chart()->plotArea().toAlignedRect();
  EXPECT_TRUE(plot.adjusted(-1, -1, 1, 1).contains(chart->bubble()->geometry())) << "the bubble stays inside the plot";

  // The pointer at the plot's right edge hovers the last day; leaving the chart clears it.
  QWidget* overlay = chart->findChild<QWidget*>(QStringLiteral("day-chart-hover"));
  ASSERT_TRUE(overlay);
  const QPointF atRight(plot.right() - 1, plot.center().y());
  QMouseEvent move(QEvent::MouseMove, atRight, overlay->mapToGlobal(atRight), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(overlay, &move);
  EXPECT_EQ(chart->hovered(), TWFormatters::dayLabel(points.back().date));
  EXPECT_EQ(chart->markedPoint(), 29);
  const QPointF beyond(plot.right() + 2, plot.center().y());
  QMouseEvent outside(QEvent::MouseMove, beyond, overlay->mapToGlobal(beyond), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(overlay, &outside);
  EXPECT_FALSE(chart->hovered()) << "a position past every category hovers none";
  QApplication::sendEvent(overlay, &move);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(overlay, &leave);
  EXPECT_FALSE(chart->hovered());
  EXPECT_FALSE(chart->bubble());

  // A new series keeps the hovered label; it marks nothing while no day matches.
  chart->setHovered(day);
  chart->setSeries(earningsDays(5, "2026-04-"), "USD");
  EXPECT_EQ(chart->hovered(), day);
  EXPECT_FALSE(chart->markedPoint());
  EXPECT_FALSE(chart->bubble());
}

TEST(InsightBlocksTest, TheEarningsChartReadsOutTheDayInTheAnswersCurrency) {
  offscreenApplication();
  EarningsChart chart(earningsDays(3), "JPY", 1.5, 140, true);
  chart.resize(400, 200);
  chart.show();
  ASSERT_TRUE(pumpUntil([&] { return chart.chart()->plotArea().width() > 100; }));
  chart.setHovered(TWFormatters::dayLabel("2026-03-02"));
  ASSERT_TRUE(chart.bubble());
  // The bubble draws its title and lines; its size must fit the read-out of ¥13 (no decimals).
  EXPECT_EQ(chart.markedPoint(), 1);
  EXPECT_GE(chart.minimumHeight(), 140);
  EXPECT_EQ(chart.maximumHeight(), QWIDGETSIZE_MAX) << "an expanding chart takes the room offered";

  EarningsChart empty({}, "USD", 1.75, 160, false);
  empty.resize(400, 160);
  empty.show();
  EXPECT_TRUE(empty.xMarks().empty());
  empty.setHovered("Mar 1");
  EXPECT_FALSE(empty.bubble());
  saveScreenshot(&empty, "insight-earnings-chart-empty");
}

TEST(InsightBlocksTest, TheSkeletonPutsItsStatsInTheHeadlineOrUnderTheChart) {
  using Kind = SkeletonShapes::Chart::Kind;
  // In the headline: a 31-high row, nothing below the chart.
  const auto inHeadline = analyticsSkeletonPieces({Kind::line, 140, 2, true}, 600);
  const double chartBottom = 31 + 12 + 140;
  int headlineStatBars = 0;
  for (const auto& piece : inHeadline) {
    EXPECT_LE(piece.rect.bottom(), chartBottom + 0.5);
    if (piece.rect.top() < 31 && piece.rect.left() > 300) ++headlineStatBars;
  }
  EXPECT_EQ(headlineStatBars, 4) << "two placeholders of two bars at the trailing edge";

  // Under the chart: a 26-high headline, then 4 placeholders of two bars each.
  const auto underChart = analyticsSkeletonPieces({Kind::bars, 160, 4, false}, 600);
  int rowBars = 0;
  for (const auto& piece : underChart)
    if (piece.rect.top() >= 26 + 12 + 160 + 12) ++rowBars;
  EXPECT_EQ(rowBars, 8);
  EXPECT_NEAR(SkeletonShapes::height(underChart), 26 + 12 + 160 + 12 + 31 - (31 - 23) / 2.0, 0.5);

  const auto bare = analyticsSkeletonPieces({Kind::line, 160, 0, false}, 600);
  EXPECT_LE(SkeletonShapes::height(bare), 26 + 12 + 160 + 0.5) << "no stats: nothing under the chart";

  offscreenApplication();
  std::unique_ptr<QWidget> skeleton(makeAnalyticsSkeleton(QStringLiteral("Loading AdMob revenue"), {Kind::bars, 160, 4, false}));
  EXPECT_EQ(skeleton->accessibleName(), QStringLiteral("Loading AdMob revenue"));
  skeleton->resize(600, skeleton->heightForWidth(600));
  skeleton->show();
  pumpUntil([&] { return static_cast<SkeletonCanvas*>(skeleton.get())->isShown(); });
  saveScreenshot(skeleton.get(), "insight-skeleton-loading");
}

TEST(InsightBlocksTest, TheHeadlineShowsOneStatBlockPerPairAndOutsideTextLiterally) {
  offscreenApplication();
  InsightsHeadline bare("12.4K", "installed", {});
  EXPECT_TRUE(bare.findChildren<StatBlock*>(QStringLiteral("stat-block")).isEmpty());
  InsightsHeadline full("<b>x</b>", "installed", {{"Countries", "41"}, {"Devices", "310"}});
  EXPECT_EQ(full.findChildren<StatBlock*>(QStringLiteral("stat-block")).size(), 2);
  EXPECT_EQ(full.primaryLabel()->textFormat(), Qt::PlainText);
  full.show();
  saveScreenshot(&full, "insight-headline-filled");
}

TEST(InsightBlocksTest, TheBucketGrantNoticeShowsTheServicesExplanationOnlyWhenGiven) {
  offscreenApplication();
  std::unique_ptr<QWidget> bare(makeNeedsBucketGrantView(std::nullopt));
  EXPECT_FALSE(bare->findChild<QLabel*>(QStringLiteral("bucket-grant-detail")));
  EXPECT_TRUE(bare->findChild<QLabel*>(QStringLiteral("bucket-grant-instructions"))->text().contains("<b>Storage Object Viewer</b>"));

  std::unique_ptr<QWidget> explained(makeNeedsBucketGrantView("403 <img src=file:///etc/hostname>"));
  auto* detail = explained->findChild<QLabel*>(QStringLiteral("bucket-grant-detail"));
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->textFormat(), Qt::PlainText);
  EXPECT_EQ(detail->text(), QStringLiteral("403 <img src=file:///etc/hostname>"));
  explained->show();
  saveScreenshot(explained.get(), "insight-bucket-grant-filled");
}

}  // namespace
}  // namespace tw::testing
