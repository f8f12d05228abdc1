#pragma once
#include <optional>
#include <set>
#include <string>

#include "TWCore/JSONValue.hpp"
#include "TWCore/TWConfig.hpp"
#include "agent-protocol/AgentError.hpp"
#include "agent-protocol/ToolDescriptor.hpp"

namespace tw {

// The user's agent-access policy, rebuilt from the configuration's agent section whenever it is
// needed, so a changed setting applies to the next listing or call.
struct Guardrails {
  bool enabled = true;
  bool allowDestructive = true;
  std::set<std::string> denyTools{};
  std::string defaultProfile = "full";
  bool autoLaunch = true;

  bool operator==(const Guardrails&) const = default;

  // The socket path of the section is not used.
  static Guardrails fromConfig(const TWConfig::Agent& agent);

  // Whether the tool is listed. With access off nothing is.
  bool allows(const ToolDescriptor& tool) const;
  // The denied error for a call, or nothing when it may go ahead. "system_get" and "describe"
  // stay callable with access off; "call" is never refused as destructive.
  std::optional<AgentError> denial(const ToolDescriptor& tool) const;
  // {"enabled", "allowDestructive", "denyTools" (sorted), "defaultProfile", "autoLaunch"}.
  JSONValue jsonValue() const;
};

}  // namespace tw
