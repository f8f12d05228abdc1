// The Assets tab's model over a real project folder with real PNGs and the real container:
// listing, locales, file events, seat identities, file locations and the image operations with
// their toasts, error lines and refusals.
#include <unistd.h>

#include <gtest/gtest.h>

#include "TWCore/EventBus.hpp"
#include "TWDomain/DeployChecks/ScreenshotOrderService.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWExecution/LockManager.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsTabModel.hpp"
#include "tests/Window/Screens/Assets/AssetsTestProject.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;

class AssetsTabModelTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
    project_.root = home_ / "projects" / "alpha";
    std::filesystem::create_directories(project_.root);
  }

  std::unique_ptr<AssetsTabModel> model(std::optional<Platform> platform = Platform::android,
                                        std::vector<Platform> platforms = {Platform::android, Platform::ios}) {
    return std::make_unique<AssetsTabModel>(services_, project_.app(std::move(platforms)), platform);
  }

  static void loaded(AssetsTabModel& model) {
    bool done = false;
    model.reload([&] { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
  }

  // Waits until every operation has reported and its closing reload is in.
  // Writes resize and encode images: slow under the sanitizers on a loaded machine.
  static void settled(AssetsTabModel& model) {
    ASSERT_TRUE(pumpUntil([&] { return model.busyCount() == 0 && model.listingLoaded(); }, 120000));
    loaded(model);
  }

  std::vector<ToastCenter::Toast> toastsTitled(const std::string& title) const {
    std::vector<ToastCenter::Toast> found;
    for (const auto& toast : postedToasts()) {
      if (toast.title == title) found.push_back(toast);
    }
    return found;
  }

  static std::vector<std::string> names(const std::vector<AssetFile>& files) {
    std::vector<std::string> list;
    for (const auto& file : files) list.push_back(file.filename);
    return list;
  }

  testing::AssetsTestProject project_;
};

TEST_F(AssetsTabModelTest, ThePlatformComesFromTheAppUnlessGivenAndLocalesFallBackToEnUS) {
  struct Case {
    std::optional<Platform> given;
    std::vector<Platform> platforms;
    Platform expected;
  };
  for (const auto& [given, platforms, expected] :
       std::vector<Case>{{std::nullopt, {Platform::ios}, Platform::ios},
                         {std::nullopt, {}, Platform::ios},
                         {std::nullopt, {Platform::android, Platform::ios}, Platform::android},
                         {Platform::ios, {Platform::android}, Platform::ios}}) {
    auto tab = model(given, platforms);
    EXPECT_EQ(tab->platform(), expected);
    EXPECT_EQ(tab->locales(), std::vector<std::string>{"en-US"});
    EXPECT_FALSE(tab->listingLoaded());
  }
}

TEST_F(AssetsTabModelTest, AListingSortsLocalesKeepsTheActiveOneValidAndFiltersByLocale) {
  project_.phoneScreenshots({"1.png", "2.png", "1_de-DE.png"});
  project_.publishedPhone("en-US", {"1.png"});
  project_.publishedPhone("de-DE", {"1.png", "2.png"});
  auto tab = model();
  tab->setActiveLocale("fr-FR");
  loaded(*tab);
  EXPECT_EQ(tab->locales(), (std::vector<std::string>{"de-DE", "en-US"}));
  EXPECT_EQ(tab->activeLocale(), "de-DE");
  EXPECT_EQ(names(tab->sourceFiles("phoneScreenshots")), std::vector<std::string>{"1_de-DE.png"});
  EXPECT_EQ(names(tab->publishedFiles("phoneScreenshots")), (std::vector<std::string>{"1.png", "2.png"}));
  tab->setActiveLocale("en-US");
  EXPECT_EQ(names(tab->sourceFiles("phoneScreenshots")), (std::vector<std::string>{"1.png", "2.png"}));
  EXPECT_EQ(names(tab->publishedFiles("phoneScreenshots")), std::vector<std::string>{"1.png"});
  EXPECT_TRUE(tab->publishedFiles("icon").empty());
}

TEST_F(AssetsTabModelTest, APlatformSwitchDropsTheListingInFlightAndEmptiesTheTab) {
  project_.phoneScreenshots({"1.png"});
  auto tab = model();
  bool androidDone = false;
  tab->reload([&] { androidDone = true; });
  tab->selectPlatform(Platform::ios);
  ASSERT_TRUE(pumpUntil([&] { return androidDone; }));
  EXPECT_FALSE(tab->listingLoaded());
  EXPECT_TRUE(tab->source().empty());
  loaded(*tab);
  EXPECT_TRUE(tab->listingLoaded());
  EXPECT_FALSE(tab->source().contains("phoneScreenshots"));
  EXPECT_TRUE(tab->source().contains("iphone69Screenshots") || tab->source().empty());
}

TEST_F(AssetsTabModelTest, OnlyTheNewestOfOverlappingReloadsIsApplied) {
  project_.phoneScreenshots({"1.png"});
  auto tab = model();
  int finished = 0;
  tab->reload([&] { ++finished; });
  project_.phoneScreenshots({"2.png"});
  tab->reload([&] { ++finished; });
  ASSERT_TRUE(pumpUntil([&] { return finished == 2; }));
  EXPECT_EQ(names(tab->sourceFiles("phoneScreenshots")), (std::vector<std::string>{"1.png", "2.png"}));
}

TEST_F(AssetsTabModelTest, ABurstOfAssetEventsUnderTheProjectReloadsOnce) {
  auto tab = model();
  loaded(*tab);
  tab->startWatchingFileEvents();
  const auto generation = tab->reloadGeneration();
  const std::string inside = project_.root.string() + "/store-assets/screenshots/phone/1.png";
  services_->bus->publish(TWEvent{TWEvent::File{FileEventKind::assets, std::nullopt, project_.root.string() + "-two/x.png"}});
  services_->bus->publish(TWEvent{TWEvent::File{FileEventKind::metadata, std::nullopt, inside}});
  for (int i = 0; i < 5; ++i) {
    services_->bus->publish(TWEvent{TWEvent::File{i % 2 ? FileEventKind::assets : FileEventKind::sourceAssets, "alpha", inside}});
  }
  ASSERT_TRUE(pumpUntil([&] { return tab->reloadGeneration() > generation; }));
  QTest::qWait(AssetsTabModel::reloadDelayMs * 2);
  EXPECT_EQ(tab->reloadGeneration(), generation + 1);
  tab->stopWatchingFileEvents();
}

TEST_F(AssetsTabModelTest, FileLocationsResolveSlotFoldersAndTheSingleFileIgnoresTheName) {
  auto tab = model();
  EXPECT_EQ(tab->sourceURL("phoneScreenshots", "3.png"), (project_.root / "store-assets/screenshots/phone/3.png").string());
  EXPECT_EQ(tab->sourceURL("iphone69Screenshots", "3.png"), std::nullopt);
  EXPECT_EQ(tab->publishedURL("phoneScreenshots", "3.png"),
            (project_.root / "android/fastlane/metadata/android/en-US/images/phoneScreenshots/3.png").string());
  EXPECT_EQ(tab->publishedURL("icon", "whatever.png"), tab->publishedURL("icon", "other.png"));
  EXPECT_EQ(tab->publishedURL("icon", "x.png"),
            (project_.root / "android/fastlane/metadata/android/en-US/images/icon.png").string());
}

TEST_F(AssetsTabModelTest, UploadToastsEachSavedFileAndListsRefusalsOnTheSlotLine) {
  auto tab = model();
  loaded(*tab);
  const auto good = project_.image("drop/2.png", 540, 960);
  const auto other = project_.image("drop/3.png", 540, 960);
  project_.write("drop/notes.txt", "not an image");
  tab->upload({good.string(), (project_.root / "drop/notes.txt").string(), other.string()}, "phoneScreenshots",
              std::nullopt);
  EXPECT_EQ(tab->busyCount(), 1);
  settled(*tab);
  EXPECT_EQ(toastsTitled("Uploaded").size(), 2u);
  ASSERT_TRUE(tab->slotErrors().contains("phoneScreenshots"));
  EXPECT_NE(tab->slotErrors().at("phoneScreenshots").find("notes.txt"), std::string::npos);
  EXPECT_EQ(tab->sourceFiles("phoneScreenshots").size(), 2u);

  // The next upload starts by clearing the line; a wrong size fills it again.
  const auto small = project_.image("drop/small.png", 100, 100);
  tab->upload({small.string()}, "phoneScreenshots", std::nullopt);
  EXPECT_FALSE(tab->slotErrors().contains("phoneScreenshots"));
  settled(*tab);
  ASSERT_TRUE(tab->slotErrors().contains("phoneScreenshots"));
  EXPECT_EQ(tab->slotErrors().at("phoneScreenshots").find("notes.txt"), std::string::npos);
}

TEST_F(AssetsTabModelTest, PublishReportsCopiesAndSkipsAndPullBackCountsZeroForAnEmptyFolder) {
  std::vector<std::string> seven;
  for (int i = 1; i <= 7; ++i) seven.push_back(std::to_string(i) + ".png");
  project_.phoneScreenshots(seven);
  auto tab = model();
  loaded(*tab);
  tab->publish({"phoneScreenshots"});
  settled(*tab);
  auto ok = toastsTitled("Published to en-US");
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok.front().tone, ToastTone::ok);
  EXPECT_EQ(ok.front().detail, "7 files copied");
  EXPECT_EQ(tab->publishedFiles("phoneScreenshots").size(), 7u);

  project_.image("store-assets/icons/icon.png", 100, 100);  // the icon must be 512×512
  tab->publish({"icon"});
  settled(*tab);
  const auto skips = toastsTitled("Published to en-US — with skips");
  ASSERT_EQ(skips.size(), 1u);
  EXPECT_EQ(skips.front().tone, ToastTone::warn);
  EXPECT_EQ(skips.front().detail, "0 files copied, 1 file skipped (wrong size/unreadable)");

  tab->pullToSource(std::vector<std::string>{"tenInchScreenshots"});
  settled(*tab);
  const auto pulled = toastsTitled("Pulled from en-US");
  ASSERT_EQ(pulled.size(), 1u);
  EXPECT_EQ(pulled.front().detail, "0 files copied to source");
}

