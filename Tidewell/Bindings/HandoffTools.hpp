#pragma once
// The hand-off tools: handoff_start, handoff_clear, handoff_status and handoff_wait.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "TWDomain/Handoffs/HandoffService.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

class ConfigStore;
class ProjectLanes;

namespace AgentBindings {

// What the agent registries say about one app's embedded session.
struct HandoffSessionReport {
  bool running = false;
  std::optional<std::int64_t> idleSeconds;
  std::optional<std::string> phase;
  std::int64_t pendingRequests = 0;
};

struct HandoffToolDeps {
  detail::AppResolver resolver;
  std::shared_ptr<ConfigStore> configStore;
  std::shared_ptr<HandoffService> handoffs;
  std::shared_ptr<ProjectLanes> lanes;
  // The session of an app id in one agent's registry; none when it has none.
  std::function<std::optional<HandoffSessionReport>(HandoffService::Agent, const std::string& appId)> session;
  // Someone typed into that app's terminal panel within the last 600 s without submitting.
  std::function<bool(HandoffService::Agent, const std::string& appId)> hasUnsubmittedInput;
  // Settings allow destructive agent actions (injecting into an unattended Codex session).
  std::function<bool()> allowDestructive;
};

const std::set<std::string>& handoffToolNames();
Handler handoffStartHandler(HandoffToolDeps deps);
Handler handoffClearHandler(HandoffToolDeps deps);
Handler handoffStatusHandler(HandoffToolDeps deps);
Handler handoffWaitHandler(HandoffToolDeps deps);
// prompt_get: the prompt a hand-off would paste, or, without a feature, every feature with its
// skill and parameters.
Handler promptGetHandler(HandoffToolDeps deps);
// The MCP prompt of a hand-off feature: the same text, for the app and locale or platform given.
std::string featurePromptText(const HandoffToolDeps& deps, const std::string& feature, const JSONValue& arguments);

}  // namespace AgentBindings
}  // namespace tw
