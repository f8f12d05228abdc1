// The portfolio's AdMob revenue card: when it fetches again, the earners' shares, and its states
// and the two arrangements of its figures.
#include <QLabel>

#include "../../WindowFixture.hpp"
#include "InsightFixture.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Screens/Insights/AdmobPortfolioModel.hpp"
#include "Tidewell/Window/Screens/Insights/AdmobPortfolioWidgetView.hpp"

namespace tw::testing {
namespace {

AdmobPortfolioResponse portfolioAnswer(AdmobPortfolioStatus status = AdmobPortfolioStatus::ok) {
  AdmobPortfolioResponse answer(status);
  if (status != AdmobPortfolioStatus::ok) return answer;
  answer.totalToday = 40;
  answer.totalYesterday = 52.5;
  answer.total7d = 310;
  answer.total30d = 1200;
  answer.total7dVsPriorPct = 4.2;
  answer.linkedAppCount = 3;
  answer.totalAppCount = 7;
  answer.lastRefreshedAt = std::chrono::system_clock::now() - std::chrono::hours(50);
  for (int day = 1; day <= 30; ++day) {
    char date[16];
    std::snprintf(date, sizeof date, "2026-03-%02d", day);
    answer.series.push_back({date, 30.0 + (day % 5) * 4, 1000, 2.0, false});
  }
  for (const auto& [id, name, today] : std::vector<std::tuple<std::string, std::string, double>>{
           {"shop", "Shop", 30}, {"notes", "Notes <b>pro</b>", 50}, {"game", "Game", 0}}) {
    AdmobAppEarningsSummary earner;
    earner.appID = id;
    earner.appName = name;
    earner.todayEarnings = today;
    answer.topEarners.push_back(earner);
  }
  return answer;
}

struct PortfolioCalls {
  std::vector<bool> forces;
  AdmobPortfolioResponse answer = portfolioAnswer();
};

AdmobPortfolioModel::Deps portfolioDeps(PortfolioCalls& calls, HeldOffGui& offGui) {
  AdmobPortfolioModel::Deps deps;
  deps.fetch = [&calls](std::int64_t days, bool force) {
    EXPECT_EQ(days, 30);
    calls.forces.push_back(force);
    return calls.answer;
  };
  deps.offGui = offGui.bind();
  return deps;
}

TEST(AdmobPortfolioModelTest, ShowingAgainRetriesOnlyAFailureThatMayMend) {
  using S = AdmobPortfolioStatus;
  for (const auto& [status, retries] : std::vector<std::pair<S, bool>>{{S::ok, false}, {S::noAppsLinked, false},
                                                                       {S::needsReauth, true}, {S::needsApiEnabled, true},
                                                                       {S::needsAdmobAccount, true}, {S::error, true}}) {
    PortfolioCalls calls;
    calls.answer = portfolioAnswer(status);
    HeldOffGui offGui;
    AdmobPortfolioModel model(portfolioDeps(calls, offGui));
    EXPECT_FALSE(model.isRetryable());
    model.appeared();
    model.load(true);  // a fetch runs: the second is dropped
    offGui.finishAll();
    EXPECT_EQ(model.isRetryable(), retries);
    model.appeared();
    offGui.finishAll();
    EXPECT_EQ(calls.forces, (retries ? std::vector<bool>{false, false} : std::vector<bool>{false}));
  }
  EXPECT_EQ(admobEarnerShare(30, 40), 0.75);
  EXPECT_EQ(admobEarnerShare(50, 40), 1.0);
  EXPECT_EQ(admobEarnerShare(5, 0), 0.0);
  EXPECT_EQ(admobEarnerShare(-5, 40), 0.0);
}

class AdmobPortfolioViewTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }
  void show(const AdmobPortfolioResponse& answer, int width, bool finish = true) {
    calls_.answer = answer;
    view_ = std::make_unique<AdmobPortfolioWidgetView>(std::make_shared<AdmobPortfolioModel>(portfolioDeps(calls_, offGui_)),
                                                       InsightCardEnv{});
    view_->resize(width, 460);
    view_->show();
    if (finish) offGui_.finishAll();
    QApplication::processEvents();
  }
  template <class Widget = QWidget>
  Widget* find(const char* name) const {
    return view_->findChild<Widget*>(QString::fromLatin1(name));
  }

