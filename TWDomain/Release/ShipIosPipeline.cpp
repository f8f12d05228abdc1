#include "TWDomain/Release/ShipIosPipeline.hpp"

#include "TWCore/Localization.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/Release/IosShipPlanner.hpp"
#include "agent-protocol/AgentError.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw::ShipIosPipeline {

namespace {

using IosShipAudit::Stage;
using Step = IosShipPlanner::Step;

constexpr std::size_t failureMessageLimit = 400;

// Cut at a code point boundary, so a cut never leaves half a UTF-8 sequence behind.
std::string firstCharactersOfFailure(const std::string& text, std::size_t limit) {
  return std::string(leadingCodePoints(text, limit));
}

Outcome pipelineOutcome(Outcome::Kind kind, std::optional<Stage> stage = std::nullopt, std::string text = {}) {
  return Outcome{kind, stage, std::move(text)};
}

Outcome cancelledRun(const Deps& deps) {
  deps.log("⏹ cancelled");
  return pipelineOutcome(Outcome::Kind::cancelled);
}

bool isPipelineCancellation(const std::exception& error) {
  const auto* agentError = dynamic_cast<const AgentError*>(&error);
  return agentError != nullptr && agentError->code == AgentError::Code::cancelled;
}

}  // namespace

Notice Notice::forYourTurn(Stage stage, std::string detail) {
  return Notice{Kind::yourTurn, stage,
                DomainText::fill(TW_L("Your turn — %@", "Ship to iOS notice title"), {IosShipAudit::label(stage)}),
                std::move(detail)};
}

Notice Notice::forFailure(Stage stage, std::string message) {
  return Notice{Kind::failed, stage,
                DomainText::fill(TW_L("%@ failed", "Ship to iOS notice title"), {IosShipAudit::label(stage)}),
                std::move(message)};
}

JSONValue Outcome::json() const {
  const std::string stageName = stage ? std::string(IosShipAudit::toString(*stage)) : std::string();
  switch (kind) {
    case Kind::paused: return JSONValue::object({{"status", "paused"}, {"stage", stageName}, {"reason", text}});
    case Kind::blocked: return JSONValue::object({{"status", "blocked"}, {"stage", stageName}, {"reason", text}});
    case Kind::failed: return JSONValue::object({{"status", "failed"}, {"stage", stageName}, {"message", text}});
    case Kind::cannotRun: return JSONValue::object({{"status", "cannot_run"}, {"reason", text}});
    case Kind::completed: return JSONValue::object({{"status", "completed"}});
    case Kind::cancelled: return JSONValue::object({{"status", "cancelled"}});
  }
  return JSONValue::object();
}

std::string uploadTargetLabel(const std::string& lane) { return lane == "ios_app_store" ? "App Store" : "TestFlight"; }

Outcome run(const Options& options, const Deps& deps, std::stop_token stop) {
  const std::string auditUnavailable = "audit unavailable";
  std::optional<IosShipAudit::Readiness> readiness = deps.audit();
  if (!readiness) return pipelineOutcome(Outcome::Kind::cannotRun, std::nullopt, auditUnavailable);
  if (const std::optional<std::string> reason = IosShipPlanner::bail(*readiness)) {
    deps.log("⛔ " + *reason);
    return pipelineOutcome(Outcome::Kind::cannotRun, std::nullopt, *reason);
  }

  for (Stage stage : IosShipAudit::allStages()) {
    if (stop.stop_requested()) return cancelledRun(deps);
    if (options.stages && !options.stages->count(stage)) continue;
    const std::optional<Step> step = IosShipPlanner::step(stage, *readiness, options.deployArmed);
    if (!step) break;
    const std::string label = IosShipAudit::label(stage);
    switch (step->kind) {
      case Step::Kind::skip: continue;
      case Step::Kind::needsUser:
        deps.log("👤 " + label + ": " + step->detail);
        deps.notice(Notice::forYourTurn(stage, step->detail));
        return pipelineOutcome(Outcome::Kind::paused, stage, step->detail);
      case Step::Kind::blocked:
        deps.log("⛔ " + label + " blocked — " + step->detail);
        return pipelineOutcome(Outcome::Kind::blocked, stage, step->detail);
      case Step::Kind::awaitDeployArm: {
        const std::string message = "everything staged — press “Upload build (" + uploadTargetLabel(options.lane) +
                                    ")” (deployArmed: true) to start the store upload";
        deps.log("👤 " + message);
        return pipelineOutcome(Outcome::Kind::paused, stage, message);
      }
      case Step::Kind::execute: break;
    }

    deps.onStage(stage);
    deps.log("▸ " + label + " — " + step->detail);
    try {
      deps.execute(stage, *readiness);
    } catch (const std::exception& error) {
      if (isPipelineCancellation(error)) return cancelledRun(deps);
      const std::string message = firstCharactersOfFailure(error.what(), failureMessageLimit);
      deps.log("✖ " + label + " failed: " + message);
      deps.notice(Notice::forFailure(stage, message));
      (void)deps.audit();
      return pipelineOutcome(Outcome::Kind::failed, stage, message);
    }
    if (stop.stop_requested()) return cancelledRun(deps);
    readiness = deps.audit();
    if (!readiness) return pipelineOutcome(Outcome::Kind::cannotRun, std::nullopt, auditUnavailable);
    const IosShipPlanner::Continuation next = IosShipPlanner::continuation(stage, *readiness);
    if (next.pause) {
      deps.log("👤 " + label + ": " + next.detail);
      if (next.status == IosShipAudit::Status::needsUser) deps.notice(Notice::forYourTurn(stage, next.detail));
      return pipelineOutcome(Outcome::Kind::paused, stage, next.detail);
    }
    deps.log("✓ " + label + " done");
  }

  if (readiness->isComplete()) deps.log("✅ pipeline complete — the build is on its way to App Store Connect");
  return pipelineOutcome(Outcome::Kind::completed);
}

}  // namespace tw::ShipIosPipeline

namespace tw {

bool ShipIosRunGuard::tryBegin(const std::string& appId) {
  std::lock_guard guard(lock_);
  return inFlight_.insert(appId).second;
}

void ShipIosRunGuard::end(const std::string& appId) {
  std::lock_guard guard(lock_);
  inFlight_.erase(appId);
}

bool ShipIosRunGuard::isRunning(const std::string& appId) const {
  std::lock_guard guard(lock_);
  return inFlight_.count(appId) > 0;
}

std::vector<std::string> ShipIosRunGuard::inFlightApps() const {
  std::lock_guard guard(lock_);
  return {inFlight_.begin(), inFlight_.end()};
}

const std::string& ShipIosRunGuard::busyMessage() {
  static const std::string message = TW_L(
      "a Ship to iOS run is already in progress for this app — wait for it or abort it first", "Ship to iOS is busy");
  return message;
}

}  // namespace tw