TEST_F(AssetsTabModelTest, ASwapMovesTheImageWithItsSeatIdentityAndIsRefusedWhileBusy) {
  project_.phoneScreenshots({"2.png"});
  auto tab = model();
  loaded(*tab);
  EXPECT_EQ(tab->seatID("phoneScreenshots", 5), "phoneScreenshots#5");
  ASSERT_TRUE(tab->swapSeats("phoneScreenshots", 2, 5));
  EXPECT_FALSE(tab->swapSeats("phoneScreenshots", 1, 3));  // the first is still in flight
  ASSERT_TRUE(pumpUntil([&] { return tab->busyCount() == 0; }));
  EXPECT_EQ(names(tab->sourceFiles("phoneScreenshots")), std::vector<std::string>{"5.png"});
  EXPECT_EQ(tab->seatID("phoneScreenshots", 5), "phoneScreenshots#2");
  EXPECT_EQ(tab->seatID("phoneScreenshots", 2), "phoneScreenshots#5");

  // Two empty seats: nothing to animate, identities stay.
  ASSERT_TRUE(tab->swapSeats("phoneScreenshots", 3, 4));
  ASSERT_TRUE(pumpUntil([&] { return tab->busyCount() == 0; }));
  EXPECT_EQ(tab->seatID("phoneScreenshots", 3), "phoneScreenshots#3");

  // A seat the slot does not have fails in the store and is reported.
  ASSERT_TRUE(tab->swapSeats("phoneScreenshots", 5, 40));
  ASSERT_TRUE(pumpUntil([&] { return tab->busyCount() == 0; }));
  EXPECT_EQ(toastsTitled("Swap failed").size(), 1u);
}

