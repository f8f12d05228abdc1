// The Run tab model's console stream and slow frames, fed through real jobs of the job engine,
// with the 40 ms flushes run by the test; and the App Check token scan over a fake adb.
#include <gtest/gtest.h>

#include "TWExecution/FlutterRunner.hpp"
#include "tests/Window/Screens/Run/RunTabFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using Status = RunTabModel::Status;
using namespace std::chrono_literals;

class RunTabModelStreamTest : public testing::RunTabTest {
 protected:
  void SetUp() override {
    RunTabTest::SetUp();
    tab_ = std::make_unique<RunTabModel>(services_, app(), manualScheduler());
    job_ = runningJob();
    tab_->attach(job_, RunMode::profile);
    // Followed from here on: nothing appended later depends on the engine's replay window.
    ASSERT_TRUE(pumpUntil([&] { return services_->jobs->subscriberCount(job_) > 0; }));
  }

  void append(JobEvent event) { services_->jobs->append(job_, std::move(event)); }
  static SlowFrame frame(std::int64_t number, double build, double raster, Instant at) {
    return SlowFrame{number, build, raster, build + raster, 16.7, SlowFrame::Phase::ui, at};
  }

  std::unique_ptr<RunTabModel> tab_;
  std::string job_;
};

TEST_F(RunTabModelStreamTest, LinesWaitForTheFlushAndADoneEventBringsThemAtOnce) {
  int changes = 0;
  QObject::connect(tab_.get(), &RunTabModel::changed, [&] { ++changes; });
  append(JobEvent::log(JobEvent::Stream::stdOut, "one"));
  append(JobEvent::status("building"));
  ASSERT_TRUE(pumpUntil([&] { return !scheduled_.empty(); }));
  QTest::qWait(20);
  EXPECT_TRUE(tab_->lines().empty()) << "nothing shows before the flush";
  runScheduled();
  ASSERT_EQ(tab_->lines().size(), 2u);
  EXPECT_EQ(tab_->lines()[1].text, "• building");
  EXPECT_EQ(tab_->appLogs().size(), 1u) << "only the app's time-stamped lines";

  append(JobEvent::log(JobEvent::Stream::stdErr, "two"));
  append(JobEvent::done(1));
  ASSERT_TRUE(pumpUntil([&] { return tab_->streamDone(); }));
  ASSERT_EQ(tab_->lines().size(), 4u) << "the done event flushes without waiting";
  EXPECT_EQ(tab_->lines().back().text, "✓ done — exit 1");
  EXPECT_EQ(tab_->exitCode(), 1);
  // Nothing recorded a failure of this job: the run was ended by someone else.
  ASSERT_TRUE(pumpUntil([&] { return tab_->stoppedByUser(); }));
  EXPECT_EQ(tab_->runStatus().status, Status::stopped);
  EXPECT_EQ(tab_->lastError(), std::nullopt);
}

TEST_F(RunTabModelStreamTest, AnErrorEventOrAForgottenJobEndsTheRunAsFailed) {
  append(JobEvent::error("flutter crashed"));
  ASSERT_TRUE(pumpUntil([&] { return tab_->streamDone(); }));
  EXPECT_EQ(tab_->runStatus(), (RunTabModel::RunStatus{Status::failed, std::nullopt, "flutter crashed"}));
  EXPECT_EQ(tab_->lines().back().text, "✗ error — flutter crashed");

  tab_->attach("000000000000", RunMode::debug);
  EXPECT_FALSE(tab_->streamDone());
  EXPECT_TRUE(tab_->lines().empty());
  ASSERT_TRUE(pumpUntil([&] { return tab_->streamDone(); }));
  EXPECT_EQ(tab_->streamError(), "job log is no longer available (evicted from the queue)");
  EXPECT_EQ(tab_->exitCode(), std::nullopt);
}

TEST_F(RunTabModelStreamTest, TheConsoleIsCutToTheNewest4000OnlyPast4500AndItsAppLogsLeaveWithIt) {
  for (int i = 0; i < 4500; ++i) append(JobEvent::log(JobEvent::Stream::stdOut, "line " + std::to_string(i)));
  ASSERT_TRUE(pumpUntil([&] {
    runScheduled();
    return tab_->lines().size() == 4500;
  }));
  EXPECT_EQ(tab_->appLogs().size(), 4500u);
  append(JobEvent::log(JobEvent::Stream::stdOut, "line 4500"));
  ASSERT_TRUE(pumpUntil([&] {
    runScheduled();
    return tab_->lines().back().text == "line 4500";
  }));
  EXPECT_EQ(tab_->lines().size(), 4000u);
  EXPECT_EQ(tab_->lines().front().text, "line 501");
  EXPECT_EQ(tab_->appLogs().size(), 4000u);
  EXPECT_EQ(tab_->appLogs().front().id, tab_->lines().front().id);
}

