// The Store tab inside the detail screen over the real container: the tab's slot shows it, the
// platform selector switches its panel, and a Sync from App Store Connect request opens the sheet
// over the detail screen and closes its request with it.
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "TWCore/AppEvent.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppDetailScreen.hpp"
#include "Tidewell/Window/Screens/StoreSetup/ManualStepSheet.hpp"
#include "Tidewell/Window/Screens/StoreState/AscReconcileSheet.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateTab.hpp"
#include "tests/Window/Screens/StoreState/StoreStateFixture.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

class StoreStateInDetailTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const fs::path apps = home_ / "apps";
    writeFile(apps / "tide" / "pubspec.yaml", "name: tide\nversion: 1.0.0+1\n");
    fs::create_directories(apps / "tide" / "android");
    fs::create_directories(apps / "tide" / "ios");
    writeFile(root_ / "config.json", "{\"portfolioRoots\": [{\"path\": \"" + apps.string() + "\"}]}");
    open();
    ASSERT_TRUE(pumpUntil([&] { return services_->scan() && services_->scan()->apps.size() == 1; }));
    navigation_->setRoute(NavigationModel::Route::app("tide"));
    ASSERT_TRUE(pumpUntil([&] { return find<AppDetailScreen>("detail-screen") != nullptr; }));
  }

  bool visible(const char* name) const {
    auto* widget = find(name);
    return widget && widget->isVisible();
  }
};

TEST_F(StoreStateInDetailTest, TheStoreTabFollowsThePlatformAndTheSyncSheetOpensOverTheScreen) {
  auto* screen = find<AppDetailScreen>("detail-screen");
  screen->model().selectTab(DetailTab::storeState);
  ASSERT_TRUE(pumpUntil([&] { return visible("store-state-tab"); }));
  // The scan found no applicationId: the Play panel says where it looked.
  ASSERT_TRUE(pumpUntil([&] {
    auto* notice = find<InlineNotice>("store-state-no-identifier");
    return notice && notice->isVisible();
  }));
  EXPECT_TRUE(visible("store-state-play-panel"));
  saveScreenshot(window_.get(), "store-state-in-detail");

  screen->model().selectPlatform(Platform::ios);
  ASSERT_TRUE(pumpUntil([&] { return visible("store-state-asc-panel"); }));
  EXPECT_EQ(find<InlineNotice>("store-state-no-identifier")->titleLabel()->text(),
            "bundle ID not found in ios/Runner.xcodeproj/project.pbxproj");
  EXPECT_FALSE(find<QPushButton>("store-state-sync-asc")->isEnabled());

  navigation_->requestSyncAsc("tide");
  AscReconcileSheet* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (sheet = find<AscReconcileSheet>("sync-asc-sheet")) && sheet->isVisible(); }));
  EXPECT_FALSE(sheet->findChild<QPushButton*>("sync-asc-run")->isEnabled());
  sheet->findChild<QPushButton*>("sheet-done")->click();
  EXPECT_TRUE(pumpUntil([&] { return !screen->model().sheet().has_value(); }));
}

TEST_F(StoreStateInDetailTest, AStoreStateEventReloadsThatStoreOfTheOpenTab) {
  StoreStateFixture fx;
  fx.app_.id = "tide";
  StoreStateTab tab(WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), notices_.get()},
                    fx.app_, Platform::ios, fx.make(Platform::ios));
  fx.ascCache_ = StoreStateFixture::iosState(fx.now_);
  services_->bus->publish(TWEvent::StoreStateUpdated{"tide", "ios"});
  services_->bus->publish(TWEvent::StoreStateUpdated{"reef", "android"});
  ASSERT_TRUE(pumpUntil([&] { return tab.model().iosState().has_value(); }));
  EXPECT_EQ(tab.model().iosState()->appId, "123");
  EXPECT_TRUE(fx.playReads_.empty());
}

// The iOS bundle "com.tide.app" and a Play key: the manual Play step checks as done at once.
class StoreStateManualStepTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const fs::path apps = home_ / "apps";
    writeFile(apps / "tide" / "pubspec.yaml", "name: tide\nversion: 1.0.0+1\n");
    fs::create_directories(apps / "tide" / "android");
    writeFile(apps / "tide" / "ios" / "Runner.xcodeproj" / "project.pbxproj",
              "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.tide.app;\n};\n");
    writeFile(home_ / "play" / "key.json", "{}");
    writeFile(root_ / "config.json", "{\"portfolioRoots\": [{\"path\": \"" + apps.string() +
                                         "\"}], \"serviceAccountJsonGlob\": \"" + (home_ / "play").string() +
                                         "/*.json\"}");
    open();
    ASSERT_TRUE(pumpUntil([&] { return services_->scan() && services_->scan()->apps.size() == 1; }));
    navigation_->setRoute(NavigationModel::Route::app("tide"));
    ASSERT_TRUE(pumpUntil([&] { return find<AppDetailScreen>("detail-screen") != nullptr; }));
  }
};

TEST_F(StoreStateManualStepTest, FinishingAManualStepReloadsBothStoresOfTheOpenTab) {
  auto* screen = find<AppDetailScreen>("detail-screen");
  screen->model().selectPlatform(Platform::ios);
  screen->model().selectTab(DetailTab::storeState);
  StoreStateTab* tab = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    tab = find<StoreStateTab>("store-state-tab");
    return tab && tab->isVisible() && tab->model().iosState().has_value();
  }));
  EXPECT_NE(tab->model().iosState()->appId, std::optional<std::string>("6450001234")) << "nothing cached yet";

  // App Store Connect's state arrives in the cache while the person works through the step.
  IosStoreState cached;
  cached.appId = "6450001234";
  writeFile(services_->ascClient->sidecarPath("com.tide.app"), cached.encodedSidecar());
  screen->model().openSheet(AppDetailModel::Sheet::manualStep, "playApiAccess");
  ManualStepSheet* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (sheet = find<ManualStepSheet>("manual-step")) != nullptr; }));
  sheet->findChild<QPushButton*>("manual-step-check")->click();
  ASSERT_TRUE(pumpUntil([&] {
    return sheet->result() && tab->model().iosState() && tab->model().iosState()->appId == "6450001234";
  }));
  EXPECT_EQ(sheet->result()->kind, ManualStepCheck::Kind::done);
}

}  // namespace
}  // namespace tw::testing
