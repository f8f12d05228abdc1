#pragma once
// ship_ios_run: the staged Ship-to-iOS pipeline as a job an agent starts and follows.
#include <set>
#include <string>

#include "TWDomain/Release/ShipIosStages.hpp"

namespace tw {

class AppServices;
class ToolRegistry;

namespace AgentBindings {

const std::set<std::string>& shipToolNames();
void registerShipTools(ToolRegistry& registry, AppServices& services);
// The container's services as a Ship-to-iOS runner's dependencies (the window's sheet uses them
// too); the deploy hook does nothing until the caller sets it.
ShipIosStages::Deps shipIosStageDeps(AppServices& services);

}  // namespace AgentBindings
}  // namespace tw
