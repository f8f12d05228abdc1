// The Overview tab: its glance tiles and checklist from the app's facts, the page with and
// without store credentials, the staged reveal and the "ships to" choice saved for the window.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Git/GitStatusViews.hpp"
#include "Tidewell/Window/Screens/Overview/GlanceTiles.hpp"
#include "Tidewell/Window/Screens/Overview/OverviewTab.hpp"
#include "Tidewell/Window/Screens/Overview/PlatformSelectorBar.hpp"
#include "Tidewell/Window/Screens/Overview/StoreTargetsRow.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppDetailModel.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

AppSummary sampleApp() {
  AppSummary app;
  app.id = "shop_app";
  app.name = "Shop";
  app.path = "/home/dev/apps/shop_app";
  app.platforms = {Platform::android, Platform::ios};
  app.androidApplicationId = "com.shop.app";
  app.versionName = "1.2.0";
  app.buildNumber = 43;
  app.versionPlay = 40;
  app.track = Track::beta;
  app.iosTrack = IosTrack::testflight;
  app.iosVersionName = "1.2.0";
  app.iosBuildNumber = 7;
  return app;
}

TEST(GlanceTilesTest, StoreTilesReadTheAppsFacts) {
  AppSummary app = sampleApp();
  GlanceTile play = GlanceTiles::googlePlay(app);
  EXPECT_EQ(play.value, "Beta");
  EXPECT_EQ(play.detail, "Local 1.2.0 (43) · Play code 40");
  EXPECT_EQ(play.badge, "▲3 ahead of Play");
  EXPECT_EQ(play.opens, Platform::android);
  EXPECT_EQ(GlanceTiles::appStore(app).value, "Testflight");
  EXPECT_EQ(GlanceTiles::appStore(app).detail, "Local 1.2.0 (7)");

  app.versionPlay = 43;
  app.versionName.clear();
  app.trackDetail = "production (20%)";
  play = GlanceTiles::googlePlay(app);
  EXPECT_FALSE(play.badge);
  EXPECT_EQ(play.value, "Production (20%)");
  EXPECT_EQ(play.detail, "Local — · Play code 43");
  app.trackDetail = "";
  EXPECT_EQ(GlanceTiles::googlePlay(app).value, "");

  app.platforms = {};
  play = GlanceTiles::googlePlay(app);
  EXPECT_EQ(play.value, "No Android project");
  EXPECT_EQ(play.detail, "This project has no android/ folder.");
  EXPECT_FALSE(play.opens);
  const GlanceTile store = GlanceTiles::appStore(app);
  EXPECT_EQ(store.value, "Not started");
  EXPECT_EQ(store.detail, "Ship to iOS adds the iOS app.");
  EXPECT_FALSE(store.opens);
}

TEST(GlanceTilesTest, ReadinessCountsTheChecklist) {
  EXPECT_EQ(GlanceTiles::readiness({}).value, "0 of 0 done");
  EXPECT_EQ(GlanceTiles::readiness({}).detail, "Every release step is done.");
  EXPECT_EQ(GlanceTiles::progress({}), std::make_pair(0, 1));
  std::vector<ReleaseStep> steps(5);
  for (int i = 0; i < 3; ++i) steps[static_cast<std::size_t>(i)].done = true;
  EXPECT_EQ(GlanceTiles::readiness(steps).value, "3 of 5 done");
  EXPECT_EQ(GlanceTiles::readiness(steps).detail, "2 steps left — listed below.");

  // Open steps: blocking first, each group in its order; a placeholder package leads.
  AppSummary app = sampleApp();
  app.androidApplicationId = "com.example.shop";
  const auto all = ReleaseStep::steps(app, StoreTargets::androidOnly, false, StoreSetupAccess{});
  const auto open = ReleaseStep::openSteps(all);
  ASSERT_FALSE(open.empty());
  EXPECT_EQ(open.front().kind, ReleaseSteps::Kind::androidPackage);
  EXPECT_EQ(open.front().action.kind, ReleaseStep::ActionKind::revealProject);
  EXPECT_NE(open.front().detail.find("com.example"), std::string::npos);
  for (const auto& step : all) EXPECT_NE(step.store, Platform::ios);
}