TEST_F(AssetsTabModelTest, MirrorAsksBeforeOverwritingAndRunsAtOnceOtherwise) {
  project_.phoneScreenshots({"1.png"});
  auto tab = model();
  loaded(*tab);
  tab->mirror("phoneScreenshots", std::nullopt);
  settled(*tab);
  EXPECT_FALSE(tab->mirrorConfirm());
  ASSERT_EQ(toastsTitled("Mirrored to iOS").size(), 1u);
  EXPECT_EQ(toastsTitled("Mirrored to iOS").front().detail, "1 file written — resize + pad, no skill run");
  ASSERT_TRUE(project_.exists("store-assets/ios/screenshots/iphone-6.9/1.png"));
  const auto written = std::filesystem::last_write_time(project_.root / "store-assets/ios/screenshots/iphone-6.9/1.png");

  tab->mirror("phoneScreenshots", "1.png");
  ASSERT_TRUE(pumpUntil([&] { return tab->mirrorConfirm().has_value(); }));
  EXPECT_EQ(tab->mirrorConfirm()->overwriteCount, 1);
  EXPECT_EQ(tab->mirrorConfirm()->id(), "phoneScreenshots/1.png");
  EXPECT_EQ(tab->mirrorConfirm()->to, Platform::ios);
  EXPECT_EQ(tab->busyCount(), 0);
  tab->setMirrorConfirm(std::nullopt);  // cancelled: nothing written
  tab->confirmMirror();
  QTest::qWait(50);
  EXPECT_EQ(toastsTitled("Mirrored to iOS").size(), 1u);
  EXPECT_EQ(std::filesystem::last_write_time(project_.root / "store-assets/ios/screenshots/iphone-6.9/1.png"), written);
}

