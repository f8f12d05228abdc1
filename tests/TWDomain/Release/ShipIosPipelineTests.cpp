#include <gtest/gtest.h>

#include <deque>

#include "TWDomain/Release/IosShipPlanner.hpp"
#include "TWDomain/Release/ShipIosPipeline.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {
namespace {

using IosShipAudit::Stage;
using IosShipAudit::Status;
using OutcomeKind = ShipIosPipeline::Outcome::Kind;
using StepKind = IosShipPlanner::Step::Kind;

// A readiness whose stages have the given statuses, in pipeline order; the rest are done.
IosShipAudit::Readiness readinessWith(std::map<Stage, Status> statuses) {
  IosShipAudit::Readiness readiness;
  readiness.appId = "harbor";
  readiness.canRun = true;
  for (Stage stage : IosShipAudit::allStages()) {
    const Status status = statuses.count(stage) ? statuses[stage] : Status::done;
    readiness.stages.push_back({stage, status, std::string(IosShipAudit::toString(stage)) + " detail",
                                status == Status::blocked ? std::optional(Stage::scaffold) : std::nullopt});
  }
  return readiness;
}

std::vector<std::pair<Stage, StepKind>> planShape(const IosShipAudit::Readiness& readiness, bool armed) {
  std::vector<std::pair<Stage, StepKind>> shape;
  for (const auto& [stage, step] : IosShipPlanner::next(readiness, armed)) shape.emplace_back(stage, step.kind);
  return shape;
}

TEST(IosShipPlanner, PlansStopAtTheFirstStageThatCannotGoOn) {
  EXPECT_TRUE(planShape(IosShipAudit::Readiness{}, true).empty());
  EXPECT_EQ(IosShipPlanner::bail(IosShipAudit::Readiness{}), "audit cannot run");
  EXPECT_EQ(planShape(readinessWith({}), false).size(), 9u);
  EXPECT_EQ(planShape(readinessWith({{Stage::scaffold, Status::autoRun}, {Stage::signing, Status::blocked}}), false),
            (std::vector<std::pair<Stage, StepKind>>{{Stage::scaffold, StepKind::execute}, {Stage::signing, StepKind::blocked}}));
  EXPECT_EQ(planShape(readinessWith({{Stage::wiring, Status::needsUser}, {Stage::metadata, Status::autoRun}}), true).back(),
            std::make_pair(Stage::wiring, StepKind::needsUser));
  EXPECT_EQ(planShape(readinessWith({{Stage::deploy, Status::autoRun}}), false).back().second, StepKind::awaitDeployArm);
  EXPECT_EQ(planShape(readinessWith({{Stage::deploy, Status::skill}}), true).back().second, StepKind::execute);
  EXPECT_EQ(IosShipPlanner::continuation(Stage::metadata, readinessWith({{Stage::metadata, Status::autoRun}})),
            (IosShipPlanner::Continuation{true, Status::autoRun, "metadata detail"}));
  EXPECT_EQ((IosShipPlanner::Step{StepKind::needsUser, "x"}).description(), "needsUser(detail: \"x\")");
}

// Deps over a queue of audits; records every call.
struct PipelineRecorder {
  std::deque<std::optional<IosShipAudit::Readiness>> audits;
  std::function<void(Stage)> onExecute = [](Stage) {};
  std::vector<std::string> lines;
  std::vector<ShipIosPipeline::Notice> notices;
  std::vector<Stage> executed;
  int auditCalls = 0;