TEST(PlatformSelectorBarTest, HintAndDefaultPlatform) {
  AppSummary app = sampleApp();
  EXPECT_EQ(PlatformSelectorBar::hint(app, StoreTargets::both).first, "available: android + ios");
  EXPECT_EQ(PlatformSelectorBar::hint(app, StoreTargets::androidOnly).first, "ships to: android only");
  app.platforms = {};
  EXPECT_EQ(PlatformSelectorBar::hint(app, StoreTargets::both).first, "no native platforms");

  struct Case {
    std::vector<Platform> platforms;
    bool androidFastlane;
    bool iosFastlane;
    StoreTargets targets;
    Platform expected;
  };
  for (const Case& c : {Case{{Platform::android, Platform::ios}, false, true, StoreTargets::both, Platform::ios},
                        Case{{Platform::android, Platform::ios}, false, false, StoreTargets::both, Platform::android},
                        Case{{Platform::android}, true, false, StoreTargets::iosOnly, Platform::ios},
                        Case{{Platform::ios}, false, false, StoreTargets::androidOnly, Platform::android},
                        Case{{}, false, false, StoreTargets::both, Platform::android}}) {
    app.platforms = c.platforms;
    app.health.android.fastlane = c.androidFastlane;
    app.health.ios.fastlane = c.iosFastlane;
    EXPECT_EQ(defaultPlatform(app, c.targets), c.expected);
  }
}

class OverviewTabTest : public WindowTest {
 protected:
  WindowContext context() {
    return WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), notices_.get()};
  }
  OverviewTab* makeTab(StoreTargets targets, StoreSetupAccess access, OverviewActions actions = {}) {
    auto* tab = new OverviewTab(context(), {sampleApp(), targets, std::nullopt, access}, std::move(actions));
    tab->resize(1100, 2600);
    tab->setAttribute(Qt::WA_DontShowOnScreen);
    tab->show();
    return tab;
  }
};

TEST_F(OverviewTabTest, PageWithAndWithoutStoreCredentials) {
  open();
  std::vector<std::pair<DetailTab, std::optional<Platform>>> opened;
  std::vector<std::string> manual;
  OverviewActions actions;
  actions.openTab = [&](DetailTab tab, std::optional<Platform> platform) { opened.emplace_back(tab, platform); };
  actions.manualStep = [&](const std::string& kind) { manual.push_back(kind); };

  std::unique_ptr<OverviewTab> bare(makeTab(StoreTargets::both, StoreSetupAccess{}, actions));
  ASSERT_TRUE(pumpUntil([&] { return bare->stage() == OverviewTab::lastStage; }));
  for (const char* name : {"overview-section-glance", "overview-section-performance", "overview-section-stability",
                           "overview-section-integrations", "overview-section-release-setup",
                           "overview-section-listing", "overview-section-project"}) {
    EXPECT_NE(bare->findChild<QWidget*>(name), nullptr) << name;
  }
  ASSERT_NE(bare->findChild<QPushButton*>("overview-step-playAccess"), nullptr);
  QTest::mouseClick(bare->findChild<QPushButton*>("overview-step-playAccess"), Qt::LeftButton);
  EXPECT_EQ(manual, std::vector<std::string>{"playApiAccess"});
  QTest::mouseClick(bare->findChild<QWidget*>("overview-glance-play"), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(DetailTab::storeState, std::optional<Platform>(Platform::android)));
  // The Competitors card fills its slot over the live competitors service.
  auto* competitors = bare->findChild<QWidget*>("overview-analytics-competitors");
  ASSERT_NE(competitors, nullptr);
  EXPECT_NE(competitors->findChild<QWidget*>("competitors-card"), nullptr);
  EXPECT_TRUE(pumpUntil([&] { return competitors->findChild<QWidget*>("competitors-empty") != nullptr; }));
  saveScreenshot(bare.get(), "overview-no-credentials");

  std::unique_ptr<OverviewTab> keyed(
      makeTab(StoreTargets::iosOnly, StoreSetupAccess{true, true, PlayAppPresence::present, true}, actions));
  EXPECT_EQ(keyed->findChild<QWidget*>("overview-glance-play"), nullptr);
  EXPECT_EQ(keyed->findChild<QWidget*>("overview-play-card"), nullptr);
  EXPECT_NE(keyed->findChild<QWidget*>("overview-app-store-card"), nullptr);
  EXPECT_EQ(keyed->findChild<QPushButton*>("overview-step-ascAccess"), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return keyed->stage() == OverviewTab::lastStage; }));
  saveScreenshot(keyed.get(), "overview-credentials");
}

