#include "TWDomain/Release/IosShipPlanner.hpp"

#include "TWCore/Localization.hpp"

namespace tw::IosShipPlanner {

using IosShipAudit::Stage;
using IosShipAudit::Status;

std::string Step::description() const {
  switch (kind) {
    case Kind::skip: return "skip";
    case Kind::awaitDeployArm: return "awaitDeployArm";
    case Kind::execute: return "execute(detail: \"" + detail + "\")";
    case Kind::needsUser: return "needsUser(detail: \"" + detail + "\")";
    case Kind::blocked: return "blocked(detail: \"" + detail + "\")";
  }
  return "skip";
}

std::optional<Step> step(Stage stage, const IosShipAudit::Readiness& readiness, bool deployArmed) {
  const std::optional<IosShipAudit::StageState> state = readiness.state(stage);
  if (!state) return std::nullopt;
  switch (state->status) {
    case Status::done: return Step{Step::Kind::skip, {}};
    case Status::needsUser: return Step{Step::Kind::needsUser, state->detail};
    case Status::blocked: return Step{Step::Kind::blocked, state->detail};
    case Status::autoRun:
    case Status::skill:
      if (stage == Stage::deploy && !deployArmed) return Step{Step::Kind::awaitDeployArm, {}};
      return Step{Step::Kind::execute, state->detail};
  }
  return std::nullopt;
}

std::vector<std::pair<Stage, Step>> next(const IosShipAudit::Readiness& readiness, bool deployArmed) {
  std::vector<std::pair<Stage, Step>> plan;
  if (readiness.stages.empty()) return plan;
  for (Stage stage : IosShipAudit::allStages()) {
    const std::optional<Step> decided = step(stage, readiness, deployArmed);
    if (!decided) break;
    plan.emplace_back(stage, *decided);
    if (decided->kind != Step::Kind::execute && decided->kind != Step::Kind::skip) break;
  }
  return plan;
}

Continuation continuation(Stage stage, const IosShipAudit::Readiness& after) {
  const std::optional<IosShipAudit::StageState> state = after.state(stage);
  if (!state || state->status == Status::done) return {};
  return Continuation{true, state->status, state->detail};
}

std::optional<std::string> bail(const IosShipAudit::Readiness& readiness) {
  if (readiness.canRun) return std::nullopt;
  return readiness.bailReason.value_or(TW_L("audit cannot run", "Ship to iOS: the audit has no reason"));
}

}  // namespace tw::IosShipPlanner
