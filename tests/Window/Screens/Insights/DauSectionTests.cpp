// The daily-active-users card: the figures drawn from a series, the newest-load-wins model, and
// the card's states, range and refresh by objectName.
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "../../WindowFixture.hpp"
#include "InsightFixture.hpp"
#include "TWCore/TWFormatters.hpp"
#include "TWDomain/Analytics/AnalyticsChartSettings.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/Insight/DayChart.hpp"
#include "Tidewell/Window/Kit/OpenCredentialsButton.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Screens/Insights/DauSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/DauSectionView.hpp"

namespace tw::testing {
namespace {

using DauStatus = DauProvisionResult::Status;

DauPoint usersOn(const char* date, std::int64_t users, std::optional<std::int64_t> android = std::nullopt,
                 std::optional<std::int64_t> ios = std::nullopt) {
  return {date, users, android, ios};
}

DauResponse dauAnswer(std::vector<DauPoint> series, DauStatus status = DauStatus::ok) {
  DauResponse answer;
  answer.status = status;
  answer.series = std::move(series);
  answer.total = 0;
  for (const auto& point : *answer.series) *answer.total += point.users;
  answer.avg = answer.series->empty() ? 0.0 : static_cast<double>(*answer.total) / static_cast<double>(answer.series->size());
  answer.propertyId = "properties/4711";
  return answer;
}

TEST(DauFiguresTest, TodayYesterdayChangePartialAndSplitFollowTheSeries) {
  struct Case {
    const char* what;
    std::vector<DauPoint> series;
    std::optional<std::string> lastFinalized;
    std::int64_t today, yesterday;
    std::optional<double> change;
    bool partial, split;
  };
  const Case cases[] = {
      {"one day", {usersOn("20260301", 12)}, "20260301", 12, 0, std::nullopt, false, false},
      {"yesterday empty", {usersOn("20260301", 0), usersOn("20260302", 5)}, std::nullopt, 5, 0, std::nullopt, false, false},
      {"no change", {usersOn("20260301", 8), usersOn("20260302", 8)}, "20260301", 8, 8, 0.0, true, false},
      {"a fall", {usersOn("20260301", 200), usersOn("20260302", 150)}, "20260302", 150, 200, -25.0, false, false},
      {"android only", {usersOn("20260301", 3, 3, 0), usersOn("20260302", 4, 4)}, std::nullopt, 4, 3, 100.0 / 3, false, false},
      {"platforms on different days", {usersOn("20260301", 3, 3), usersOn("20260302", 2, std::nullopt, 2)}, std::nullopt, 2, 3,
       -100.0 / 3, false, true},
  };
  for (const Case& c : cases) {
    const DauFigures figures = dauFigures(c.series, c.lastFinalized);
    EXPECT_EQ(figures.today, c.today) << c.what;
    EXPECT_EQ(figures.yesterday, c.yesterday) << c.what;
    ASSERT_EQ(figures.change.has_value(), c.change.has_value()) << c.what;
    if (c.change) EXPECT_NEAR(*figures.change, *c.change, 1e-9) << c.what;
    EXPECT_EQ(figures.partial, c.partial) << c.what;
    EXPECT_EQ(figures.split, c.split) << c.what;
  }
}

TEST(DauFiguresTest, GaDaysBecomeShortLabelsAndAnythingElseStaysAsItIs) {
  EXPECT_EQ(gaDayLabel("20260307"), TWFormatters::dayLabel("2026-03-07"));
  for (const char* unchanged : {"2026037", "202603071", "20261307", "20260230", "2026-3-7", "abcdefgh", ""})
    EXPECT_EQ(gaDayLabel(unchanged), unchanged);
}

struct DauCalls {
  std::vector<std::int64_t> days;
  int clears = 0;
  std::vector<std::string> order;
  DauResponse answer = dauAnswer({usersOn("20260301", 10), usersOn("20260302", 12)});
};

DauSectionModel::Deps dauDeps(DauCalls& calls, HeldOffGui& offGui) {
  DauSectionModel::Deps deps;
  deps.fetch = [&calls](const std::string& appId, const std::filesystem::path&, std::int64_t days) {
    EXPECT_EQ(appId, "shop");
    calls.days.push_back(days);
    calls.order.push_back("fetch");
    DauResponse answer = calls.answer;
    answer.propertyId = "for " + std::to_string(days);
    return answer;
  };
  deps.clearCache = [&calls] {
    ++calls.clears;
    calls.order.push_back("clear");
  };
  deps.offGui = offGui.bind();
  return deps;
}

TEST(DauSectionModelTest, OnlyTheNewestLoadsAnswerIsAppliedWhicheverEndsFirst) {
  DauCalls calls;
  HeldOffGui offGui;
  DauSectionModel model(dauDeps(calls, offGui), insightApp());
  model.load(30);
  model.load(7);
  ASSERT_EQ(offGui.pending(), 2u);
  offGui.finish(1);  // the newest ends first
  ASSERT_TRUE(model.data());
  EXPECT_EQ(model.data()->propertyId, "for 7");
  EXPECT_FALSE(model.isLoading());
  offGui.finish(0);
  EXPECT_EQ(model.data()->propertyId, "for 7") << "the older answer is dropped";

  model.load(90);
  model.load(60);
  offGui.finish(0);  // the older ends first: nothing changes, still loading
  EXPECT_EQ(model.data()->propertyId, "for 7");
  EXPECT_TRUE(model.isLoading());
  offGui.finish(0);
  EXPECT_EQ(model.data()->propertyId, "for 60");
  EXPECT_FALSE(model.isLoading());

  // A refresh drops the cache before it fetches; a range the service refuses becomes 30.
  calls.order.clear();
  model.refresh(0);
  model.load(400);
  offGui.finishAll();
  EXPECT_EQ(calls.order, (std::vector<std::string>{"clear", "fetch", "fetch"}));
  EXPECT_EQ(calls.days.back(), 30);
  EXPECT_EQ(calls.days[calls.days.size() - 2], 30);
}

class DauSectionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offscreenApplication();
    char pattern[] = "/tmp/tw-dau-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    defaults_ = std::make_unique<UserDefaults>(folder_ / "defaults.json");
  }
  void TearDown() override {
    view_.reset();
    std::filesystem::remove_all(folder_);
  }

