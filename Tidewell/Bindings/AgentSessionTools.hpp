#pragma once
// The agent tools over the embedded Claude Code and Codex sessions: list, read, inject, control
// and respond.
#include <set>
#include <string>

#include "TWCore/JSONValue.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"

namespace tw {

class AppServices;
struct AgentSessionStatus;
struct AgentRequest;

namespace AgentBindings {

const std::set<std::string>& agentSessionToolNames();
void registerAgentSessionTools(ToolRegistry& registry, AppServices& services);

JSONValue sessionStatusJSON(const AgentSessionStatus& status, const std::string& kind);
JSONValue requestJSON(const AgentRequest& request);

}  // namespace AgentBindings
}  // namespace tw
