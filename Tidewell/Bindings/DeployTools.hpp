#pragma once
// The agents' road into the deploy service: deploy_plan, deploy_start and deploy_get.
#include <set>
#include <string>

#include "agent-protocol/AgentError.hpp"
#include "TWDomain/Deploy/DeployRequest.hpp"

namespace tw {

class AppServices;
class ToolRegistry;

namespace AgentBindings {

const std::set<std::string>& deployToolNames();
void registerDeployTools(ToolRegistry& registry, AppServices& services);
// release_submit (one of the deploy family's names).
void registerReleaseSubmitTool(ToolRegistry& registry, AppServices& services);
// The agent error of a deploy start's refusal.
AgentError deployStartAgentError(const DeployStartError& error);

}  // namespace AgentBindings
}  // namespace tw
