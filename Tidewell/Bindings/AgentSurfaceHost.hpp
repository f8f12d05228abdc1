#pragma once
#include <memory>

#include "Tidewell/Container/AgentGatewayHost.hpp"

namespace tw {

class EventLog;
class ToolActivityLog;

// The agent side the container runs: the application's event log, the agent activity log, the
// tool registry the bindings fill, their prompts and resources, and the gateway on the socket.
std::shared_ptr<AgentGatewayHost> makeAgentSurfaceHost();

}  // namespace tw
