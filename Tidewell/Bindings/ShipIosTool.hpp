#pragma once
// ship_ios_run: the staged Ship-to-iOS pipeline as a job an agent starts and follows.
#include <set>
#include <string>

namespace tw {

class AppServices;
class ToolRegistry;

namespace AgentBindings {

const std::set<std::string>& shipToolNames();
void registerShipTools(ToolRegistry& registry, AppServices& services);

}  // namespace AgentBindings
}  // namespace tw
