// The AdMob revenue card: its model's loads without a display, then the card's states by
// objectName over answers of every status.
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QPushButton>

#include "../../WindowFixture.hpp"
#include "InsightFixture.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/Insight/EarningsChart.hpp"
#include "Tidewell/Window/Kit/NeedsApiEnabledView.hpp"
#include "Tidewell/Window/Kit/NeedsReauthView.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Screens/Insights/AdmobSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/AdmobSectionView.hpp"

namespace tw::testing {
namespace {

AdmobAppResponse okAnswer() {
  AdmobAppResponse answer(AdmobAppStatus::ok, "shop");
  answer.today = 12.4;
  answer.yesterday = 30.1;
  answer.weekTotal = 150;
  answer.monthTotal = 610.5;
  answer.weekVsPriorWeekPct = 12.34;
  answer.monthVsPriorMonthPct = -4.5;
  answer.ecpmToday = 2.1;
  answer.todayProvisional = true;
  for (int day = 1; day <= 30; ++day) {
    char date[16];
    std::snprintf(date, sizeof date, "2026-03-%02d", day);
    answer.series.push_back({date, 10.0 + (day % 7) * 3.5, 1000, 2.0, day == 30});
  }
  return answer;
}

struct AdmobCalls {
  std::vector<bool> forces;
  AdmobAppResponse answer = okAnswer();
};

AdmobSectionModel::Deps admobDeps(AdmobCalls& calls, HeldOffGui& offGui) {
  AdmobSectionModel::Deps deps;
  deps.fetch = [&calls](const std::string& appId, const std::filesystem::path& folder, std::int64_t days, bool force) {
    EXPECT_EQ(appId, "shop");
    EXPECT_EQ(folder, std::filesystem::path("/projects/shop"));
    EXPECT_EQ(days, 30);
    calls.forces.push_back(force);
    return calls.answer;
  };
  deps.offGui = offGui.bind();
  return deps;
}

TEST(AdmobSectionModelTest, LoadsOnceOnFirstShowingAndRefreshesWithForce) {
  AdmobCalls calls;
  HeldOffGui offGui;
  AdmobSectionModel model(admobDeps(calls, offGui), insightApp());
  int notified = 0;
  model.addObserver([&] { ++notified; });

  model.appeared();
  EXPECT_TRUE(model.isLoading());
  model.appeared();  // shown again while the first load runs
  offGui.finishAll();
  EXPECT_EQ(calls.forces, std::vector<bool>{false});
  ASSERT_TRUE(model.data());
  EXPECT_FALSE(model.isLoading());

  // An answer in hand, whatever its status, is kept: showing again fetches nothing.
  calls.answer = AdmobAppResponse(AdmobAppStatus::error, "shop");
  model.load(true);
  offGui.finishAll();
  EXPECT_EQ(model.data()->status, AdmobAppStatus::error) << "a failure replaces good figures";
  model.appeared();
  EXPECT_EQ(offGui.pending(), 0u);
  EXPECT_EQ(calls.forces, (std::vector<bool>{false, true}));

  // Of two loads that overlap, the newer one's answer stays, though the older ends last.
  model.load(true);
  model.load(true);
  calls.answer = AdmobAppResponse(AdmobAppStatus::noData, "shop");
  offGui.finish(1);
  EXPECT_FALSE(model.isLoading());
  calls.answer = okAnswer();
  offGui.finish(0);
  EXPECT_EQ(model.data()->status, AdmobAppStatus::noData);

  // An identical answer changes nothing: only the loading flag is heard of.
  calls.answer = AdmobAppResponse(AdmobAppStatus::noData, "shop");
  notified = 0;
  model.load(true);
  offGui.finishAll();
  EXPECT_EQ(notified, 2) << "loading on, loading off; the same answer is not news";
}

class AdmobSectionViewTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }

  AdmobSectionView& show(const AdmobAppResponse& answer) {
    calls_.answer = answer;
    view_ = std::make_unique<AdmobSectionView>(std::make_shared<AdmobSectionModel>(admobDeps(calls_, offGui_), insightApp()),
                                               InsightCardEnv{});
    view_->resize(720, 420);
    view_->show();
    offGui_.finishAll();
    QApplication::processEvents();
    return *view_;
  }
  template <class Widget = QWidget>
  Widget* find(const char* name) const {
    return view_->findChild<Widget*>(QString::fromLatin1(name));
  }
  QString detailText() const {
    auto* detail = view_->findChild<QLabel*>(QStringLiteral("inline-notice-detail"));
    return detail ? detail->text() : QString();
  }

  AdmobCalls calls_;
  HeldOffGui offGui_;
  std::unique_ptr<AdmobSectionView> view_;
};

TEST_F(AdmobSectionViewTest, TheSkeletonShowsUntilTheFirstAnswerThenTheFiguresStayThroughRefreshes) {
  calls_.answer = okAnswer();
  view_ = std::make_unique<AdmobSectionView>(std::make_shared<AdmobSectionModel>(admobDeps(calls_, offGui_), insightApp()),
                                             InsightCardEnv{});
  view_->resize(720, 420);
  view_->show();
  auto* skeleton = find<SkeletonCanvas>("analytics-skeleton");
  ASSERT_TRUE(skeleton);
  EXPECT_EQ(skeleton->accessibleName(), QStringLiteral("Loading AdMob revenue"));
  EXPECT_TRUE(skeleton->isVisible());
  pumpUntil([&] { return skeleton->isShown(); });
  saveScreenshot(view_.get(), "insight-admob-loading");
  offGui_.finishAll();
  QApplication::processEvents();
  EXPECT_FALSE(skeleton->isVisible());
  EXPECT_EQ(find<QLabel>("analytics-admob-today")->text(), QStringLiteral("$12.40"));
  EXPECT_TRUE(find("analytics-admob-est"));
  EXPECT_TRUE(find<EarningsChart>("earnings-chart"));
  const auto blocks = view_->findChildren<StatBlock*>(QStringLiteral("stat-block"));
  ASSERT_EQ(blocks.size(), 4);
  EXPECT_EQ(blocks[1]->changeLabel()->text(), QStringLiteral("+12.3%"));
  EXPECT_EQ(blocks[1]->changeCaption()->text(), QStringLiteral("vs prior 7d"));
  EXPECT_EQ(blocks[2]->changeLabel()->text(), QStringLiteral("-4.5%"));
  EXPECT_FALSE(blocks[0]->changeLabel());
  EXPECT_FALSE(find("analytics-admob-split"));
  saveSettled(view_.get(), "insight-admob-filled");

  auto* refresh = find<IconButton>("analytics-admob-refresh");
  ASSERT_TRUE(refresh);
  refresh->click();
  EXPECT_FALSE(refresh->isEnabled());
  EXPECT_EQ(refresh->toolTip(), QStringLiteral("Refreshing AdMob…"));
  EXPECT_TRUE(find("analytics-admob-today")) << "the kept figures stay while a refresh runs";
  EXPECT_FALSE(skeleton->isVisible());
  offGui_.finishAll();
  EXPECT_TRUE(refresh->isEnabled());
  EXPECT_EQ(refresh->toolTip(), QStringLiteral("Refetch this app's AdMob revenue"));
  EXPECT_EQ(calls_.forces, (std::vector<bool>{false, true}));
}

