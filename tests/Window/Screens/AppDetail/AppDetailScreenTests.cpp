// The detail screen in the window, driven by object name: the missing app, the two kinds of app,
// the header's densities, the deferred tab switch and the skeleton before the first scan.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <QDialog>

#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppDetailHeader.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppDetailScreen.hpp"
#include "Tidewell/Window/Screens/AppDetail/ConsoleLinks.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewInboxModal.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using Kind = NavigationModel::Route::Kind;

class AppDetailScreenTest : public WindowTest {
 protected:
  void writePortfolio() {
    const fs::path apps = home_ / "apps";
    writeFile(apps / "both_stores" / "pubspec.yaml", "name: both_stores\nversion: 1.4.0+12\n");
    fs::create_directories(apps / "both_stores" / "android");
    fs::create_directories(apps / "both_stores" / "ios");
    writeFile(apps / "droid" / "pubspec.yaml", "name: droid\nversion: 2.0.0+1\n");
    fs::create_directories(apps / "droid" / "android");
    writeFile(root_ / "config.json", "{\"portfolioRoots\": [{\"path\": \"" + apps.string() + "\"}]}");
  }
  void openScanned() {
    writePortfolio();
    open();
    ASSERT_TRUE(pumpUntil([&] { return services_->scan() && services_->scan()->apps.size() == 2; }));
  }
  void show(const std::string& appId) {
    navigation_->setRoute(NavigationModel::Route::app(appId));
    ASSERT_TRUE(pumpUntil([&] { return find<AppDetailScreen>("detail-screen") != nullptr; }));
    QTest::qWait(30);
  }
  bool visible(const char* name) const {
    auto* widget = find(name);
    return widget && widget->isVisible();
  }
  AppSummary app(const std::string& id) const {
    const auto scan = services_->scan();
    for (const auto& candidate : scan->apps) {
      if (candidate.id == id) return candidate;
    }
    return {};
  }
};

TEST_F(AppDetailScreenTest, UnknownAppSaysSoAndLeadsBackToThePortfolio) {
  openScanned();
  show("no_such_app");
  EXPECT_TRUE(visible("detail-not-found"));
  EXPECT_EQ(find<QLabel>("detail-not-found-title")->text(), "App not found");
  EXPECT_EQ(find<QLabel>("detail-not-found-description")->text(),
            "'no_such_app' is not in the current portfolio scan.");
  EXPECT_EQ(window_->windowTitle(), "no_such_app");
  saveScreenshot(window_.get(), "detail-unknown-app");
  QTest::mouseClick(find<QPushButton>("detail-back-to-portfolio"), Qt::LeftButton);
  EXPECT_TRUE(pumpUntil([&] { return navigation_->route() == NavigationModel::Route::of(Kind::portfolio); }));
}

TEST_F(AppDetailScreenTest, AppOnBothStoresOffersEveryTabAndBothConsoles) {
  openScanned();
  show("both_stores");
  ASSERT_TRUE(visible("detail-loaded"));
  EXPECT_EQ(window_->windowTitle(), "both_stores");
  for (const char* name : {"detail-tab-overview", "detail-tab-run", "detail-tab-metadata", "detail-tab-assets",
                           "detail-tab-questionnaires", "detail-tab-store-state", "detail-tab-deploy", "detail-tab-git",
                           "detail-tab-files"}) {
    EXPECT_TRUE(visible(name)) << name;
  }
  EXPECT_EQ(find<QPushButton>("detail-tab-store-state")->text(), "Store State");
  EXPECT_TRUE(find<QPushButton>("detail-tab-overview")->isChecked());
  EXPECT_TRUE(visible("header-play-console"));
  EXPECT_TRUE(visible("header-app-store-connect"));
  EXPECT_EQ(find("header-app-store-connect")->toolTip(),
            "Open App Store Connect (deep link unavailable — sync iOS state to enable)");
  EXPECT_TRUE(find<QToolButton>("platform-ios")->isEnabled());
  EXPECT_EQ(find<QLabel>("platform-hint")->text(), "available: android + ios");
  EXPECT_TRUE(pumpUntil([&] { return visible("overview-glance-play") && visible("overview-glance-app-store"); }));
  saveScreenshot(window_.get(), "detail-both-stores");

  // The pill moves at the click; the old content stays, dimmed and inert, until the commit.
  QTest::mouseClick(find<QPushButton>("detail-tab-git"), Qt::LeftButton);
  EXPECT_TRUE(find<QPushButton>("detail-tab-git")->isChecked());
  EXPECT_FALSE(find<QPushButton>("detail-tab-overview")->isChecked());
  EXPECT_TRUE(find("detail-content")->property("switching").toBool());
  EXPECT_TRUE(find("detail-content")->testAttribute(Qt::WA_TransparentForMouseEvents));
  saveScreenshot(window_.get(), "detail-switching");
  ASSERT_TRUE(pumpUntil([&] { return visible("detail-slot-git"); }));
  EXPECT_FALSE(find("detail-content")->property("switching").toBool());
  EXPECT_EQ(services_->detailMemory("both_stores"), (AppServices::DetailMemory{"Git", "android"}));
  saveScreenshot(window_.get(), "detail-git-tab");

  // An overview action opens its sheet over the screen; closing it ends the request.
  QTest::mouseClick(find<QPushButton>("detail-tab-overview"), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return visible("overview-wire-ios-signing"); }));
  QTest::mouseClick(find<QPushButton>("overview-wire-ios-signing"), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return find("wire-ios") && find("wire-ios")->isVisible(); }));
  EXPECT_FALSE(visible("detail-sheet-slot"));
  auto* close = find("wire-ios")->findChild<QPushButton*>(QStringLiteral("sheet-done"));
  ASSERT_TRUE(pumpUntil([&] { return close->isEnabled(); }));
  close->click();
  ASSERT_TRUE(pumpUntil([&] { return find("wire-ios") == nullptr; }));

  // Leaving and coming back reopens the tab last used.
  navigation_->setRoute(NavigationModel::Route::of(Kind::queue));
  ASSERT_TRUE(pumpUntil([&] { return find<AppDetailScreen>("detail-screen") == nullptr; }));
  services_->rememberDetail("both_stores", {"Files", "ios"});
  show("both_stores");
  EXPECT_TRUE(find<QPushButton>("detail-tab-files")->isChecked());
  EXPECT_TRUE(pumpUntil([&] { return visible("detail-slot-files"); }));
  EXPECT_TRUE(find<QToolButton>("platform-ios")->isChecked());
}

