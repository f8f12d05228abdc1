// The detail screen's model over a real container and scan: deferred switching, the remembered
// selection, the navigation requests and the store access, without any widget.
#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/AppDetail/AppDetailModel.hpp"
#include "tests/Window/ManualScheduler.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Target = CommandPalette::DetailTabTarget;

class AppDetailModelTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const fs::path apps = home_ / "apps";
    writeFile(apps / "both_stores" / "pubspec.yaml", "name: both_stores\nversion: 1.0.0+3\n");
    fs::create_directories(apps / "both_stores" / "android");
    fs::create_directories(apps / "both_stores" / "ios");
    writeFile(apps / "droid" / "pubspec.yaml", "name: droid\nversion: 2.0.0+1\n");
    fs::create_directories(apps / "droid" / "android");
    writeFile(root_ / "config.json", "{\"portfolioRoots\": [{\"path\": \"" + apps.string() + "\"}]}");
    open();
    ASSERT_TRUE(pumpUntil([&] { return services_->scan() && services_->scan()->apps.size() == 2; }));
  }

  std::unique_ptr<AppDetailModel> make(const std::string& appId) {
    auto model = std::make_unique<AppDetailModel>(
        AppDetailModel::Deps{services_, navigation_, clock_.scheduler(), [this] { return reduceMotion_; }}, appId);
    model->appeared();
    return model;
  }

  ManualScheduler clock_;
  bool reduceMotion_ = false;
};

TEST_F(AppDetailModelTest, TabSwitchesCommitLateAndOnlyForTheLastChoice) {
  auto model = make("both_stores");
  model->selectTab(DetailTab::overview);  // the shown tab: nothing
  EXPECT_EQ(clock_.pending(), 0u);

  model->selectTab(DetailTab::git);
  EXPECT_EQ(model->displayedTab(), DetailTab::git);
  EXPECT_EQ(model->tab(), DetailTab::overview);
  EXPECT_TRUE(model->switching());
  model->selectTab(DetailTab::overview);  // back to the committed tab cancels the switch
  EXPECT_FALSE(model->switching());
  clock_.advance(200ms);
  EXPECT_EQ(model->tab(), DetailTab::overview);
  EXPECT_FALSE(model->hasTabModel(DetailTab::git));

  model->selectTab(DetailTab::metadata);
  clock_.advance(50ms);
  model->selectTab(DetailTab::deploy);
  clock_.advance(119ms);
  EXPECT_EQ(model->tab(), DetailTab::overview);
  clock_.advance(1ms);
  EXPECT_EQ(model->tab(), DetailTab::deploy);
  EXPECT_FALSE(model->pendingTab());
  EXPECT_TRUE(model->hasTabModel(DetailTab::deploy));
  EXPECT_FALSE(model->hasTabModel(DetailTab::metadata));

  reduceMotion_ = true;
  model->selectPlatform(Platform::ios);
  EXPECT_EQ(model->displayedPlatform(), Platform::ios);
  clock_.advance(20ms);
  EXPECT_EQ(model->platform(), Platform::ios);
  EXPECT_FALSE(model->switching());

  // A commit that falls due after the screen is gone does nothing.
  model->selectTab(DetailTab::files);
  model.reset();
  clock_.advance(200ms);
}

TEST_F(AppDetailModelTest, RemembersTheSelectionPerAppWithinTheTargetsAndBehindRequests) {
  {
    auto model = make("both_stores");
    EXPECT_EQ(model->platform(), Platform::android);  // no fastlane anywhere: the first listed
    model->selectTab(DetailTab::git);
    model->selectPlatform(Platform::ios);
    clock_.advance(200ms);
  }
  EXPECT_EQ(services_->detailMemory("both_stores"), (AppServices::DetailMemory{"Git", "ios"}));
  {
    auto model = make("both_stores");
    EXPECT_EQ(model->tab(), DetailTab::git);
    EXPECT_EQ(model->platform(), Platform::ios);
    EXPECT_TRUE(model->hasTabModel(DetailTab::git));
  }
  services_->setStoreTargets({{"both_stores", StoreTargets::androidOnly}});
  navigation_->setPendingDetail(NavigationModel::DetailRequest{7, "both_stores", Target::files, {}, {}});
  {
    auto model = make("both_stores");  // the request decides the tab, the targets refuse iOS
    EXPECT_EQ(model->tab(), DetailTab::files);
    EXPECT_EQ(model->platform(), Platform::android);
    EXPECT_FALSE(navigation_->pendingDetail());
  }
  EXPECT_FALSE(services_->detailMemory("droid"));
  EXPECT_FALSE(services_->detailMemory("gone"));
  auto unknown = make("gone");
  unknown->selectTab(DetailTab::git);
  clock_.advance(200ms);
  EXPECT_FALSE(services_->detailMemory("gone"));  // nothing is remembered for an app not in the scan
}

