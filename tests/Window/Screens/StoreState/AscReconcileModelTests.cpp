// The Sync from App Store Connect model over fake steps: the lock refusal, outcomes arriving as
// the run reports them, pills, the summary toast, cancel, and a model dropped mid-run.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "Tidewell/Window/Screens/StoreState/AscReconcileModel.hpp"

namespace tw {
namespace {

using Status = AscReconcileService::Status;
using Step = AscReconcileService::Step;
using Pill = AscReconcileModel::StepStatus;

class AscReconcileModelTest : public ::testing::Test {
 protected:
  struct Toast {
    ToastTone tone;
    std::string title;
    std::optional<std::string> detail;
  };

  std::unique_ptr<AscReconcileModel> make() {
    AscReconcileModel::Deps deps;
    deps.iosLockHeld = [this](const std::string& appId) {
      lockChecks_.push_back(appId);
      return lockHeld_;
    };
    deps.runDeps = [this](const AppSummary&) {
      AscReconcileService::Deps run;
      run.storeState = [](std::stop_token) { return std::string("1.2 ready_for_sale · 3 build(s)"); };
      run.metadataPull = [this](std::stop_token) -> std::string {
        if (pullFails_) throw std::runtime_error("HTTP 500");
        return "12 file(s)";
      };
      run.rescan = [this] { ++rescans_; };
      return run;
    };
    deps.background = [this](std::function<void(std::stop_token)> work) { background_.push_back(std::move(work)); };
    deps.toGui = [this](std::function<void()> work) { gui_.push_back(std::move(work)); };
    deps.toast = [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
      toasts_.push_back({tone, title, detail});
    };
    return std::make_unique<AscReconcileModel>(std::move(deps), app_);
  }

  // One off-GUI job, then the GUI-thread work it posted, one at a time when `stepwise`.
  void runBackground() {
    auto work = std::move(background_.front());
    background_.pop_front();
    work(std::stop_token());
  }
  void runGui() {
    while (!gui_.empty()) {
      auto work = std::move(gui_.front());
      gui_.pop_front();
      work();
    }
  }
  void runAll() {
    while (!background_.empty() || !gui_.empty()) {
      if (!background_.empty()) runBackground();
      runGui();
    }
  }

  AppSummary app_ = [] {
    AppSummary app;
    app.id = "tide";
    app.name = "Tide";
    app.path = "/projects/tide";
    app.iosBundleId = "com.example.tide";
    return app;
  }();
  bool lockHeld_ = false;
  bool pullFails_ = false;
  int rescans_ = 0;
  std::vector<std::string> lockChecks_;
  std::deque<std::function<void(std::stop_token)>> background_;
  std::deque<std::function<void()>> gui_;
  std::vector<Toast> toasts_;
};

TEST_F(AscReconcileModelTest, AHeldIosLockRefusesTheRunAndChangesNothing) {
  lockHeld_ = true;
  auto model = make();
  model->start();
  runAll();
  EXPECT_EQ(lockChecks_, std::vector<std::string>{"tide"});
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_[0].tone, ToastTone::err);
  EXPECT_EQ(toasts_[0].title, "An iOS deploy of Tide is running");
  EXPECT_EQ(toasts_[0].detail,
            "Sync from ASC after it finishes — it would rewrite the metadata and screenshots being uploaded.");
  EXPECT_FALSE(model->running());
  EXPECT_FALSE(model->finished());
  EXPECT_TRUE(model->outcomes().empty());
  EXPECT_EQ(rescans_, 0);
}

TEST_F(AscReconcileModelTest, WithoutABundleIdNothingStarts) {
  for (const auto& bundle : {std::optional<std::string>(), std::optional<std::string>("")}) {
    app_.iosBundleId = bundle;
    auto model = make();
    model->start();
    EXPECT_TRUE(background_.empty());
    EXPECT_FALSE(model->running());
  }
}

TEST_F(AscReconcileModelTest, OutcomesArriveStepByStepAndTheSummaryWarnsOfAFailure) {
  pullFails_ = true;
  auto model = make();
  model->setRepairOrder(true);
  model->start();
  runBackground();  // the lock check
  runGui();
  ASSERT_TRUE(model->running());
  EXPECT_EQ(model->stepStatus(Step::storeState), Pill::running);
  EXPECT_EQ(model->stepStatus(Step::rescan), Pill::idle);
  runBackground();  // the whole run; its reports wait for the GUI thread
  ASSERT_FALSE(gui_.empty());
  gui_.front()();  // the first report only
  gui_.pop_front();
  EXPECT_EQ(model->stepStatus(Step::storeState), Pill::ok);
  EXPECT_EQ(model->currentStep(), Step::metadataPull);
  EXPECT_EQ(model->stepStatus(Step::metadataPull), Pill::running);
  runGui();
  EXPECT_FALSE(model->running());
  EXPECT_TRUE(model->finished());
  EXPECT_EQ(model->stepStatus(Step::metadataPull), Pill::err);
  EXPECT_EQ(model->stepStatus(Step::questionnaires), Pill::skip);  // no questionnaires step here
  EXPECT_EQ(model->stepStatus(Step::rescan), Pill::ok);
  EXPECT_EQ(rescans_, 1);
  ASSERT_EQ(model->outcomes().size(), 5u);
  EXPECT_EQ(model->outcomes()[1].detail, "HTTP 500");
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_[0].tone, ToastTone::warn);
  EXPECT_EQ(toasts_[0].title, "Sync from ASC — Tide");
  EXPECT_EQ(toasts_[0].detail, "2 of 3 steps ok — metadata pull: HTTP 500");
  EXPECT_FALSE(model->summary().second);

  // Run again: fresh outcomes, and all ok gives an ok toast.
  pullFails_ = false;
  model->start();
  runAll();
  EXPECT_EQ(model->outcomes().size(), 5u);
  EXPECT_EQ(toasts_.back().tone, ToastTone::ok);
  EXPECT_EQ(toasts_.back().detail, "3 of 3 steps ok");
}

TEST_F(AscReconcileModelTest, CancelReportsTheStepsNotRunAsCancelled) {
  auto model = make();
  model->start();
  runBackground();
  runGui();
  model->start();  // already running: nothing more queued
  EXPECT_EQ(background_.size(), 1u);
  model->cancel();
  runAll();
  EXPECT_TRUE(model->finished());
  ASSERT_EQ(model->outcomes().size(), 5u);
  for (const auto& outcome : model->outcomes()) {
    EXPECT_EQ(outcome.status, Status::cancelled);
    EXPECT_EQ(outcome.detail, "cancelled");
  }
  EXPECT_EQ(model->stepStatus(Step::storeState), Pill::skip);
  EXPECT_EQ(toasts_.back().tone, ToastTone::warn);
}

TEST_F(AscReconcileModelTest, AModelDroppedMidRunStillGetsItsSummaryToast) {
  auto model = make();
  model->start();
  runBackground();
  runGui();
  model.reset();
  runAll();
  EXPECT_EQ(rescans_, 1);
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_[0].tone, ToastTone::ok);
}

}  // namespace
}  // namespace tw