TEST_F(AppDetailScreenTest, ASheetWithAScreenOpensOverTheDetailAndClosesItsRequest) {
  openScanned();
  show("droid");
  auto* screen = find<AppDetailScreen>("detail-screen");
  screen->model().openSheet(AppDetailModel::Sheet::reviewInbox, "android");
  ReviewInboxModal* inbox = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (inbox = find<ReviewInboxModal>("review-inbox-sheet")) && inbox->isVisible(); }));
  EXPECT_FALSE(visible("detail-sheet-slot"));
  EXPECT_EQ(window_->findChildren<QWidget*>("review-inbox-sheet").size(), 1) << "one sheet per request";
  inbox->requestClose();
  EXPECT_TRUE(pumpUntil([&] { return !screen->model().sheet().has_value(); }));
  EXPECT_TRUE(pumpUntil([&] { return find("review-inbox-sheet") == nullptr; }));

  // "Delete App…" in the header opens the portfolio's delete sheet; Cancel closes the request.
  screen->model().openSheet(AppDetailModel::Sheet::deleteApp);
  QDialog* deleteSheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (deleteSheet = find<QDialog>("delete-app-sheet")) && deleteSheet->isVisible(); }));
  deleteSheet->reject();
  EXPECT_TRUE(pumpUntil([&] { return !screen->model().sheet().has_value(); }));

  // The in-app review prompt: its answers go to the skill through the shared footer.
  screen->model().openSheet(AppDetailModel::Sheet::reviewPrompt);
  QDialog* prompt = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (prompt = find<QDialog>("review-prompt-sheet")) && prompt->isVisible(); }));
  EXPECT_EQ(prompt->findChild<QWidget*>("review-prompt-footer-slot"), nullptr);
  ASSERT_NE(prompt->findChild<QPushButton*>("skill-form-run"), nullptr);
  saveScreenshot(prompt, "reviews-prompt-sheet");
  prompt->findChild<QPushButton*>("sheet-cancel")->click();
  EXPECT_TRUE(pumpUntil([&] { return !screen->model().sheet().has_value(); }));
  EXPECT_TRUE(pumpUntil([&] { return find("review-prompt-sheet") == nullptr; }));
}

TEST_F(AppDetailScreenTest, AndroidOnlyAppHasNoAppStoreConsoleAndNoIosSegmentToChoose) {
  openScanned();
  show("droid");
  ASSERT_TRUE(visible("detail-loaded"));
  EXPECT_TRUE(visible("header-play-console"));
  EXPECT_EQ(find("header-app-store-connect"), nullptr);
  EXPECT_FALSE(find<QToolButton>("platform-ios")->isEnabled());
  EXPECT_EQ(find("platform-ios")->toolTip(), "No ios/ folder in this project — Overview → Ship to iOS… adds it");
  EXPECT_TRUE(pumpUntil([&] { return visible("overview-glance-app-store"); }));
  EXPECT_EQ(find("overview-glance-app-store")->findChild<QLabel*>("glance-value")->text(), "Not started");
  saveScreenshot(window_.get(), "detail-android-only");

  // Only this app's requests are taken.
  navigation_->setPendingDetail(NavigationModel::DetailRequest{90, "both_stores", CommandPalette::DetailTabTarget::git, {}, {}});
  QTest::qWait(20);
  EXPECT_TRUE(navigation_->pendingDetail());
  navigation_->setPendingDetail(NavigationModel::DetailRequest{91, "droid", CommandPalette::DetailTabTarget::deploy, {}, {}});
  EXPECT_FALSE(navigation_->pendingDetail());
  EXPECT_TRUE(pumpUntil([&] { return visible("detail-slot-deploy"); }));
}