  DauSectionView& show(const DauResponse& answer, bool finish = true) {
    calls_.answer = answer;
    view_.reset();
    view_ = std::make_unique<DauSectionView>(std::make_shared<DauSectionModel>(dauDeps(calls_, offGui_), insightApp()),
                                             InsightCardEnv{nullptr, {}, defaults_.get()});
    view_->resize(720, 460);
    view_->show();
    if (finish) offGui_.finishAll();
    QApplication::processEvents();
    return *view_;
  }
  template <class Widget = QWidget>
  Widget* find(const char* name) const {
    return view_->findChild<Widget*>(QString::fromLatin1(name));
  }
  QString noticeDetail() const {
    auto* detail = view_->findChild<QLabel*>(QStringLiteral("inline-notice-detail"));
    return detail ? detail->text() : QString();
  }

  std::filesystem::path folder_;
  std::unique_ptr<UserDefaults> defaults_;
  DauCalls calls_;
  HeldOffGui offGui_;
  std::unique_ptr<DauSectionView> view_;
};

TEST_F(DauSectionViewTest, TheFiguresShowTodayTheChangeTheSplitAndTheRange) {
  show(dauAnswer({usersOn("20260301", 1200, 700, 500), usersOn("20260302", 1500, 900, 600)}), false);
  EXPECT_TRUE(find("analytics-skeleton")->isVisible());
  EXPECT_GE(find("analytics-dau-body")->minimumHeight(), 200);
  saveLoading(view_.get(), "analytics-skeleton", "insight-dau-loading");
  offGui_.finishAll();
  EXPECT_EQ(calls_.days, std::vector<std::int64_t>{30}) << "the default range";
  EXPECT_EQ(find<QLabel>("analytics-dau-today")->text(), QLocale().toString(1500));
  EXPECT_EQ(find<QLabel>("analytics-dau-change")->text(), QStringLiteral("+25.0% vs yesterday"));
  EXPECT_TRUE(find("analytics-dau-legend")) << "both platforms report: stacked and a legend";
  const auto blocks = view_->findChildren<StatBlock*>(QStringLiteral("stat-block"));
  ASSERT_EQ(blocks.size(), 2);
  EXPECT_EQ(blocks[1]->valueLabel()->text(), QStringLiteral("1350.0"));
  EXPECT_EQ(find<QLabel>("analytics-dau-property")->text(), QStringLiteral("GA4 prop for 30"));
  auto* chart = find<DayChart>("analytics-dau-chart");
  ASSERT_TRUE(chart);
  chart->setHovered(gaDayLabel("20260302"));
  ASSERT_TRUE(chart->bubble());
  saveSettled(view_.get(), "insight-dau-filled");

  // Picking a range stores it for every app, reloads, and the old figures stay meanwhile.
  auto* range = find<SegmentedPicker>("analytics-dau-range");
  ASSERT_TRUE(range);
  view_->setDays(7);
  QApplication::processEvents();
  EXPECT_EQ(AnalyticsChartSettings::dauRange(*defaults_), 7);
  EXPECT_TRUE(find<QLabel>("analytics-dau-refreshing")->isVisible());
  EXPECT_FALSE(find<IconButton>("analytics-dau-refresh")->isEnabled());
  EXPECT_EQ(view_->findChildren<StatBlock*>(QStringLiteral("stat-block"))[0]->findChild<QLabel*>()->text(), QStringLiteral("7d total"));
  saveSettled(view_.get(), "insight-dau-stale");
  offGui_.finishAll();
  EXPECT_EQ(calls_.days.back(), 7);
  EXPECT_FALSE(find<QLabel>("analytics-dau-refreshing")->isVisible());

  find<IconButton>("analytics-dau-refresh")->click();
  offGui_.finishAll();
  EXPECT_EQ(calls_.clears, 1);
  EXPECT_EQ(calls_.days.back(), 7);

  // A range stored out of bounds never reaches the service.
  defaults_->set(AnalyticsChartSettings::dauRangeKey, JSONValue(9000));
  show(dauAnswer({usersOn("20260301", 5, 5)}));
  EXPECT_EQ(calls_.days.back(), 30);
  EXPECT_FALSE(find("analytics-dau-legend")) << "one platform: one series";
  EXPECT_FALSE(find("analytics-dau-change"));
}

