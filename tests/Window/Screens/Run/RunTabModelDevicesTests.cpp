// The Run tab model's device list: fetches through a fake flutter, hot-plug events, provisional
// devices and their expiry, newly connected devices and the automatic selection.
#include <gtest/gtest.h>

#include "TWExecution/RunStateStore.hpp"
#include "tests/Window/Screens/Run/RunTabFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using Category = FlutterDevice::Category;

class RunTabModelDevicesTest : public testing::RunTabTest {};

RunDeviceHint hint(const std::string& id, RunDeviceHint::Platform platform = RunDeviceHint::Platform::android) {
  return RunDeviceHint{id, id, platform, false};
}

TEST_F(RunTabModelDevicesTest, TheAppsPlatformsDecideWhichDeviceIsPickedFirst) {
  struct Case {
    std::vector<Platform> platforms;
    std::string picked;
  };
  const std::vector<FlutterDevice> listed{device("macos", Category::macos), device("iphone", Category::ios),
                                          device("pixel", Category::android)};
  for (const auto& [platforms, picked] : std::vector<Case>{{{Platform::android, Platform::ios}, "pixel"},
                                                           {{Platform::ios}, "iphone"},
                                                           {{}, "macos"}}) {
    auto tab = model(platforms);
    tab->applyFetchedDevices(listed, 1);
    EXPECT_EQ(tab->selectedDeviceID(), picked);
    EXPECT_EQ(tab->justConnectedID(), std::nullopt) << "the first fetch reports nothing as newly connected";
  }
}

TEST_F(RunTabModelDevicesTest, ADeviceFirstSeenInALaterFetchMovesToTheFrontAndIsSelectedUnlessARunIsLive) {
  auto tab = model();
  tab->applyFetchedDevices({device("macos", Category::macos), device("pixel", Category::android)}, 1);
  tab->applyFetchedDevices({device("macos", Category::macos), device("pixel", Category::android),
                            device("tablet", Category::android)},
                           2);
  EXPECT_EQ(ids(tab->devices()), (std::vector<std::string>{"tablet", "macos", "pixel"}));
  EXPECT_EQ(tab->justConnectedID(), "tablet");
  EXPECT_EQ(tab->selectedDeviceID(), "tablet");

  tab->attach(runningJob(), RunMode::debug);
  ASSERT_TRUE(tab->isLive());
  tab->applyFetchedDevices({device("macos", Category::macos), device("pixel", Category::android),
                            device("tablet", Category::android), device("phone", Category::android)},
                           3);
  EXPECT_EQ(tab->justConnectedID(), "phone");
  EXPECT_EQ(tab->selectedDeviceID(), "tablet") << "a live run keeps its device";
  tab->applyDeviceChange({hint("usb")}, {"tablet"});
  EXPECT_EQ(tab->selectedDeviceID(), "tablet") << "even when that device has gone";
  EXPECT_EQ(tab->devices().front().id, "usb");
}

TEST_F(RunTabModelDevicesTest, AHotPluggedDeviceFlutterDoesNotListStaysOneGenerationThenGoes) {
  auto tab = model();
  tab->applyFetchedDevices({device("macos", Category::macos)}, 1);
  tab->applyDeviceChange({hint("emulator-5554"), hint("R5CT")}, {});
  EXPECT_EQ(ids(tab->devices()), (std::vector<std::string>{"R5CT", "emulator-5554", "macos"}));
  EXPECT_EQ(tab->selectedDeviceID(), "R5CT") << "the last hint is the newest";
  EXPECT_EQ(tab->provisionalGeneration().at("R5CT"), 0) << "the fetches started so far";

  tab->applyFetchedDevices({device("macos", Category::macos), device("emulator-5554", Category::android)}, 1);
  EXPECT_EQ(ids(tab->devices()), (std::vector<std::string>{"R5CT", "macos", "emulator-5554"}));
  EXPECT_FALSE(tab->provisionalGeneration().contains("emulator-5554")) << "confirmed by flutter";
  tab->applyFetchedDevices({device("macos", Category::macos), device("emulator-5554", Category::android)}, 2);
  EXPECT_EQ(ids(tab->devices()), (std::vector<std::string>{"macos", "emulator-5554"}));
  EXPECT_TRUE(tab->provisionalGeneration().empty());
  EXPECT_EQ(tab->selectedDeviceID(), "emulator-5554") << "the gone selection falls to the preferred device";

  tab->applyDeviceChange({}, {"emulator-5554"});
  EXPECT_EQ(tab->selectedDeviceID(), "macos");
  tab->applyFetchedDevices({}, 4);
  EXPECT_TRUE(tab->devices().empty());
  EXPECT_EQ(tab->selectedDeviceID(), "macos") << "an empty list leaves the selection";
}