  ShipIosPipeline::Deps deps() {
    ShipIosPipeline::Deps deps;
    deps.audit = [this]() -> std::optional<IosShipAudit::Readiness> {
      ++auditCalls;
      if (audits.empty()) return std::nullopt;
      auto next = audits.front();
      if (audits.size() > 1) audits.pop_front();
      return next;
    };
    deps.execute = [this](Stage stage, const IosShipAudit::Readiness&) {
      executed.push_back(stage);
      onExecute(stage);
    };
    deps.log = [this](const std::string& line) { lines.push_back(line); };
    deps.onStage = [](std::optional<Stage>) {};
    deps.notice = [this](const ShipIosPipeline::Notice& notice) { notices.push_back(notice); };
    return deps;
  }
};

TEST(ShipIosPipeline, RunsWithoutAnAuditOrOnAProjectItCannotPort) {
  PipelineRecorder none;
  EXPECT_EQ(ShipIosPipeline::run({}, none.deps()).json(),
            JSONValue::object({{"status", "cannot_run"}, {"reason", "audit unavailable"}}));
  EXPECT_TRUE(none.lines.empty());

  PipelineRecorder bail;
  bail.audits = {IosShipAudit::Readiness{}};
  EXPECT_EQ(ShipIosPipeline::run({}, bail.deps()), (ShipIosPipeline::Outcome{OutcomeKind::cannotRun, std::nullopt, "audit cannot run"}));
  EXPECT_EQ(bail.lines, std::vector<std::string>{"⛔ audit cannot run"});
}

TEST(ShipIosPipeline, CompletesOnlyWithTheCompleteLineWhenEverythingIsDone) {
  PipelineRecorder done;
  done.audits = {readinessWith({})};
  EXPECT_EQ(ShipIosPipeline::run({}, done.deps()).kind, OutcomeKind::completed);
  EXPECT_EQ(done.lines, std::vector<std::string>{"✅ pipeline complete — the build is on its way to App Store Connect"});

  PipelineRecorder none;
  none.audits = {readinessWith({{Stage::scaffold, Status::needsUser}})};
  ShipIosPipeline::Options options;
  options.stages = std::set<Stage>{};
  EXPECT_EQ(ShipIosPipeline::run(options, none.deps()).kind, OutcomeKind::completed);
  EXPECT_TRUE(none.lines.empty());
}

TEST(ShipIosPipeline, DeployWaitsForItsArmAndNamesTheTarget) {
  for (const auto& [lane, target] : {std::pair<std::string, std::string>{"ios_app_store", "App Store"},
                                     {"ios_testflight", "TestFlight"},
                                     {"custom", "TestFlight"}}) {
    PipelineRecorder recorder;
    recorder.audits = {readinessWith({{Stage::deploy, Status::autoRun}})};
    ShipIosPipeline::Options options;
    options.lane = lane;
    const auto outcome = ShipIosPipeline::run(options, recorder.deps());
    const std::string message =
        "everything staged — press “Upload build (" + target + ")” (deployArmed: true) to start the store upload";
    EXPECT_EQ(outcome, (ShipIosPipeline::Outcome{OutcomeKind::paused, Stage::deploy, message}));
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_TRUE(recorder.executed.empty());
  }
  PipelineRecorder user;
  user.audits = {readinessWith({{Stage::deploy, Status::needsUser}})};
  ShipIosPipeline::Options armed;
  armed.deployArmed = true;
  EXPECT_EQ(ShipIosPipeline::run(armed, user.deps()).kind, OutcomeKind::paused);
  ASSERT_EQ(user.notices.size(), 1u);
  EXPECT_EQ(user.notices[0].title, "Your turn — Build & upload");
}

TEST(ShipIosPipeline, ExecutesAuditsAgainAndPausesWhenAStageIsStillOpen) {
  PipelineRecorder recorder;
  recorder.audits = {readinessWith({{Stage::scaffold, Status::autoRun}, {Stage::metadata, Status::skill}}),
                     readinessWith({{Stage::metadata, Status::skill}}), readinessWith({{Stage::metadata, Status::skill}})};
  const auto outcome = ShipIosPipeline::run({}, recorder.deps());
  EXPECT_EQ(outcome, (ShipIosPipeline::Outcome{OutcomeKind::paused, Stage::metadata, "metadata detail"}));
  EXPECT_EQ(recorder.executed, (std::vector<Stage>{Stage::scaffold, Stage::metadata}));
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"▸ iOS scaffold — scaffold detail", "✓ iOS scaffold done",
                                                     "▸ Listing text — metadata detail",
                                                     "👤 Listing text: metadata detail"}));
  EXPECT_TRUE(recorder.notices.empty());  // still "skill": no one's turn
}

TEST(ShipIosPipeline, AFailedStageEndsTheRunWithItsMessageCutTo400Characters) {
  PipelineRecorder recorder;
  recorder.audits = {readinessWith({{Stage::assets, Status::autoRun}})};
  recorder.onExecute = [](Stage) { throw std::runtime_error(std::string(450, 'x')); };
  const auto outcome = ShipIosPipeline::run({}, recorder.deps());
  const std::string cut(400, 'x');
  EXPECT_EQ(outcome, (ShipIosPipeline::Outcome{OutcomeKind::failed, Stage::assets, cut}));
  EXPECT_EQ(recorder.lines.back(), "✖ Icon & screenshots failed: " + cut);
  ASSERT_EQ(recorder.notices.size(), 1u);
  EXPECT_EQ(recorder.notices[0], ShipIosPipeline::Notice::forFailure(Stage::assets, cut));
  EXPECT_EQ(recorder.auditCalls, 2);  // the audit after a failure is still made
}

TEST(ShipIosPipeline, CancellationEndsTheRunAtItsNextCheck) {
  PipelineRecorder inside;
  inside.audits = {readinessWith({{Stage::scaffold, Status::autoRun}})};
  inside.onExecute = [](Stage) { throw AgentError::cancelled(); };
  EXPECT_EQ(ShipIosPipeline::run({}, inside.deps()).kind, OutcomeKind::cancelled);
  EXPECT_EQ(inside.lines.back(), "⏹ cancelled");
  EXPECT_EQ(inside.auditCalls, 1);

  std::stop_source stop;
  PipelineRecorder after;
  after.audits = {readinessWith({{Stage::scaffold, Status::autoRun}})};
  after.onExecute = [&stop](Stage) { stop.request_stop(); };
  EXPECT_EQ(ShipIosPipeline::run({}, after.deps(), stop.get_token()).kind, OutcomeKind::cancelled);
  EXPECT_TRUE(after.notices.empty());
}

TEST(ShipIosRunGuard, OneRunPerAppAtATime) {
  ShipIosRunGuard guard;
  EXPECT_TRUE(guard.tryBegin("harbor"));
  EXPECT_FALSE(guard.tryBegin("harbor"));
  EXPECT_TRUE(guard.tryBegin("atlas"));
  EXPECT_EQ(guard.inFlightApps(), (std::vector<std::string>{"atlas", "harbor"}));
  guard.end("harbor");
  guard.end("never");
  EXPECT_FALSE(guard.isRunning("harbor"));
  EXPECT_TRUE(guard.tryBegin("harbor"));
}

}  // namespace
}  // namespace tw