TEST_F(DauSectionViewTest, EachStateShowsItsCardAndItsFix) {
  DauResponse firebase;
  firebase.status = DauStatus::needsFirebaseAnalytics;
  show(firebase);
  EXPECT_TRUE(noticeDetail().startsWith("This app has no linked GA4 property."));
  ASSERT_TRUE(view_->findChildren<QPushButton*>(QRegularExpression("^ask-agent-")).value(0));
  EXPECT_EQ(view_->findChildren<QPushButton*>(QRegularExpression("^ask-agent-")).value(0)->objectName(), AskAgentButton::identifier("analytics-dau", SetupTask::firebase));
  firebase.detail = "GA4 link missing for <shop>";
  show(firebase);
  EXPECT_EQ(noticeDetail(), QStringLiteral("GA4 link missing for <shop>"));

  DauResponse error;
  error.detail = "No service account configured in Settings";
  show(error);
  EXPECT_TRUE(find("analytics-not-connected"));
  EXPECT_TRUE(find(OpenCredentialsButton::identifier("analytics-dau").toLatin1().constData()));
  EXPECT_EQ(view_->findChildren<QPushButton*>(QRegularExpression("^ask-agent-")).value(0)->objectName(), AskAgentButton::identifier("analytics-dau", SetupTask::analytics));
  EXPECT_FALSE(find("analytics-error"));
  error.detail = "no service account configured";
  show(error);
  EXPECT_FALSE(find("analytics-not-connected")) << "the test is case-sensitive";
  EXPECT_EQ(find<QLabel>("analytics-error")->text(), QStringLiteral("no service account configured"));
  error.detail.reset();
  show(error);
  EXPECT_EQ(find<QLabel>("analytics-error")->text(), QStringLiteral("Unknown error"));

  show(dauAnswer({}));
  EXPECT_TRUE(noticeDetail().contains("in the last 30 days.")) << noticeDetail().toStdString();
  saveSettled(view_.get(), "insight-dau-empty");
}

}  // namespace
}  // namespace tw::testing
