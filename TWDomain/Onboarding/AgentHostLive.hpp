#pragma once
// Which outside agent host is talking to Tidewell right now, as the agent-access settings say it.
#include <optional>
#include <string>

#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw::AgentHostLive {

// The display name of the first open connection of an outside agent, in the snapshot's order:
// agent sessions embedded in the window, the `tw` command line and unnamed callers do not count.
std::optional<std::string> detectLive(const ToolActivityLog::Snapshot& snapshot);

}  // namespace tw::AgentHostLive
