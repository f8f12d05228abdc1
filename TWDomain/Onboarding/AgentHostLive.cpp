#include "TWDomain/Onboarding/AgentHostLive.hpp"

#include "TWDomain/Gateway/AgentContext.hpp"

namespace tw::AgentHostLive {

std::optional<std::string> detectLive(const ToolActivityLog::Snapshot& snapshot) {
  for (const ToolActivityLog::ConnectionRecord& connection : snapshot.connections) {
    if (!connection.isOpen()) continue;
    const ToolActivityLog::Caller& caller = connection.caller;
    if (caller.sessionKind) continue;
    if (caller.origin == ToolActivityLog::oneShotOrigin || caller.origin == ToolActivityLog::unknownOrigin) continue;
    return JobOriginNames::displayName(caller.origin);
  }
  return std::nullopt;
}

}  // namespace tw::AgentHostLive
