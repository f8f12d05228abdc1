#pragma once
#include <vector>

#include "agent-protocol/ToolDescriptor.hpp"

namespace tw {

// One builder per tool group; CommandCatalog::all() calls each once, in this order, and keeps
// the result. A builder returns its tools in their catalogue order.
std::vector<ToolDescriptor> setupSystemTools();              // 9
std::vector<ToolDescriptor> configurationPortfolioTools();   // 11
std::vector<ToolDescriptor> appTools();                      // 7
std::vector<ToolDescriptor> jobEventTools();                 // 5
std::vector<ToolDescriptor> runTools();                      // 4
std::vector<ToolDescriptor> metadataStorePullTools();        // 8
std::vector<ToolDescriptor> assetTools();                    // 11
std::vector<ToolDescriptor> questionnaireTools();            // 8
// The eighth group is the release tools with the signing tools set in before their last one:
// releaseStoreStateDeployTools returns its 11 tools in order ending with ship_ios_run, and the
// assembly places the 12 signing tools just before ship_ios_run.
std::vector<ToolDescriptor> releaseStoreStateDeployTools();  // 11
std::vector<ToolDescriptor> signingCredentialTools();        // 12
std::vector<ToolDescriptor> privacyReviewCompetitorTools();  // 10
std::vector<ToolDescriptor> firebaseAnalyticsTools();        // 7
std::vector<ToolDescriptor> handOffAgentSessionMetaTools();  // 14

// The short profile names the group files use.
namespace catalogue_profiles {
inline constexpr ToolProfile core = ToolProfile::core;
inline constexpr ToolProfile full = ToolProfile::full;
}  // namespace catalogue_profiles

}  // namespace tw
