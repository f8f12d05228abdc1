#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

// Groups not described yet; each moves into its own file as it is written.
std::vector<ToolDescriptor> questionnaireTools() { return {}; }
std::vector<ToolDescriptor> releaseStoreStateDeployTools() { return {}; }
std::vector<ToolDescriptor> signingCredentialTools() { return {}; }
std::vector<ToolDescriptor> privacyReviewCompetitorTools() { return {}; }
std::vector<ToolDescriptor> firebaseAnalyticsTools() { return {}; }
std::vector<ToolDescriptor> handOffAgentSessionMetaTools() { return {}; }

}  // namespace tw