  PortfolioCalls calls_;
  HeldOffGui offGui_;
  std::unique_ptr<AdmobPortfolioWidgetView> view_;
};

TEST_F(AdmobPortfolioViewTest, TheFiguresListTodaysEarnersWithTheirShareSideBySideOrStacked) {
  show(portfolioAnswer(), 1200, false);
  auto* skeleton = find<SkeletonCanvas>("intel-admob-skeleton");
  EXPECT_EQ(skeleton->accessibleName(), QStringLiteral("Loading ad revenue"));
  EXPECT_FALSE(view_->refreshButton()->isEnabled());
  EXPECT_EQ(view_->refreshButton()->toolTip(), QStringLiteral("Refreshing ad revenue…"));
  pumpUntil([&] { return skeleton->isShown(); });
  saveScreenshot(view_.get(), "insight-admob-portfolio-loading");
  offGui_.finishAll();
  QApplication::processEvents();
  EXPECT_EQ(find<QLabel>("intel-admob-today")->text(), QStringLiteral("$40.00"));
  EXPECT_TRUE(find("intel-admob-refreshed-at"));
  EXPECT_TRUE(view_->wide());
  const auto shares = view_->findChildren<QLabel*>("intel-admob-earner-share");
  ASSERT_EQ(shares.size(), 3);
  EXPECT_EQ(shares[0]->text(), QStringLiteral("75%"));
  EXPECT_EQ(shares[1]->text(), QStringLiteral("100%")) << "more than the total is a full bar";
  EXPECT_EQ(shares[2]->text(), QStringLiteral("0%"));
  EXPECT_EQ(view_->findChildren<QLabel*>("intel-admob-earner-name")[1]->text(), QStringLiteral("Notes <b>pro</b>"));
  EXPECT_EQ(find<QLabel>("intel-admob-linked")->text(), QStringLiteral("3 of 7 apps linked"));
  saveSettled(view_.get(), "insight-admob-portfolio-stale");

  AdmobPortfolioResponse quiet = portfolioAnswer();
  quiet.topEarners.clear();
  quiet.totalToday = 0;
  quiet.lastRefreshedAt.reset();
  quiet.mediationAvailable = true;
  quiet.mediationTotal30d = 200;
  quiet.currency = "EUR";
  show(quiet, 700);
  EXPECT_FALSE(view_->wide()) << "under 1000 points the columns stack";
  EXPECT_GE(find("intel-admob-top-earners")->minimumHeight(), 160);
  EXPECT_TRUE(find("intel-admob-no-earners"));
  EXPECT_FALSE(find("intel-admob-refreshed-at"));
  EXPECT_EQ(find<QLabel>("intel-admob-split")->text(), QStringLiteral("30d split: Network €1000.00 · Mediation €200.00"));
  saveSettled(view_.get(), "insight-admob-portfolio-filled");

  view_->refreshButton()->click();
  offGui_.finishAll();
  EXPECT_EQ(calls_.forces.back(), true);
}

TEST_F(AdmobPortfolioViewTest, EachFailureSaysWhyWithItsOwnFallback) {
  AdmobPortfolioResponse none(AdmobPortfolioStatus::noAppsLinked);
  none.totalAppCount = 7;
  show(none, 900);
  auto* detail = view_->findChild<QLabel*>(QStringLiteral("inline-notice-detail"));
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->text(), QStringLiteral("Linked 0 of 7 Flutter apps to AdMob entries."));
  saveSettled(view_.get(), "insight-admob-portfolio-empty");
  AdmobPortfolioResponse account(AdmobPortfolioStatus::needsAdmobAccount);
  account.detail = "no accounts for me@example.com";
  show(account, 900);
  EXPECT_EQ(view_->findChild<QLabel*>(QStringLiteral("inline-notice-detail"))->text(), QStringLiteral("no accounts for me@example.com"));
  show(AdmobPortfolioResponse(AdmobPortfolioStatus::error), 900);
  EXPECT_EQ(find<QLabel>("analytics-error")->text(), QStringLiteral("Unknown error"));
}

}  // namespace
}  // namespace tw::testing
