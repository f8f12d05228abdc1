#include "TWDomain/Gateway/Guardrails.hpp"

namespace tw {

Guardrails Guardrails::fromConfig(const TWConfig::Agent& agent) {
  Guardrails guardrails;
  guardrails.enabled = agent.enabled;
  guardrails.allowDestructive = agent.allowDestructive;
  guardrails.denyTools = std::set<std::string>(agent.denyTools.begin(), agent.denyTools.end());
  guardrails.defaultProfile = agent.defaultProfile;
  guardrails.autoLaunch = agent.autoLaunch;
  return guardrails;
}

bool Guardrails::allows(const ToolDescriptor& tool) const {
  if (!enabled || denyTools.contains(tool.name)) return false;
  return allowDestructive || !tool.traits.destructive || tool.name == "call";
}

std::optional<AgentError> Guardrails::denial(const ToolDescriptor& tool) const {
  if (!enabled && tool.name != "system_get" && tool.name != "describe") return AgentError::denied("disabled");
  if (denyTools.contains(tool.name)) return AgentError::denied("deny_list");
  if (!allowDestructive && tool.traits.destructive && tool.name != "call") {
    return AgentError::denied("destructive_disabled");
  }
  return std::nullopt;
}

JSONValue Guardrails::jsonValue() const {
  JSONValue::Array denied;
  for (const std::string& name : denyTools) denied.emplace_back(name);
  return JSONValue::object({{"enabled", JSONValue(enabled)},
                            {"allowDestructive", JSONValue(allowDestructive)},
                            {"denyTools", JSONValue(std::move(denied))},
                            {"defaultProfile", JSONValue(defaultProfile)},
                            {"autoLaunch", JSONValue(autoLaunch)}});
}

}  // namespace tw
