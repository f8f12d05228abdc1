// The Play Console card: the model's tabs, as-of days and bucket linking, and the card's tabs,
// states and link form by objectName.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "../../WindowFixture.hpp"
#include "InsightFixture.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Insight/DayChart.hpp"
#include "Tidewell/Window/Screens/Insights/PlayInsightsSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/PlayInsightsSectionView.hpp"

namespace tw::testing {
namespace {

using ViewTab = PlayInsightsSectionModel::ViewTab;
using LinkStatus = PlayInsightsProvisionResponse::Status;

PlayInsightsAppResponse playAnswer() {
  PlayInsightsAppResponse answer;
  answer.status = PlayInsightsStatus::ok;
  answer.appID = "shop";
  answer.asOf = "2026-03-10";
  AudienceSeries audience;
  audience.installedAudience = 1'260'000;
  audience.installsWindow = 999;
  audience.uninstallsWindow = 1000;
  audience.asOf = "2026-03-08";
  AcquisitionFunnel funnel;
  funnel.storeListingVisitorsWindow = 4000;
  funnel.storeListingAcquisitionsWindow = 800;
  funnel.installersWindow = 500;
  funnel.visitorToInstallerPct = 12.34;
  funnel.asOf = "2026-03-10";
  QualitySnapshot quality;
  quality.cumulativeAvgRating = 4.456;
  quality.ratingPointsWindow = 21;
  for (int day = 1; day <= 10; ++day) {
    char date[16];
    std::snprintf(date, sizeof date, "2026-03-%02d", day);
    audience.series.push_back({date, 20, 2, 1'250'000 + day * 1000});
    funnel.series.push_back({date, 400, 80, day});
    quality.avgRatingSeries.push_back({date, day == 5 ? 7.5 : 4.4});
  }
  answer.audience = audience;
  answer.acquisition = funnel;
  answer.quality = quality;
  return answer;
}

struct PlayCalls {
  int fetches = 0;
  std::vector<std::string> linked;
  PlayInsightsAppResponse answer = playAnswer();
  PlayInsightsProvisionResponse link;
};

PlayInsightsSectionModel::Deps playDeps(PlayCalls& calls, HeldOffGui& offGui) {
  PlayInsightsSectionModel::Deps deps;
  deps.fetch = [&calls](const std::string& appId, const std::filesystem::path&, std::int64_t days) {
    EXPECT_EQ(appId, "shop");
    EXPECT_EQ(days, 30);
    ++calls.fetches;
    return calls.answer;
  };
  deps.provision = [&calls](const std::string& uri) {
    calls.linked.push_back(uri);
    return calls.link;
  };
  deps.offGui = offGui.bind();
  return deps;
}

TEST(PlayInsightsSectionModelTest, TheTabPicksItsAsOfDayAndALinkReloadsOnlyWhenItWorks) {
  EXPECT_EQ(PlayInsightsSectionModel::tabFromRawValue("quality"), ViewTab::quality);
  EXPECT_FALSE(PlayInsightsSectionModel::tabFromRawValue("Quality"));
  PlayCalls calls;
  HeldOffGui offGui;
  PlayInsightsSectionModel model(playDeps(calls, offGui), insightApp());
  EXPECT_EQ(model.tab(), ViewTab::audience);
  EXPECT_FALSE(model.tabAsOf());
  model.appeared();
  offGui.finishAll();
  EXPECT_EQ(model.tabAsOf(), "2026-03-08");
  model.setTab(ViewTab::acquisition);
  EXPECT_EQ(model.tabAsOf(), "2026-03-10");
  model.setTab(ViewTab::quality);
  EXPECT_FALSE(model.tabAsOf()) << "a block without its day has none, whatever the answer's own";

  calls.answer = PlayInsightsAppResponse();
  calls.answer.status = PlayInsightsStatus::needsProvisioning;
  model.load();
  offGui.finishAll();
  EXPECT_FALSE(model.tabAsOf());

  model.setBucketUri(" gs://pubsite_prod_rev_1 ");
  calls.link.status = LinkStatus::needsPermission;
  model.linkBucket();
  EXPECT_TRUE(model.linking());
  offGui.finishAll();
  EXPECT_FALSE(model.linking());
  EXPECT_EQ(model.linkError(), "status: needs_permission");
  EXPECT_EQ(calls.linked, std::vector<std::string>{" gs://pubsite_prod_rev_1 "}) << "passed as typed";
  EXPECT_EQ(calls.fetches, 2) << "a failed link does not reload";

  calls.link.status = LinkStatus::ok;
  calls.answer = playAnswer();
  model.linkBucket();
  EXPECT_FALSE(model.linkError()) << "a new attempt clears the last failure";
  offGui.finishAll();
  EXPECT_EQ(calls.fetches, 3);
  EXPECT_EQ(model.data()->status, PlayInsightsStatus::ok);
}

TEST(PlayInsightsStaleNoteTest, TheProxyShowsOnlyWhileInstallsLagBehindTheStoreListing) {
  PlayInsightsAppResponse answer = playAnswer();
  EXPECT_EQ(playStaleInstallsProxy(answer), 4 + 5 + 6 + 7 + 8 + 9 + 10) << "the last seven days";
  answer.acquisition->series.resize(3);
  EXPECT_EQ(playStaleInstallsProxy(answer), 1 + 2 + 3);
  for (const auto& change : std::vector<std::function<void(PlayInsightsAppResponse&)>>{
           [](auto& a) { a.audience->asOf = a.acquisition->asOf; },
           [](auto& a) { a.audience->asOf = "2026-03-11"; },
           [](auto& a) { a.audience->asOf.reset(); },
           [](auto& a) { a.acquisition->asOf.reset(); },
           [](auto& a) { a.acquisition.reset(); },
           [](auto& a) { a.acquisition->series.clear(); }}) {
    PlayInsightsAppResponse changed = playAnswer();
    change(changed);
    EXPECT_FALSE(playStaleInstallsProxy(changed));
  }
}

class PlayInsightsViewTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }
  void show(const PlayInsightsAppResponse& answer, bool finish = true) {
    calls_.answer = answer;
    view_.reset();
    model_ = std::make_shared<PlayInsightsSectionModel>(playDeps(calls_, offGui_), insightApp());
    view_ = std::make_unique<PlayInsightsSectionView>(model_, InsightCardEnv{});
    view_->resize(760, 420);
    view_->show();
    if (finish) offGui_.finishAll();
    QApplication::processEvents();
  }
  template <class Widget = QWidget>
  Widget* find(const char* name) const {
    return view_->findChild<Widget*>(QString::fromLatin1(name));
  }
  QString headline() const { return find<QLabel>("insights-headline-primary")->text(); }

