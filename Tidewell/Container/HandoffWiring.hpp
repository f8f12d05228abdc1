#pragma once
// How the container builds the hand-off service: prompts pasted through the prompt delivery, the
// session cap read from the agent registries, the preferred agent and portfolio root from the
// configuration.
#include <filesystem>
#include <functional>
#include <memory>

#include "TWCore/JSONValue.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"
#include "Tidewell/Container/PendingServices.hpp"

namespace tw {

struct CompetitorsService;
class ConfigStore;
class HandoffService;
class ProjectLanes;
struct CSBatchService;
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
  std::shared_ptr<ConfigStore> configStore;
  std::shared_ptr<CompetitorsService> competitors;
  // The application's resources folder, which holds the shipped skills.
  std::filesystem::path resourcesFolder;
  // The live portfolio ranking (an array) and digest summary (an object) of the weekly prompts.
  std::function<JSONValue()> rankedApps;
  std::function<JSONValue()> digestSummary;
  // A private folder where the weekly plan stages the full ranked list; empty: nothing is staged.
  std::filesystem::path stagingFolder;
};

std::shared_ptr<HandoffService> make(Inputs inputs);

// The skill prompts the batch review drafting and the competitor memo wait for, and the batch
// drafting's paste into the app's session.
void wireSkillPrompts(CSBatchService& batch, CompetitorsService& competitors, std::shared_ptr<PromptDelivery> delivery,
                      std::shared_ptr<ConfigSnapshotBox> config, const std::filesystem::path& resourcesFolder);

}  // namespace HandoffWiring
}  // namespace tw