TEST_F(RunTabModelDevicesTest, AppearanceRestoresTheLastRunAndFetchesThroughFlutter) {
  services_->flutterRunner->state().recordStart("notes", "job-1", "linux", RunMode::profile);
  devicesJSON("[" + deviceJSON("emulator-5554", "android-arm64", true) + "," + deviceJSON("linux", "linux-x64") + "]");
  auto tab = model();
  tab->onAppear();
  ASSERT_TRUE(pumpUntil([&] { return tab->devicesFetchedOnce() && !tab->devicesLoading(); }));
  EXPECT_TRUE(tab->restored());
  EXPECT_EQ(tab->pickedMode(), RunMode::profile);
  EXPECT_EQ(tab->lastRunDeviceID(), "linux");
  EXPECT_EQ(ids(tab->devices()), (std::vector<std::string>{"emulator-5554", "linux"}));
  EXPECT_EQ(tab->selectedDeviceID(), "linux") << "the last run's device wins over the preferred one";
  EXPECT_EQ(tab->devicesWarning(), std::nullopt);
  EXPECT_EQ(tab->fetchGeneration(), 1);

  // Shown again within 30 s: no new fetch, unless a device came or went in between.
  tab->onAppear();
  ASSERT_TRUE(pumpUntil([&] { return !tab->devicesLoading(); }));
  QTest::qWait(50);
  EXPECT_EQ(tab->fetchGeneration(), 1);
  tab->applyDeviceChange({}, {"gone"});
  tab->onAppear();
  ASSERT_TRUE(pumpUntil([&] { return tab->fetchGeneration() == 2 && !tab->devicesLoading(); }));
}

TEST_F(RunTabModelDevicesTest, RefreshesDuringAFetchCollapseIntoOneMoreAndAFailedFetchWarns) {
  devicesJSON("this is not json");
  auto tab = model();
  tab->refreshDevices();
  ASSERT_TRUE(tab->devicesLoading());
  tab->refreshDevices();
  tab->refreshDevices();
  tab->refreshDevices();
  ASSERT_TRUE(pumpUntil([&] { return !tab->devicesLoading(); }));
  EXPECT_EQ(tab->fetchGeneration(), 2);
  EXPECT_TRUE(tab->devicesFetchedOnce());
  ASSERT_TRUE(tab->devicesWarning());
  EXPECT_TRUE(tab->devices().empty());
}

TEST_F(RunTabModelDevicesTest, UnconfirmedHotPluggedDevicesKeepTheLoopFetchingUntilTheyExpire) {
  devicesJSON("[" + deviceJSON("linux", "linux-x64") + "]");
  auto tab = model();
  tab->applyDeviceChange({hint("R5CT")}, {});
  tab->refreshDevices();
  ASSERT_TRUE(pumpUntil([&] { return !tab->devicesLoading(); }));
  EXPECT_EQ(tab->fetchGeneration(), 2) << "kept by the first fetch, dropped by the second";
  EXPECT_EQ(ids(tab->devices()), (std::vector<std::string>{"linux"}));
  EXPECT_TRUE(tab->provisionalGeneration().empty());
}

TEST_F(RunTabModelDevicesTest, AdoptingIgnoresAJobThatIsNotTheAppsLiveRun) {
  auto tab = model();
  tab->adoptRun(std::string("not-a-live-run"));
  tab->adoptRun(std::nullopt);
  QTest::qWait(50);
  EXPECT_EQ(tab->activeJobID(), std::nullopt);
}

}  // namespace
}  // namespace tw
