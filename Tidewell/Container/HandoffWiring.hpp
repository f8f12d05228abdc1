#pragma once
// How the container builds the hand-off service: prompts pasted through the prompt delivery, the
// session cap read from the agent registries, the preferred agent and portfolio root from the
// configuration.
#include <memory>

#include "Tidewell/Container/ContainerBoxes.hpp"
#include "Tidewell/Container/PendingServices.hpp"

namespace tw {

class HandoffService;
class ProjectLanes;
class PromptDelivery;
class ToolLocator;

namespace HandoffWiring {

struct Inputs {
  std::shared_ptr<ConfigSnapshotBox> config;
  std::shared_ptr<ProjectLanes> lanes;
  std::shared_ptr<PromptDelivery> delivery;
  std::shared_ptr<pending::AgentSessionRegistry> claudeRegistry;
  std::shared_ptr<pending::AgentSessionRegistry> codexRegistry;
  std::shared_ptr<ToolLocator> locator;
};

std::shared_ptr<HandoffService> make(Inputs inputs);

}  // namespace HandoffWiring
}  // namespace tw
