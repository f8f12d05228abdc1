// Run control of the Run tab model over a fake flutter: starting, hot input, stopping, failures,
// the last error, and a run started elsewhere.
#include <gtest/gtest.h>

#include "TWExecution/FlutterRunner.hpp"
#include "tests/Window/Screens/Run/RunTabFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using Status = RunTabModel::Status;

class RunTabModelRunTest : public testing::RunTabTest {
 protected:
  std::unique_ptr<RunTabModel> withDevice() {
    auto tab = model();
    tab->applyFetchedDevices({device("linux", FlutterDevice::Category::linux)}, 1);
    return tab;
  }

  void started(RunTabModel& tab, RunMode mode) {
    tab.start(mode);
    EXPECT_TRUE(tab.isStarting());
    EXPECT_EQ(tab.startingMode(), mode);
    ASSERT_TRUE(pumpUntil([&] { return !tab.isStarting(); }));
    ASSERT_TRUE(tab.activeJobID());
    ASSERT_TRUE(pumpUntil([&] { return hasLine(tab, "Dart VM Service"); }));
  }
};

TEST_F(RunTabModelRunTest, ADebugRunPrintsTakesHotInputAndStopsCleanly) {
  auto tab = withDevice();
  started(*tab, RunMode::debug);
  EXPECT_EQ(tab->runStatus().status, Status::running);
  EXPECT_EQ(tab->effectiveMode(), RunMode::debug);
  EXPECT_FALSE(tab->canStart());
  EXPECT_TRUE(hasLine(*tab, "args: run -d linux --no-version-check"));

  tab->hotReload();
  EXPECT_TRUE(tab->hotInputPending());
  tab->hotRestart();  // ignored while one is pending
  ASSERT_TRUE(pumpUntil([&] { return hasLine(*tab, "Reloaded 1 of 1 libraries"); }));
  ASSERT_TRUE(pumpUntil([&] { return !tab->hotInputPending(); }));
  EXPECT_FALSE(hasLine(*tab, "Restarted application"));

  tab->stop();
  tab->stop();  // one stop at a time
  EXPECT_TRUE(tab->isStopping());
  ASSERT_TRUE(pumpUntil([&] { return tab->streamDone() && !tab->isStopping(); }));
  // Stopped by the user, but flutter left with 0: that reads as a success.
  EXPECT_EQ(tab->runStatus().status, Status::succeeded);
  EXPECT_EQ(tab->exitCode(), 0);
  EXPECT_TRUE(hasLine(*tab, "✓ done — exit 0"));
  EXPECT_FALSE(hasToast("Stop failed"));
  tab->stop();  // the run has ended: nothing to stop
  EXPECT_FALSE(tab->isStopping());
}

TEST_F(RunTabModelRunTest, ACrashedRunReadsFailedAndKeepsItsLastErrorUntilDismissedOrTheNextStart) {
  testsupport::writeText(sdk_ / "crash", "3");
  auto tab = withDevice();
  tab->start(RunMode::debug);
  ASSERT_TRUE(pumpUntil([&] { return tab->showsLastError(); }));
  const auto status = tab->runStatus();
  EXPECT_EQ(status.status, Status::failed);
  EXPECT_EQ(status.exitCode, 3);
  EXPECT_EQ(status.error, std::nullopt);
  EXPECT_EQ(tab->lastError()->jobID, *tab->activeJobID());
  EXPECT_EQ(tab->lastError()->exitCode, 3);
  EXPECT_NE(std::find(tab->lastError()->tail.begin(), tab->lastError()->tail.end(), "BUILD FAILED"),
            tab->lastError()->tail.end());

  tab->dismissLastError();
  EXPECT_FALSE(tab->showsLastError());
  ASSERT_TRUE(pumpUntil([&] { return !services_->flutterRunner->state().lastError("notes"); }));
}

TEST_F(RunTabModelRunTest, AReleaseRunTakesNoHotInputAndAStartNeedsAListedDevice) {
  auto tab = model();
  tab->start(RunMode::debug);
  EXPECT_FALSE(tab->isStarting()) << "no device selected";
  tab->applyFetchedDevices({device("linux", FlutterDevice::Category::linux)}, 1);
  tab->applyDeviceChange({}, {"linux"});
  tab->setSelectedDeviceID(std::string("linux"));
  tab->start(RunMode::debug);
  EXPECT_FALSE(tab->isStarting()) << "the selected device has left the list";

  tab->applyFetchedDevices({device("linux", FlutterDevice::Category::linux)}, 2);
  started(*tab, RunMode::release);
  EXPECT_TRUE(hasLine(*tab, "--release"));
  tab->hotReload();
  tab->hotRestart();
  EXPECT_FALSE(tab->hotInputPending());
  EXPECT_FALSE(hasToast("Hot reload rejected"));
  tab->stop();
  ASSERT_TRUE(pumpUntil([&] { return tab->streamDone(); }));
}

TEST_F(RunTabModelRunTest, ARunStartedElsewhereIsNotReplacedUntilTheTabAdoptsIt) {
  auto tab = withDevice();
  const std::string agentJob =
      services_->runCoordinator->start("notes", project_.string(), "linux", RunMode::profile, 120, false);

  tab->start(RunMode::debug);
  ASSERT_TRUE(pumpUntil([&] { return !tab->isStarting(); }));
  EXPECT_TRUE(hasToast("Run failed to start"));
  EXPECT_EQ(tab->activeJobID(), std::nullopt);
  ASSERT_TRUE(services_->runCoordinator->activeRun("notes"));
  EXPECT_EQ(services_->runCoordinator->activeRun("notes")->jobID, agentJob);

  tab->adoptRun(agentJob);
  ASSERT_TRUE(pumpUntil([&] { return tab->activeJobID() == agentJob; }));
  EXPECT_EQ(tab->effectiveMode(), RunMode::profile);
  EXPECT_EQ(tab->pickedMode(), RunMode::profile);
  ASSERT_TRUE(pumpUntil([&] { return hasLine(*tab, "--profile"); }));

  // Adopted, the tab's own start replaces it.
  started(*tab, RunMode::debug);
  EXPECT_NE(*tab->activeJobID(), agentJob);
  EXPECT_FALSE(hasLine(*tab, "--profile"));
  tab->stop();
  ASSERT_TRUE(pumpUntil([&] { return tab->streamDone(); }));
}

TEST_F(RunTabModelRunTest, HotInputAndStopForARunTheRunnerNoLongerHasAreRejectedWithToasts) {
  auto tab = withDevice();
  tab->attach(runningJob(), RunMode::debug);  // the tab still follows a job the runner does not know
  tab->hotRestart();
  ASSERT_TRUE(pumpUntil([&] { return !tab->hotInputPending(); }));
  EXPECT_TRUE(hasToast("Hot restart rejected"));
  tab->stop();
  ASSERT_TRUE(pumpUntil([&] { return !tab->isStopping(); }));
  EXPECT_TRUE(hasToast("Stop failed"));
  EXPECT_TRUE(tab->stoppedByUser());
}

}  // namespace
}  // namespace tw
