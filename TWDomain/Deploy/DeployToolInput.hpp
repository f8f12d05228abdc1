#pragma once
// What an agent asks a deploy tool to upload, turned into deploy-planning types: the selection
// object, the upload categories, and the preflight gate of the plan.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Deploy/DeployInventory.hpp"
#include "TWDomain/Deploy/DeployLane.hpp"
#include "TWDomain/Deploy/DeployPlanner.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"
#include "TWDomain/DeployChecks/PreflightResult.hpp"

namespace tw::DeployToolInput {

// Throws AgentError bad_input naming the offending key.
UploadSelection parseSelection(const JSONValue& selection);
// The lane's default when `categories` is none; throws AgentError bad_input on "uploadCategories".
std::set<std::string> validateCategories(const std::optional<std::vector<std::string>>& categories,
                                         const DeployLane& lane);
UploadSelection categories(const DeployInventoryBuilder::DeployInventory& inventory, const DeployLane& lane,
                           const std::set<std::string>& categories);
void requirePreflight(DeployPlanner::Plan& plan, const std::optional<PreflightResult>& fresh);

}  // namespace tw::DeployToolInput

namespace tw::DeployInventoryBuilder {

// The listing files a deploy of the app could upload, per locale (image sizes are not measured).
DeployInventory build(const std::string& appId, const std::filesystem::path& projectRoot, Platform platform);

}  // namespace tw::DeployInventoryBuilder