TEST_F(AppDetailModelTest, DetailRequestsOpenTabPlatformAndLaneOnlyForTheirApp) {
  auto droid = make("droid");
  navigation_->setPendingDetail(NavigationModel::DetailRequest{1, "both_stores", Target::deploy, "ios_testflight", {}});
  EXPECT_TRUE(navigation_->pendingDetail());  // another app's request waits
  EXPECT_EQ(droid->tab(), DetailTab::overview);

  auto both = make("both_stores");  // consumed as the screen shows
  EXPECT_FALSE(navigation_->pendingDetail());
  EXPECT_EQ(both->tab(), DetailTab::deploy);
  EXPECT_EQ(both->platform(), Platform::ios);
  EXPECT_EQ(both->pickedLane(), "ios_testflight");

  // No iOS in the project: the platform stays, the lane still reaches the deploy tab.
  navigation_->setPendingDetail(NavigationModel::DetailRequest{2, "droid", Target::deploy, "ios_beta", Platform::ios});
  EXPECT_EQ(droid->tab(), DetailTab::deploy);
  EXPECT_EQ(droid->platform(), Platform::android);
  EXPECT_EQ(droid->pickedLane(), "ios_beta");

  // A lane for a tab other than Deploy reaches only a deploy model that already exists.
  navigation_->setPendingDetail(NavigationModel::DetailRequest{3, "both_stores", Target::metadata, "android_beta", {}});
  EXPECT_EQ(both->tab(), DetailTab::metadata);
  EXPECT_EQ(both->platform(), Platform::android);
  EXPECT_EQ(both->pickedLane(), "android_beta");
  droid.reset();
  both.reset();
  auto fresh = make("both_stores");
  navigation_->setPendingDetail(NavigationModel::DetailRequest{4, "both_stores", Target::run, "android_beta", {}});
  EXPECT_EQ(fresh->tab(), DetailTab::run);
  EXPECT_FALSE(fresh->pickedLane());
}

TEST_F(AppDetailModelTest, TabCycleWrapsAndDefersLikeAClick) {
  auto model = make("both_stores");
  struct Case {
    DetailTab from;
    int delta;
    DetailTab to;
  };
  for (const Case& c : {Case{DetailTab::overview, -1, DetailTab::files}, Case{DetailTab::files, 1, DetailTab::overview},
                        Case{DetailTab::overview, 10, DetailTab::run}, Case{DetailTab::git, -9, DetailTab::git}}) {
    model->selectTab(c.from);
    clock_.advance(200ms);
    navigation_->setPendingTabCycle(navigation_->makeTabCycle(c.delta));
    EXPECT_FALSE(navigation_->pendingTabCycle());
    EXPECT_EQ(model->displayedTab(), c.to) << rawValue(c.from) << " " << c.delta;
    clock_.advance(200ms);
    EXPECT_EQ(model->tab(), c.to);
  }
}

