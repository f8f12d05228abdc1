#include "Tidewell/Bindings/SetupReleaseSteps.hpp"

namespace tw::AgentBindings {

// The release checklist is not in the tree yet: apps show only their first-version and iOS
// release items until it is.
std::vector<SetupChecklist::ReleaseStep> setupReleaseSteps(const AppSummary&, StoreTargets, bool,
                                                           const StoreSetupAccess&) {
  return {};
}

SetupChecklist::ReleaseHow setupReleaseHow() { return {}; }

}  // namespace tw::AgentBindings
