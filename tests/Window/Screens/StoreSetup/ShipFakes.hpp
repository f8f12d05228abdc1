// A fake backend for the Ship-to-iOS model: a scripted audit whose stages the fake execution marks
// done, the real run guard and pipeline, recorded toasts, cancels and copies.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <tuple>

#include "Tidewell/Window/Screens/StoreSetup/ShipToIosModel.hpp"

namespace tw::testing {

using ShipToast = std::tuple<ToastTone, std::string, std::optional<std::string>>;

struct ShipFakes {
  using Stage = IosShipAudit::Stage;
  using Status = IosShipAudit::Status;

  std::deque<std::function<void(std::stop_token)>> background;
  std::deque<std::function<void()>> main;
  std::shared_ptr<ShipIosRunGuard> runs = std::make_shared<ShipIosRunGuard>();
  std::map<Stage, Status> statuses;  // stages not named are done
  bool canRun = true;
  std::optional<std::string> bundleId = std::string("com.example.weather");
  std::optional<std::string> appfileID;
  std::vector<std::string> madeForLanes;
  int forgets = 0;
  std::vector<Stage> executed;
  // What an execution does besides marking its stage done; it may log or start an upload job.
  std::function<void(Stage, const std::function<void(const std::string&)>& log,
                     const std::function<void(const std::string&)>& onDeployStarted)>
      onExecute;
  std::vector<ShipToast> toasts;
  std::vector<std::string> cancelledJobs;
  std::vector<std::string> copied;

  static AppSummary app() {
    AppSummary summary;
    summary.id = "weather";
    summary.path = "/projects/weather";
    summary.name = "Weather Now";
    return summary;
  }

  IosShipAudit::Readiness readiness() const {
    IosShipAudit::Readiness result;
    result.appId = "weather";
    result.canRun = canRun;
    result.bundleId = bundleId;
    for (Stage stage : IosShipAudit::allStages()) {
      const auto found = statuses.find(stage);
      result.stages.push_back({stage, found == statuses.end() ? Status::done : found->second, "detail", std::nullopt});
    }
    return result;
  }

  ShipToIosBackend backend() {
    ShipToIosBackend fake;
    fake.makeStages = [this](const AppSummary&, const std::string& lane, std::function<void(const std::string&)> log,
                             std::function<void(const std::string&)> onDeployStarted) {
      madeForLanes.push_back(lane);
      ShipToIosBackend::Stages stages;
      stages.lane = lane;
      stages.audit = [this] { return readiness(); };
      stages.execute = [this, log, onDeployStarted](Stage stage, const IosShipAudit::Readiness&, std::stop_token) {
        executed.push_back(stage);
        if (onExecute) onExecute(stage, log, onDeployStarted);
        statuses.erase(stage);
      };
      stages.forgetMissingAscApp = [this] { ++forgets; };
      return stages;
    };
    fake.runs = runs;
    fake.toast = [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
      toasts.emplace_back(tone, title, detail);
    };
    fake.cancelJob = [this](const std::string& job) { cancelledJobs.push_back(job); };
    fake.appfileIdentifier = [this](const std::filesystem::path& root) {
      EXPECT_EQ(root, "/projects/weather");
      return appfileID;
    };
    fake.copyText = [this](const std::string& text) { copied.push_back(text); };
    fake.background = [this](std::function<void(std::stop_token)> work) { background.push_back(std::move(work)); };
    fake.toMain = [this](std::function<void()> task) { main.push_back(std::move(task)); };
    return fake;
  }

  void runBackground() {
    while (!background.empty()) {
      auto work = std::move(background.front());
      background.pop_front();
      work({});
    }
  }
  // Runs GUI-thread tasks one by one until the condition holds; false when they ran out first.
  template <class Condition>
  bool drainMainUntil(Condition condition) {
    while (!condition()) {
      if (main.empty()) return false;
      auto task = std::move(main.front());
      main.pop_front();
      task();
    }
    return true;
  }
  void settle() {
    while (!background.empty() || !main.empty()) {
      runBackground();
      drainMainUntil([] { return false; });
    }
  }
};

}  // namespace tw::testing
