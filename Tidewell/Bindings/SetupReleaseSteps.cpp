#include "Tidewell/Bindings/SetupReleaseSteps.hpp"

#include "TWDomain/Release/ReleaseSteps.hpp"

namespace tw::AgentBindings {

std::vector<SetupChecklist::ReleaseStep> setupReleaseSteps(const AppSummary& app, StoreTargets targets,
                                                           bool ascAppKnown, const StoreSetupAccess& access) {
  std::vector<SetupChecklist::ReleaseStep> steps;
  for (const ReleaseSteps::Step& step : ReleaseSteps::steps(app, targets, ascAppKnown, access))
    steps.push_back({std::string(ReleaseSteps::toString(step.kind)), step.store, step.done, step.blocking});
  return steps;
}

SetupChecklist::ReleaseHow setupReleaseHow() {
  return [](const std::string& appId, bool githubPagesReady, const std::string& kind) {
    const std::optional<ReleaseSteps::Kind> parsed = ReleaseSteps::kindFromString(kind);
    return parsed ? ReleaseSteps::how(appId, githubPagesReady, *parsed) : JSONValue::object();
  };
}

}  // namespace tw::AgentBindings