TEST_F(OverviewTabTest, ProjectSectionHoldsTheGitCardWhichOpensTheGitTab) {
  open();
  std::vector<DetailTab> opened;
  OverviewActions actions;
  actions.openTab = [&](DetailTab tab, std::optional<Platform>) { opened.push_back(tab); };
  std::unique_ptr<OverviewTab> tab(makeTab(StoreTargets::both, StoreSetupAccess{}, actions));
  auto* card = tab->findChild<GitStatusCard*>("overview-git-card");
  ASSERT_NE(card, nullptr);
  // The sample project is no repository: the card shows a notice once its status arrives.
  ASSERT_TRUE(pumpUntil([&] { return card->status().has_value(); }));
  EXPECT_NE(card->status()->state, GitStatus::State::ok);
  QTest::mouseClick(card->findChild<QPushButton*>("overview-git-open"), Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<DetailTab>{DetailTab::git});
}

TEST_F(OverviewTabTest, ShipsToChoiceIsSavedAndPublished) {
  open();
  StoreTargetsRow row(context(), "shop_app", StoreTargets::both);
  auto* picker = row.findChild<QComboBox*>("overview-store-targets");
  auto* hint = row.findChild<QLabel*>("overview-store-targets-hint");
  row.choose(StoreTargets::both);  // the stored value: no save
  EXPECT_FALSE(row.saving());
  row.choose(StoreTargets::androidOnly);
  EXPECT_TRUE(row.saving());
  EXPECT_FALSE(picker->isEnabled());
  EXPECT_EQ(hint->text(), "iOS rows are hidden. Choose Android + iOS to see them again (and Ship to iOS).");
  row.choose(StoreTargets::iosOnly);  // ignored while saving
  EXPECT_EQ(row.shown(), StoreTargets::androidOnly);
  ASSERT_TRUE(pumpUntil([&] { return !row.saving(); }));
  EXPECT_TRUE(picker->isEnabled());
  EXPECT_EQ(services_->storeTargets().at("shop_app"), StoreTargets::androidOnly);
  EXPECT_EQ(services_->storeTargetsStore.loadAll().at("shop_app"), StoreTargets::androidOnly);
  row.setTargets(StoreTargets::androidOnly);

  // A save that cannot be written: one error toast, and the stored choice shows again.
  const fs::path file = services_->storeTargetsStore.url();
  fs::remove(file);
  fs::create_directories(file / "blocked");
  row.choose(StoreTargets::iosOnly);
  EXPECT_EQ(hint->text(), "Android rows are hidden. Choose Android + iOS to see them again.");
  ASSERT_TRUE(pumpUntil([&] { return !row.saving(); }));
  EXPECT_EQ(row.shown(), StoreTargets::androidOnly);
  EXPECT_TRUE(picker->isEnabled());
  EXPECT_EQ(services_->storeTargets().at("shop_app"), StoreTargets::androidOnly);
  ASSERT_TRUE(pumpUntil([&] { return !toasts_->toasts().empty(); }));
  EXPECT_EQ(toasts_->toasts().back().title, "Couldn't save \"ships to\"");
}

}  // namespace
}  // namespace tw::testing