TEST(RunTabModelAppLogs, AnEarlierLineGoesBeforeLaterOnesAndAfterEqualOnes) {
  const Instant t{std::chrono::seconds(100)};
  std::vector<ConsoleLine> logs;
  for (auto [id, at] : std::vector<std::pair<int, Instant>>{{1, t}, {2, t + 2s}, {3, t + 1s}, {4, t + 1s}, {5, t}}) {
    ConsoleLine line{id, ConsoleLine::Kind::stdOut, "x", at};
    EXPECT_TRUE(RunTabModel::insertByTime(logs, line));
  }
  EXPECT_FALSE(RunTabModel::insertByTime(logs, ConsoleLine{6, ConsoleLine::Kind::status, "• x", std::nullopt}));
  std::vector<std::int64_t> order;
  for (const auto& line : logs) order.push_back(line.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{1, 5, 3, 4, 2}));
}

TEST_F(RunTabModelStreamTest, FramesArriveInOneBatchKeepTheWorstTimesAndTheSelectionGivesAWindow) {
  const Instant t = std::chrono::system_clock::now();
  append(JobEvent::frame(frame(1, 20, 3, t)));
  append(JobEvent::frame(frame(2, 5, 30, t + 1s)));
  append(JobEvent::frame(frame(3, 8, 4, t + 2s)));
  ASSERT_TRUE(pumpUntil([&] { return !scheduled_.empty(); }));
  QTest::qWait(20);
  EXPECT_FALSE(tab_->hasSlowFrames()) << "frames show at the flush";
  ASSERT_TRUE(pumpUntil([&] {
    runScheduled();
    return tab_->slowFrames().size() == 3;
  }));
  EXPECT_TRUE(tab_->hasSlowFrames());
  EXPECT_EQ(tab_->worstBuildMs(), 20);
  EXPECT_EQ(tab_->worstRasterMs(), 30);
  EXPECT_TRUE(hasLine(*tab_, "⚡ jank · frame 2 · build 5.0ms · raster 30.0ms · UI"));

  tab_->setSelectedFrameIndex(1);
  EXPECT_EQ(tab_->highlightWindow(), (ConsoleTimeWindow{t + 1s - 150ms, t + 1s + 150ms}));
  tab_->setSelectedFrameIndex(7);
  EXPECT_EQ(tab_->highlightWindow(), std::nullopt);

  // An app log within 150 ms of the newest frame tells the panel; one further away does not.
  const auto revision = tab_->frameLogsRevision();
  append(JobEvent::log(JobEvent::Stream::stdOut, "near", t + 2s + 150ms));
  ASSERT_TRUE(pumpUntil([&] {
    runScheduled();
    return hasLine(*tab_, "near");
  }));
  EXPECT_EQ(tab_->frameLogsRevision(), revision + 1);
  append(JobEvent::log(JobEvent::Stream::stdOut, "far", t + 2s + 151ms));
  ASSERT_TRUE(pumpUntil([&] {
    runScheduled();
    return hasLine(*tab_, "far");
  }));
  EXPECT_EQ(tab_->frameLogsRevision(), revision + 1);

  // A new run starts afresh, but the revision only ever grows.
  tab_->attach(runningJob(), RunMode::debug);
  EXPECT_FALSE(tab_->hasSlowFrames());
  EXPECT_TRUE(tab_->slowFrames().empty());
  EXPECT_EQ(tab_->worstBuildMs(), 0);
  EXPECT_EQ(tab_->highlightWindow(), std::nullopt);
  EXPECT_EQ(tab_->frameLogsRevision(), revision + 1);
}

