#include <gtest/gtest.h>

#include <algorithm>

#include "tests/Window/Screens/StoreSetup/ShipFakes.hpp"

namespace tw::testing {
namespace {

using Stage = IosShipAudit::Stage;
using Status = IosShipAudit::Status;

struct ShipToIosModelFixture : ::testing::Test, ShipFakes {
  std::shared_ptr<ShipToIosModel> model;

  std::shared_ptr<ShipToIosModel>& made() {
    model = ShipToIosModel::make(backend(), app());
    settle();
    return model;
  }
  long headers() const {
    return std::count(model->runLog().begin(), model->runLog().end(), std::string("▸ pipeline started — Weather Now"));
  }
};

TEST_F(ShipToIosModelFixture, ARunPausesWhereThePersonIsNeededAndAContinuedRunKeepsTheLog) {
  statuses = {{Stage::wiring, Status::autoRun}, {Stage::metadata, Status::needsUser}};
  made();
  EXPECT_TRUE(model->readiness());
  EXPECT_FALSE(model->auditing());
  model->runPipeline();
  EXPECT_TRUE(model->running());
  EXPECT_TRUE(runs->isRunning("weather"));
  model->runPipeline();  // a second start while running does nothing
  settle();
  EXPECT_EQ(executed, std::vector<Stage>{Stage::wiring});
  EXPECT_EQ(model->pausedOn(), Stage::metadata);
  EXPECT_FALSE(model->running());
  EXPECT_FALSE(model->currentStage());
  EXPECT_FALSE(runs->isRunning("weather"));
  EXPECT_EQ(model->runLog().front(), "▸ pipeline started — Weather Now");
  ASSERT_EQ(toasts.size(), 1u);  // the your-turn notice
  EXPECT_EQ(std::get<0>(toasts[0]), ToastTone::info);

  statuses.clear();
  model->runPipeline();
  EXPECT_FALSE(model->pausedOn());
  settle();
  EXPECT_EQ(headers(), 1);
  EXPECT_EQ(std::get<1>(toasts.back()), "Shipped to iOS — Weather Now");
}

TEST_F(ShipToIosModelFixture, AnotherRunOfTheSameAppIsRefusedWithAWarning) {
  made();
  ASSERT_TRUE(runs->tryBegin("weather"));
  model->runPipeline();
  EXPECT_FALSE(model->running());
  EXPECT_TRUE(background.empty());
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0], (ShipToast{ToastTone::warn, "Ship to iOS already running", ShipIosRunGuard::busyMessage()}));
}

TEST_F(ShipToIosModelFixture, TheLogKeepsItsNewest400Lines) {
  statuses = {{Stage::wiring, Status::autoRun}};
  onExecute = [](Stage, const auto& log, const auto&) {
    for (int line = 1; line <= 450; ++line) log("line " + std::to_string(line));
  };
  made()->runPipeline();
  settle();
  EXPECT_EQ(model->runLog().size(), 400u);
  EXPECT_EQ(headers(), 0);
  EXPECT_EQ(model->runLog().back(), "✅ pipeline complete — the build is on its way to App Store Connect");
}

TEST_F(ShipToIosModelFixture, AnArmedUploadIsSpentByTheRunItWasArmedFor) {
  // Armed, but the run stops earlier: the arm does not carry over to a later "Continue".
  statuses = {{Stage::signing, Status::needsUser}, {Stage::deploy, Status::autoRun}};
  made();
  model->setDeployArmed(true);
  model->runPipeline();
  settle();
  EXPECT_EQ(model->pausedOn(), Stage::signing);
  EXPECT_FALSE(model->deployArmed());

  statuses.erase(Stage::signing);
  model->runPipeline();
  settle();
  EXPECT_EQ(model->pausedOn(), Stage::deploy);  // waits for the upload to be armed
  EXPECT_TRUE(std::find(executed.begin(), executed.end(), Stage::deploy) == executed.end());

  model->setDeployArmed(true);
  model->runPipeline();
  settle();
  EXPECT_EQ(executed.back(), Stage::deploy);
  EXPECT_FALSE(model->deployArmed());
}

