#pragma once
// An app's release checklist in the form the setup checklist reads.
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Onboarding/SetupChecklist.hpp"
#include "TWDomain/StoreSync/StoreSetupFacts.hpp"
#include "Tidewell/Container/StoreTargetsStore.hpp"

namespace tw::AgentBindings {

std::vector<SetupChecklist::ReleaseStep> setupReleaseSteps(const AppSummary& app, StoreTargets targets,
                                                           bool ascAppKnown, const StoreSetupAccess& access);
SetupChecklist::ReleaseHow setupReleaseHow();

}  // namespace tw::AgentBindings