TEST_F(AppDetailModelTest, ShipAndSyncRequestsOpenTheirSheetUnlessOneRuns) {
  auto model = make("both_stores");
  navigation_->setPendingShipIos(NavigationModel::ShipIosRequest{10, "droid"});
  EXPECT_FALSE(model->sheet());
  navigation_->setPendingShipIos(NavigationModel::ShipIosRequest{11, "both_stores"});
  ASSERT_TRUE(model->sheet());
  EXPECT_EQ(model->sheet()->kind, AppDetailModel::Sheet::shipToIos);
  const auto first = model->sheet()->id;
  model->setSheetRunning(true);
  navigation_->setPendingShipIos(NavigationModel::ShipIosRequest{12, "both_stores"});
  EXPECT_FALSE(navigation_->pendingShipIos());
  EXPECT_EQ(model->sheet()->id, first);  // the running pipeline is left alone

  model->closeSheet();
  navigation_->setPendingSyncAsc(NavigationModel::ShipIosRequest{13, "both_stores"});
  ASSERT_TRUE(model->sheet());
  EXPECT_EQ(model->sheet()->kind, AppDetailModel::Sheet::ascReconcile);

  // The registration goes on in the browser: its sheet closes now, the manual step 0.4 s later.
  model->openSheet(AppDetailModel::Sheet::registerAsc);
  model->registrationContinuesInBrowser();
  EXPECT_FALSE(model->sheet());
  clock_.advance(399ms);
  EXPECT_FALSE(model->sheet());
  clock_.advance(1ms);
  ASSERT_TRUE(model->sheet());
  EXPECT_EQ(model->sheet()->kind, AppDetailModel::Sheet::manualStep);
  EXPECT_EQ(model->sheet()->detail, "ascCreateApp");

  model->openReviewInbox();
  EXPECT_EQ(model->sheet()->detail, "android");
  const auto inbox = model->sheet()->id;
  model->openReviewInbox();
  EXPECT_NE(model->sheet()->id, inbox);  // each opening is a new request
}

TEST_F(AppDetailModelTest, TargetsAndOverviewTabRequestsKeepThePlatformAllowed) {
  auto model = make("both_stores");
  model->openTab(DetailTab::deploy, Platform::ios);
  clock_.advance(200ms);
  EXPECT_EQ(model->tab(), DetailTab::deploy);
  EXPECT_EQ(model->platform(), Platform::ios);

  services_->setStoreTargets({{"both_stores", StoreTargets::androidOnly}});
  model->servicesChanged(AppServices::Property::storeTargets);
  EXPECT_EQ(model->displayedPlatform(), Platform::android);  // through the deferred switch
  EXPECT_EQ(model->platform(), Platform::ios);
  clock_.advance(200ms);
  EXPECT_EQ(model->platform(), Platform::android);

  model->openTab(DetailTab::metadata, Platform::ios);  // refused platform, the tab still changes
  clock_.advance(200ms);
  EXPECT_EQ(model->tab(), DetailTab::metadata);
  EXPECT_EQ(model->platform(), Platform::android);
}

TEST_F(AppDetailModelTest, StoreAccessKeyAndKeyFiles) {
  auto model = make("droid");
  const auto key = model->storeAccessKey();
  EXPECT_EQ(key, model->storeAccessKey());
  model->manualStepDone();
  EXPECT_EQ(model->storeAccessKey().generation, key.generation + 1);
  EXPECT_FALSE(make("gone")->storeAccessKey().pkg);

  EXPECT_EQ(AppDetailModel::storeSetupAccess(std::nullopt, PlayAppPresence::missing, true),
            (StoreSetupAccess{false, false, PlayAppPresence::missing, true}));
  writeFile(home_ / "keys" / "play.json", "{}");
  writeFile(home_ / "asc" / "key.json", "{}");
  TWConfig config;
  config.serviceAccountJsonGlob = (home_ / "keys" / "*.json").string();
  config.apple.ascApiKeyJsonGlob = (home_ / "nowhere" / "*.json").string();
  EXPECT_EQ(AppDetailModel::storeSetupAccess(config, PlayAppPresence::unknown, false),
            (StoreSetupAccess{true, false, PlayAppPresence::unknown, false}));
  config.serviceAccountJsonGlob = (home_ / "nowhere" / "*.json").string();
  config.apple.ascApiKeyJsonGlob = (home_ / "asc" / "*.json").string();
  EXPECT_EQ(AppDetailModel::storeSetupAccess(config, PlayAppPresence::present, false),
            (StoreSetupAccess{false, true, PlayAppPresence::present, false}));
}

}  // namespace
}  // namespace tw::testing