  PlayCalls calls_;
  HeldOffGui offGui_;
  std::shared_ptr<PlayInsightsSectionModel> model_;
  std::unique_ptr<PlayInsightsSectionView> view_;
};

TEST_F(PlayInsightsViewTest, EachTabShowsItsFiguresFromTheOneAnswer) {
  show(playAnswer(), false);
  EXPECT_GE(find("analytics-play-insights-body")->minimumHeight(), 120);
  saveLoading(view_.get(), "analytics-skeleton", "insight-play-loading");
  offGui_.finishAll();
  EXPECT_EQ(headline(), QStringLiteral("1.3M"));
  EXPECT_TRUE(find("analytics-play-stale-installs"));
  EXPECT_TRUE(find<QLabel>("analytics-play-stale-proxy")->text().startsWith("49 store-listing installers"));
  EXPECT_TRUE(find("analytics-play-insights-as-of"));
  saveSettled(view_.get(), "insight-play-filled");

  model_->setTab(ViewTab::acquisition);
  EXPECT_EQ(headline(), QStringLiteral("12.3%"));
  EXPECT_TRUE(find("analytics-play-funnel-installers"));
  saveSettled(view_.get(), "insight-play-acquisition");
  model_->setTab(ViewTab::quality);
  EXPECT_EQ(headline(), QStringLiteral("4.46"));
  auto* chart = find<DayChart>("analytics-play-quality-chart");
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->yTicks().back(), 5) << "ratings sit on a fixed 0...5 axis";
  EXPECT_FALSE(find("analytics-play-insights-as-of")) << "the ratings block carries no day";
  EXPECT_EQ(calls_.fetches, 1) << "tabs never fetch";

  PlayInsightsAppResponse sparse = playAnswer();
  sparse.acquisition->visitorToInstallerPct.reset();
  sparse.acquisition->storeListingVisitorsWindow = 0;
  sparse.acquisition->storeListingAcquisitionsWindow = 0;
  sparse.acquisition->installersWindow = 0;
  sparse.quality.reset();
  show(sparse);
  model_->setTab(ViewTab::acquisition);
  EXPECT_EQ(headline(), QStringLiteral("—"));
  model_->setTab(ViewTab::quality);
  EXPECT_FALSE(find("insights-headline")) << "a missing block shows nothing";
}