TEST_F(AdmobSectionViewTest, EachStatusShowsItsStateAndItsFix) {
  struct Case {
    AdmobAppStatus status;
    std::optional<std::string> detail;
    std::optional<std::string> admobAppID;
    QString expectedDetail;  // empty: no notice detail to check
    std::optional<SetupTask> ask;
  };
  const Case cases[] = {
      {AdmobAppStatus::noAdmobSetup, std::nullopt, std::nullopt,
       "AndroidManifest.xml has no com.google.android.gms.ads.APPLICATION_ID meta-data. Wire AdMob via "
       "/kel-flutter-admob first.",
       SetupTask::ads},
      {AdmobAppStatus::noAdmobSetup, "<b>flavour</b> has no ads", std::nullopt, "<b>flavour</b> has no ads", SetupTask::ads},
      {AdmobAppStatus::appNotLinked, std::nullopt, std::nullopt, " is in your manifest but not in your AdMob account.",
       SetupTask::admobRevenue},
      {AdmobAppStatus::appNotLinked, std::nullopt, "ca-app-pub-1~2",
       "ca-app-pub-1~2 is in your manifest but not in your AdMob account.", SetupTask::admobRevenue},
      {AdmobAppStatus::noData, std::nullopt, std::nullopt,
       "AdMob hasn't recorded any impressions for this app in the last 30 days.", std::nullopt},
  };
  for (const Case& c : cases) {
    AdmobAppResponse answer(c.status, "shop");
    answer.detail = c.detail;
    answer.admobAppID = c.admobAppID;
    show(answer);
    EXPECT_EQ(detailText(), c.expectedDetail);
    const auto asks = view_->findChildren<QPushButton*>(QRegularExpression("^ask-agent-"));
    ASSERT_EQ(asks.size(), c.ask ? 1 : 0) << c.expectedDetail.toStdString();
    if (c.ask) EXPECT_EQ(asks[0]->objectName(), AskAgentButton::identifier("analytics-admob", *c.ask));
    EXPECT_FALSE(find("analytics-admob-today"));
  }
  saveSettled(view_.get(), "insight-admob-empty");

  AdmobAppResponse error(AdmobAppStatus::error, "shop");
  show(error);
  EXPECT_EQ(find<QLabel>("analytics-error")->text(), QStringLiteral("Unknown error"));
  error.detail = "quota <exceeded>";
  show(error);
  EXPECT_EQ(find<QLabel>("analytics-error")->text(), QStringLiteral("quota <exceeded>"));
  EXPECT_EQ(find<QLabel>("analytics-error")->textFormat(), Qt::PlainText);

  AdmobAppResponse reauth(AdmobAppStatus::needsReauth, "shop");
  show(reauth);
  ASSERT_TRUE(find("gate-needs-reauth"));
  EXPECT_EQ(find<QLabel>("gate-reauth-title")->text(), QStringLiteral("Google sign-in needed for AdMob"));
  AdmobAppResponse api(AdmobAppStatus::needsApiEnabled, "shop");
  api.activationURL = "https://console.developers.google.com/apis/api/admob.googleapis.com/overview?project=1";
  show(api);
  EXPECT_TRUE(find("gate-needs-api-enabled"));
}

TEST_F(AdmobSectionViewTest, TheFiguresFollowTheAnswersOptionalParts) {
  AdmobAppResponse answer = okAnswer();
  answer.weekVsPriorWeekPct.reset();
  answer.todayProvisional = false;
  answer.mediationAvailable = true;
  answer.mediationMonthTotal = 0;
  answer.mediationDetail = "mediation report: 403";
  show(answer);
  const auto blocks = view_->findChildren<StatBlock*>(QStringLiteral("stat-block"));
  ASSERT_EQ(blocks.size(), 4);
  EXPECT_FALSE(blocks[1]->changeLabel());
  EXPECT_FALSE(blocks[1]->changeCaption()) << "no change, no \"vs prior 7d\"";
  EXPECT_FALSE(find("analytics-admob-est"));
  EXPECT_FALSE(find("analytics-admob-split")) << "no mediation earnings, no split";
  ASSERT_TRUE(find("analytics-admob-mediation-notice"));
  EXPECT_EQ(find("analytics-admob-mediation-notice")->toolTip(), QStringLiteral("mediation report: 403"));

  answer.mediationMonthTotal = 110;
  answer.mediationDetail.reset();
  answer.currency = "JPY";
  answer.today = 1234;
  answer.monthTotal = 1500;
  show(answer);
  ASSERT_TRUE(find<QLabel>("analytics-admob-split"));
  EXPECT_EQ(find<QLabel>("analytics-admob-split")->text(), QStringLiteral("30d split: Network ¥1390 · Mediation ¥110"));
  EXPECT_EQ(find<QLabel>("analytics-admob-today")->text(), QStringLiteral("¥1234"));
  EXPECT_FALSE(find("analytics-admob-mediation-notice"));
}

}  // namespace
}  // namespace tw::testing