TEST_F(RunTabModelStreamTest, TheFrameCapDropsTheOldestShiftsTheSelectionAndRecomputesTheWorst) {
  const Instant t = std::chrono::system_clock::now();
  append(JobEvent::frame(frame(0, 99, 1, t)));
  for (int i = 1; i < 4999; ++i) append(JobEvent::frame(frame(i, 10, 1, t + std::chrono::milliseconds(i))));
  ASSERT_TRUE(pumpUntil([&] {
    runScheduled();
    return tab_->slowFrames().size() == 4999;
  }));
  EXPECT_EQ(tab_->worstBuildMs(), 99);
  tab_->setSelectedFrameIndex(10);
  const auto window = tab_->highlightWindow();
  for (int i = 0; i < 3; ++i) append(JobEvent::frame(frame(5000 + i, 12, 1, t + 10s)));
  ASSERT_TRUE(pumpUntil([&] {
    runScheduled();
    return tab_->slowFrames().back().number == 5002;
  }));
  EXPECT_EQ(tab_->slowFrames().size(), 5000u);
  EXPECT_EQ(tab_->slowFrames().front().number, 2);
  EXPECT_EQ(tab_->selectedFrameIndex(), 8);
  EXPECT_EQ(tab_->highlightWindow(), window);
  EXPECT_EQ(tab_->worstBuildMs(), 12) << "the worst frame was dropped";

  std::vector<SlowFrame> frames(3);
  EXPECT_EQ(RunTabModel::appendCapped({SlowFrame{}}, frames, 3), 1u);
  EXPECT_EQ(RunTabModel::appendCapped({}, frames, 3), 0u);
}

class RunTabTokenScanTest : public testing::RunTabTest {};

TEST_F(RunTabTokenScanTest, AScanListsEachTokenOnceAndOnlyMobileDevicesCanBeScanned) {
  testsupport::writeScript(home_ / "Android" / "Sdk" / "platform-tools" / "adb", R"SH(
echo "Firebase App Check Debug Token: ABCDEF01-2345-6789-ABCD-EF0123456789"
echo "Firebase App Check Debug Token: ABCDEF01-2345-6789-ABCD-EF0123456789"
)SH");
  testsupport::writeText(project_ / "android" / "app" / "google-services.json",
                         R"({"project_info":{"project_id":"notes-42"}})");
  auto tab = model();
  tab->applyFetchedDevices({device("macos", FlutterDevice::Category::macos)}, 1);
  EXPECT_FALSE(tab->canScan());
  tab->startTokenScan();
  EXPECT_FALSE(tab->tokenPanelOpen());

  tab->applyDeviceChange({RunDeviceHint{"emulator-5554", "Pixel", RunDeviceHint::Platform::android, true}}, {});
  ASSERT_TRUE(tab->canScan());
  tab->startTokenScan();
  EXPECT_TRUE(tab->tokenPanelOpen());
  EXPECT_TRUE(tab->scanInFlight());
  EXPECT_FALSE(tab->canScan());
  ASSERT_TRUE(pumpUntil([&] { return tab->scanState().done; }));
  const auto state = tab->scanState();
  EXPECT_EQ(state.tokens, (std::vector<std::string>{"ABCDEF01-2345-6789-ABCD-EF0123456789"}));
  EXPECT_FALSE(state.inFlight);
  EXPECT_EQ(state.scannedDeviceName, "Pixel");
  EXPECT_FALSE(state.logLines.empty());
  ASSERT_TRUE(pumpUntil([&] { return tab->scanState().firebaseProjectId.has_value(); }));
  EXPECT_EQ(tab->scanState().firebaseProjectId, "notes-42");
}

TEST_F(RunTabTokenScanTest, ClosingThePanelStopsAScanAndAPhysicalIPhoneOnlyExplains) {
  testsupport::writeScript(home_ / "Android" / "Sdk" / "platform-tools" / "adb", "exec sleep 30\n");
  auto tab = model();
  tab->applyDeviceChange({RunDeviceHint{"R5CT", "Galaxy", RunDeviceHint::Platform::android, false}}, {});
  tab->startTokenScan();
  ASSERT_TRUE(pumpUntil([&] { return !tab->scanState().logLines.empty(); }));
  const auto jobs = services_->jobs->summaries();
  tab->closeTokenPanel();
  EXPECT_FALSE(tab->tokenPanelOpen());
  EXPECT_FALSE(tab->scanInFlight());
  ASSERT_TRUE(pumpUntil([&] {
    for (const auto& job : jobs) {
      if (job.kind == "appcheck-token" && services_->jobs->outcome(job.id)) return true;
    }
    return false;
  })) << "the scan job was cancelled";

  tab->applyDeviceChange({RunDeviceHint{"00008110", "iPhone", RunDeviceHint::Platform::ios, false}}, {});
  tab->startTokenScan();
  EXPECT_TRUE(tab->scanState().logLines.empty()) << "a new scan starts empty";
  ASSERT_TRUE(pumpUntil([&] { return tab->scanState().done; }));
  EXPECT_TRUE(tab->scanState().tokens.empty());
  EXPECT_EQ(tab->scanState().errorMessage, std::nullopt);
  EXPECT_FALSE(tab->scanState().logLines.empty());
}

}  // namespace
}  // namespace tw