TEST_F(PlayInsightsViewTest, TheLinkFormLinksTheTypedBucketAndEachStatusShowsItsCard) {
  PlayInsightsAppResponse unlinked;
  unlinked.status = PlayInsightsStatus::needsProvisioning;
  show(unlinked);
  auto* link = find<QPushButton>("analytics-link-bucket");
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->isEnabled());
  EXPECT_EQ(link->toolTip(), QStringLiteral("Paste the gs:// URI first"));
  QTest::keyClick(find<QLineEdit>("analytics-bucket-uri"), Qt::Key_Return);
  EXPECT_TRUE(calls_.linked.empty()) << "Return with an empty field does nothing";
  EXPECT_TRUE(view_->findChildren<QPushButton*>(QRegularExpression("^ask-agent-analytics-play-reports")).size() == 1);
  QTest::keyClicks(find<QLineEdit>("analytics-bucket-uri"), "gs://pubsite_prod_rev_42");
  link = find<QPushButton>("analytics-link-bucket");
  EXPECT_TRUE(link->isEnabled());
  calls_.link.status = LinkStatus::badUri;
  calls_.link.detail = "not a <bucket>";
  link->click();
  EXPECT_EQ(find<QPushButton>("analytics-link-bucket")->text(), QStringLiteral("Linking…"));
  offGui_.finishAll();
  QApplication::processEvents();
  EXPECT_EQ(find<QLabel>("analytics-link-error")->text(), QStringLiteral("not a <bucket>"));
  EXPECT_EQ(find<QLineEdit>("analytics-bucket-uri")->text(), QStringLiteral("gs://pubsite_prod_rev_42")) << "the typed URI stays";
  saveSettled(view_.get(), "insight-play-empty");

  PlayInsightsAppResponse failed;
  failed.status = PlayInsightsStatus::badUri;
  show(failed);
  EXPECT_EQ(find<QLabel>("inline-notice-detail")->text(), QStringLiteral("Saved URI doesn't match gs://pubsite_prod_rev_<id>."));
  failed.status = PlayInsightsStatus::needsPermission;
  show(failed);
  EXPECT_TRUE(find("needs-bucket-grant"));
  failed.status = PlayInsightsStatus::error;
  show(failed);
  EXPECT_EQ(find<QLabel>("analytics-error")->text(), QStringLiteral("Unknown error"));
  failed.status = PlayInsightsStatus::noData;
  show(failed);
  EXPECT_EQ(find<QLabel>("inline-notice-title")->text(), QStringLiteral("No Play data yet"));
}

}  // namespace
}  // namespace tw::testing
