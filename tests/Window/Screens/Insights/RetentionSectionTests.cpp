// The retention card: runs of cohorts, the figures and the y range, the newest-load-wins model,
// and the card's states and metric by objectName.
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>

#include "../../WindowFixture.hpp"
#include "InsightFixture.hpp"
#include "TWDomain/Analytics/AnalyticsChartSettings.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/Insight/DayChart.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Screens/Insights/RetentionSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/RetentionSectionView.hpp"

namespace tw::testing {
namespace {

using RetentionStatus = DauProvisionResult::Status;

GaTrendPoint cohort(int day, std::optional<double> retention, std::int64_t size = 40) {
  char date[16];
  std::snprintf(date, sizeof date, "2026-03-%02d", day);
  return {date, size, retention};
}

TEST(RetentionFiguresTest, GapsBreakTheRunsAndThePeakSetsTheRange) {
  const auto segments = retentionSegments({cohort(1, 0.3), cohort(2, std::nullopt), cohort(3, 0.2), cohort(4, 0.25),
                                           cohort(5, std::nullopt)});
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].id, 0);
  EXPECT_EQ(segments[0].points.size(), 1u);
  EXPECT_EQ(segments[1].id, 1);
  EXPECT_EQ(segments[1].points.size(), 2u);
  EXPECT_TRUE(retentionSegments({cohort(1, std::nullopt), cohort(2, std::nullopt)}).empty());

  struct Case {
    std::vector<GaTrendPoint> points;
    double upper;
  };
  for (const Case& c : {Case{{cohort(1, 0.0)}, 10}, Case{{cohort(1, 0.35), cohort(2, 0.1)}, 50}, Case{{cohort(1, 0.4)}, 60},
                        Case{{cohort(1, 1.0)}, 120}, Case{{}, 10}})
    EXPECT_EQ(retentionFigures(c.points).yUpper, c.upper);
  const auto figures = retentionFigures(std::vector<GaTrendPoint>{cohort(1, 0.2), cohort(2, std::nullopt), cohort(3, 0.4)});
  EXPECT_NEAR(figures.mean, 0.3, 1e-12);
  EXPECT_EQ(figures.peak, 0.4);
  EXPECT_TRUE(retentionFigures(std::nullopt).values.empty());
  EXPECT_EQ(retentionLabel("2026-03-07"), "03-07");
}

struct RetentionCalls {
  std::vector<std::pair<std::int64_t, std::int64_t>> asked;  // metric, days
  int clears = 0;
  RetentionResponse answer;
};

RetentionSectionModel::Deps retentionDeps(RetentionCalls& calls, HeldOffGui& offGui) {
  RetentionSectionModel::Deps deps;
  deps.fetch = [&calls](const std::string&, const std::filesystem::path&, std::int64_t metric, std::int64_t days) {
    calls.asked.push_back({metric, days});
    RetentionResponse answer = calls.answer;
    answer.metricDay = metric;
    return answer;
  };
  deps.clearCache = [&calls] { ++calls.clears; };
  deps.offGui = offGui.bind();
  return deps;
}

RetentionResponse retentionAnswer(std::vector<GaTrendPoint> points, std::optional<double> latest = 0.25,
                                  std::optional<double> delta = 0.0) {
  RetentionResponse answer;
  answer.status = RetentionStatus::ok;
  answer.points = std::move(points);
  answer.latestValue = latest;
  answer.deltaVsPrior = delta;
  return answer;
}

TEST(RetentionSectionModelTest, ALateAnswerForAnEarlierMetricIsDropped) {
  RetentionCalls calls;
  calls.answer = retentionAnswer({cohort(1, 0.2)});
  HeldOffGui offGui;
  RetentionSectionModel model(retentionDeps(calls, offGui), insightApp());
  int notified = 0;
  model.addObserver([&] { ++notified; });
  model.load(1);
  model.load(7);
  offGui.finish(0);
  EXPECT_FALSE(model.data());
  EXPECT_TRUE(model.isLoading()) << "loading until the newest answer is stored";
  offGui.finish(0);
  EXPECT_EQ(model.data()->metricDay, 7);
  EXPECT_FALSE(model.isLoading());
  EXPECT_EQ(calls.asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 14}, {7, 14}}));

  notified = 0;
  model.refresh(7);
  offGui.finishAll();
  EXPECT_EQ(calls.clears, 1);
  EXPECT_EQ(notified, 2) << "an equal answer notifies nobody; only loading on and off";
  model.load(3);
  offGui.finishAll();
  EXPECT_EQ(calls.asked.back().first, 1) << "the service takes only 1, 7 or 30";
}

class RetentionSectionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offscreenApplication();
    char pattern[] = "/tmp/tw-retention-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    defaults_ = std::make_unique<UserDefaults>(folder_ / "defaults.json");
  }
  void TearDown() override {
    view_.reset();
    std::filesystem::remove_all(folder_);
  }
  void show(const RetentionResponse& answer, bool finish = true) {
    calls_.answer = answer;
    view_.reset();
    view_ = std::make_unique<RetentionSectionView>(
        std::make_shared<RetentionSectionModel>(retentionDeps(calls_, offGui_), insightApp()),
        InsightCardEnv{nullptr, {}, defaults_.get()});
    view_->resize(720, 440);
    view_->show();
    if (finish) offGui_.finishAll();
    QApplication::processEvents();
  }
  template <class Widget = QWidget>
  Widget* find(const char* name) const {
    return view_->findChild<Widget*>(QString::fromLatin1(name));
  }
  QLabel* noticeTitle() const { return view_->findChild<QLabel*>(QStringLiteral("inline-notice-title")); }
  QLabel* noticeDetail() const { return view_->findChild<QLabel*>(QStringLiteral("inline-notice-detail")); }

  std::filesystem::path folder_;
  std::unique_ptr<UserDefaults> defaults_;
  RetentionCalls calls_;
  HeldOffGui offGui_;
  std::unique_ptr<RetentionSectionView> view_;
};

TEST_F(RetentionSectionViewTest, TheFiguresShowLatestChangeAndCohortsAndTheMetricIsKept) {
  std::vector<GaTrendPoint> points;
  for (int day = 1; day <= 14; ++day) points.push_back(cohort(day, day % 3 == 0 ? std::nullopt : std::optional(0.1 + day * 0.01)));
  show(retentionAnswer(points), false);
  EXPECT_EQ(view_->findChild<QLabel*>(QStringLiteral("card-title-text"))->text(), QStringLiteral("Day 1 retention"));
  saveLoading(view_.get(), "analytics-skeleton", "insight-retention-loading");
  offGui_.finishAll();
  QApplication::processEvents();
  EXPECT_EQ(calls_.asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 14}}));
  EXPECT_EQ(find<QLabel>("analytics-retention-latest")->text(), QStringLiteral("25.0%"));
  EXPECT_EQ(find<QLabel>("analytics-retention-change")->text(), QStringLiteral("+0.0% vs prior 7d"));
  const auto blocks = view_->findChildren<StatBlock*>(QStringLiteral("stat-block"));
  ASSERT_EQ(blocks.size(), 3);
  EXPECT_EQ(blocks[2]->valueLabel()->text(), QStringLiteral("10/14"));
  auto* chart = find<DayChart>("analytics-retention-chart");
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->yTicks().back(), 40) << "a peak of 24% tops the axis at 40";
  EXPECT_EQ(chart->yTickLabels().back(), QStringLiteral("40%"));
  EXPECT_EQ(chart->chart()->series().size(), 2 * 5) << "four gaps break the line into five runs";
  chart->setHovered("03-03");
  ASSERT_TRUE(chart->bubble()) << "a cohort without a value still reads out";
  saveSettled(view_.get(), "insight-retention-filled");

  view_->setMetric(7);
  EXPECT_EQ(AnalyticsChartSettings::retentionMetric(*defaults_), 7);
  EXPECT_EQ(view_->findChild<QLabel*>(QStringLiteral("card-title-text"))->text(), QStringLiteral("Day 7 retention"));
  EXPECT_FALSE(find<IconButton>("analytics-retention-refresh")->isEnabled());
  EXPECT_TRUE(find("analytics-retention-latest")) << "the previous figures stay during the reload";
  saveSettled(view_.get(), "insight-retention-stale");
  offGui_.finishAll();
  EXPECT_EQ(calls_.asked.back(), (std::pair<std::int64_t, std::int64_t>{7, 14}));

  show(retentionAnswer({cohort(1, 0.3)}, std::nullopt, -0.021));
  EXPECT_EQ(find<QLabel>("analytics-retention-latest")->text(), QStringLiteral("—"));
  EXPECT_EQ(find<QLabel>("analytics-retention-change")->text(), QStringLiteral("-2.1% vs prior 7d"));
  show(retentionAnswer({cohort(1, 0.3)}, 0.3, std::nullopt));
  EXPECT_FALSE(find("analytics-retention-change"));
}

TEST_F(RetentionSectionViewTest, EachStateShowsItsCard) {
  RetentionResponse error;
  error.detail = "No service account configured for DAU. Choose a Google (or Play) service-account key in Settings → Keys & credentials.";
  show(error);
  EXPECT_TRUE(find("analytics-not-connected"));
  error.detail.reset();
  show(error);
  ASSERT_TRUE(noticeTitle());
  EXPECT_EQ(noticeTitle()->text(), QStringLiteral("Retention read failed"));
  EXPECT_EQ(noticeDetail()->text(), QStringLiteral("Unknown error."));

  RetentionResponse firebase;
  firebase.status = RetentionStatus::needsFirebaseAnalytics;
  show(firebase);
  EXPECT_EQ(noticeDetail()->text(), QStringLiteral("Run flutterfire configure + enable Analytics."));
  EXPECT_EQ(view_->findChildren<QPushButton*>(QRegularExpression("^ask-agent-")).value(0)->objectName(),
            AskAgentButton::identifier("analytics-retention", SetupTask::firebase));

  show(retentionAnswer({cohort(1, std::nullopt), cohort(2, std::nullopt)}));
  EXPECT_EQ(noticeTitle()->text(), QStringLiteral("No retention data"));
  EXPECT_EQ(noticeDetail()->text(),
            QStringLiteral("No cohorts with acquisitions in the last 14 days have observable D1 retention."));
  saveSettled(view_.get(), "insight-retention-empty");
}

}  // namespace
}  // namespace tw::testing