TEST_F(AssetsTabModelTest, AMirrorUnderADeployLockIsRefusedWithItsFailureTitle) {
  project_.phoneScreenshots({"1.png"});
  auto tab = model();
  loaded(*tab);
  services_->locks->acquire("alpha", "ios", "job-1", "deploy", static_cast<std::int32_t>(::getpid()));
  tab->mirror("phoneScreenshots", std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return !toastsTitled("Mirror failed").empty(); }));
  EXPECT_NE(toastsTitled("Mirror failed").front().detail->find("deploy"), std::string::npos);
  EXPECT_FALSE(project_.exists("store-assets/ios/screenshots/iphone-6.9/1.png"));
}

TEST_F(AssetsTabModelTest, DeletingTakesTheShownFilesAndAMissingOneFailsAsAWhole) {
  project_.phoneScreenshots({"1.png", "2.png", "1_de-DE.png"});
  auto tab = model();
  loaded(*tab);
  tab->deleteAllSources("phoneScreenshots");
  settled(*tab);
  EXPECT_TRUE(tab->sourceFiles("phoneScreenshots").empty());
  EXPECT_TRUE(project_.exists("store-assets/screenshots/phone/1_de-DE.png"));
  tab->deleteSource("phoneScreenshots", "9.png");
  ASSERT_TRUE(pumpUntil([&] { return !toastsTitled("Delete failed").empty(); }));
  EXPECT_EQ(tab->busyCount(), 0);
}

TEST_F(AssetsTabModelTest, OrderChecksNeedABundleIdAndAKeyAndNameTheirOutcome) {
  auto tab = std::make_unique<AssetsTabModel>(services_, [&] {
    auto app = project_.app({Platform::android});
    app.iosBundleId.reset();
    return app;
  }());
  tab->checkScreenshotOrder(false);
  EXPECT_FALSE(tab->orderChecking());

  auto ios = model(Platform::ios);
  ios->checkScreenshotOrder(false);
  ios->checkScreenshotOrder(false);  // ignored while the first runs
  EXPECT_TRUE(ios->orderChecking());
  ASSERT_TRUE(pumpUntil([&] { return !ios->orderChecking(); }));
  EXPECT_EQ(toastsTitled("No App Store Connect API key").size(), 1u);

  struct Case {
    bool fix;
    std::int64_t outOfOrder, pending, repaired;
    ToastTone tone;
    const char* title;
  };
  for (const auto& c : std::vector<Case>{{false, 0, 0, 0, ToastTone::ok, "Screenshot order matches on ASC"},
                                         {false, 1, 0, 0, ToastTone::warn, "Screenshot order differs on ASC"},
                                         {false, 0, 2, 0, ToastTone::warn, "Screenshot order differs on ASC"},
                                         {true, 0, 0, 2, ToastTone::ok, "Screenshot order repaired on ASC"},
                                         {true, 0, 0, 0, ToastTone::ok, "Screenshot order on ASC"},
                                         {true, 1, 0, 0, ToastTone::warn, "Screenshot order on ASC"}}) {
    ScreenshotOrderReport report;
    report.outOfOrder = c.outOfOrder;
    report.pending = c.pending;
    report.repaired = c.repaired;
    report.lines = {"APP_IPHONE_67 screenshots: in order", "APP_IPAD screenshots: in order"};
    const auto outcome = AssetsTabModel::orderOutcome(report, c.fix);
    EXPECT_EQ(outcome.tone, c.tone) << c.title;
    EXPECT_EQ(outcome.title, c.title);
    EXPECT_EQ(outcome.detail, "APP_IPHONE_67 in order\nAPP_IPAD in order");
  }
  EXPECT_EQ(AssetsTabModel::orderOutcome({}, false).detail, "no screenshot sets on the version");
}

}  // namespace
}  // namespace tw