TEST_F(AppDetailScreenTest, HeaderShedsLabelsStepByStepAsTheWidthShrinks) {
  openScanned();
  AppDetailHeader::Actions none;
  auto* header = new AppDetailHeader(
      WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), notices_.get()},
      app("both_stores"), StoreTargets::both, std::string("1234567890"), none);
  header->setAttribute(Qt::WA_DontShowOnScreen);
  header->show();
  std::map<AppDetailHeader::Density, int> firstWidth;
  bool sawOneRow = false;
  for (int width = 1500; width >= 240; width -= 10) {
    header->resize(width, header->heightForWidth(width));
    QTest::qWait(1);
    if (!header->commandsBelow()) sawOneRow = true;
    firstWidth.emplace(header->density(), width);
    if (firstWidth.size() == 1 || header->density() == AppDetailHeader::Density::full) continue;
    EXPECT_TRUE(header->commandsBelow()) << width;  // labels go only once the row has moved below
  }
  EXPECT_TRUE(sawOneRow);
  ASSERT_EQ(firstWidth.size(), 4u);
  const char* names[] = {"full", "short-consoles", "icon-consoles", "icon-only"};
  for (const auto& [density, width] : firstWidth) {
    header->resize(width, header->heightForWidth(width));
    QTest::qWait(1);
    saveScreenshot(header, std::string("detail-header-") + names[static_cast<int>(density)]);
  }
  EXPECT_EQ(header->findChild<QToolButton*>("header-app-store-connect")->toolTip(), "Open this app in App Store Connect");
  EXPECT_EQ(AppDetailHeader::chooseDensity(100, {300, 250, 200, 150}), AppDetailHeader::Density::iconOnly);
  EXPECT_EQ(AppDetailHeader::chooseDensity(260, {300, 250, 200, 150}), AppDetailHeader::Density::shortConsoles);
  delete header;
}

TEST(ConsoleLinksTest, AddressesTakeOnlySafeIdsFromCachedData) {
  EXPECT_EQ(ConsoleLinks::playConsole(std::string("com.shop_app.v2")),
            "https://play.google.com/console/u/0/developers/-/app-list?search=com.shop_app.v2");
  EXPECT_EQ(ConsoleLinks::playConsole(std::string("a&b=c")),
            "https://play.google.com/console/u/0/developers/-/app-list?search=a%26b%3Dc");
  EXPECT_EQ(ConsoleLinks::playConsole(std::nullopt), "https://play.google.com/console");
  EXPECT_EQ(ConsoleLinks::appStoreConnect(std::string("1234")),
            "https://appstoreconnect.apple.com/apps/1234/distribution/ios/version/deliverable");
  for (const auto& bad : {std::optional<std::string>{}, std::optional<std::string>("12/../x"), std::optional<std::string>("")}) {
    EXPECT_EQ(ConsoleLinks::appStoreConnect(bad), "https://appstoreconnect.apple.com/apps");
  }
  EXPECT_TRUE(ConsoleLinks::isFirebaseProjectId("shop-app-42"));
  for (const char* bad : {"shop", "Shop-app", "shop-app-", "9shop-app", "shop_app_x", "shop-app/../x"}) {
    EXPECT_FALSE(ConsoleLinks::isFirebaseProjectId(bad)) << bad;
  }
}

TEST_F(AppDetailScreenTest, SkeletonStandsInUntilTheFirstScan) {
  writePortfolio();
  open(false);
  navigation_->setRoute(NavigationModel::Route::app("both_stores"));
  ASSERT_TRUE(pumpUntil([&] { return visible("detail-skeleton"); }));
  EXPECT_EQ(find("detail-skeleton-header")->accessibleName(), "Scanning portfolio");
  EXPECT_LT(find("detail-skeleton-header")->y(), 20);  // pinned to the top
  EXPECT_TRUE(pumpUntil([&] { return find<SkeletonCanvas>("detail-skeleton-page")->isShown(); }));
  saveScreenshot(window_.get(), "detail-skeleton");
  queue_->post([services = services_] { services->boot(); });
  EXPECT_TRUE(pumpUntil([&] { return visible("detail-loaded"); }));
}

}  // namespace
}  // namespace tw::testing