TEST_F(ShipToIosModelFixture, OnlyRunsThatMayReachTheAppRecordForgetAMissingOne) {
  statuses = {{Stage::assets, Status::autoRun}, {Stage::ascApp, Status::autoRun}};
  made();
  model->runStage(Stage::assets);
  EXPECT_EQ(model->currentStage(), Stage::assets);
  settle();
  EXPECT_EQ(forgets, 0);
  // A one-stage run that completes while the whole is not done has no success toast.
  EXPECT_TRUE(toasts.empty());
  model->runStage(Stage::ascApp);
  settle();
  model->runPipeline();
  settle();
  EXPECT_EQ(forgets, 2);
}

TEST_F(ShipToIosModelFixture, ChangingTheLaneGivesTheNextAuditAFreshRunner) {
  made();
  model->refreshAudit();
  settle();
  EXPECT_EQ(madeForLanes, std::vector<std::string>{"ios_testflight"});
  model->setLane("ios_app_store");
  model->refreshAudit();
  settle();
  EXPECT_EQ(madeForLanes, (std::vector<std::string>{"ios_testflight", "ios_app_store"}));
}

TEST_F(ShipToIosModelFixture, LeavingDuringTheUploadLetsTheJobRunAndAbortStopsIt) {
  statuses = {{Stage::deploy, Status::autoRun}};
  onExecute = [](Stage stage, const auto&, const auto& onDeployStarted) {
    if (stage == Stage::deploy) onDeployStarted("job-7");
  };
  made();
  model->setDeployArmed(true);
  model->runPipeline();
  runBackground();
  ASSERT_TRUE(drainMainUntil([&] { return model->currentStage() == Stage::deploy && model->deployJobID(); }));
  ASSERT_TRUE(model->running());
  model->stopOnLeave();
  EXPECT_TRUE(cancelledJobs.empty());
  EXPECT_EQ(toasts.back(), (ShipToast{ToastTone::info, "Ship to iOS — upload continues (Weather Now)",
                                      "The store upload keeps running in the Queue (job job-7); the pipeline itself "
                                      "stopped when you left the app."}));
  model->abort();
  EXPECT_EQ(cancelledJobs, std::vector<std::string>{"job-7"});
  settle();

  // Anywhere else, leaving stops the run with a warning.
  statuses = {{Stage::wiring, Status::autoRun}};
  model->runPipeline();
  model->stopOnLeave();
  EXPECT_EQ(std::get<0>(toasts.back()), ToastTone::warn);
  EXPECT_EQ(std::get<1>(toasts.back()), "Ship to iOS stopped — Weather Now");
  settle();
  EXPECT_TRUE(executed.back() == Stage::deploy);  // the stopped run executed nothing
  EXPECT_FALSE(runs->isRunning("weather"));
}

TEST_F(ShipToIosModelFixture, ADiscardedModelStillFreesTheApp) {
  made()->runPipeline();
  model.reset();
  settle();
  EXPECT_FALSE(runs->isRunning("weather"));
}

TEST_F(ShipToIosModelFixture, CopyingTheBundleIdPrefersTheAuditThenTheAppfile) {
  bundleId.reset();
  model = ShipToIosModel::make(backend(), app());
  model->copyBundleId();  // nothing audited, no Appfile: nothing happens
  settle();
  EXPECT_TRUE(copied.empty());
  EXPECT_TRUE(toasts.empty());
  appfileID = "com.example.fromappfile";
  model->copyBundleId();
  settle();
  bundleId = "com.example.weather";
  model->refreshAudit();
  settle();
  model->copyBundleId();
  EXPECT_EQ(copied, (std::vector<std::string>{"com.example.fromappfile", "com.example.weather"}));
  EXPECT_EQ(toasts.back(), (ShipToast{ToastTone::ok, "Copied", "com.example.weather"}));
}

}  // namespace
}  // namespace tw::testing
