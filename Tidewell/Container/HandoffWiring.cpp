#include "Tidewell/Container/HandoffWiring.hpp"

#include "TWCore/TWConfig.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Container/PromptDelivery.hpp"

namespace tw::HandoffWiring {

namespace fs = std::filesystem;
using Agent = HandoffService::Agent;

namespace {

pending::AgentKind deliveryKind(Agent agent) {
  return agent == Agent::codex ? pending::AgentKind::codex : pending::AgentKind::claude;
}

}  // namespace

std::shared_ptr<HandoffService> make(Inputs inputs) {
  HandoffService::Deps deps;
  // Building and staging the skill prompts belongs to the prompt builder, which is not part of
  // the application yet: a start says so instead of pasting an unfinished prompt.
  deps.buildPrompt = [](const std::string&, const std::optional<AppSummary>&, const fs::path&,
                        const HandoffService::Params&) -> HandoffService::Prompt {
    throw ServiceUnavailable("Hand-off prompts");
  };
  deps.lanes = inputs.lanes.get();
  deps.inject = [delivery = inputs.delivery](const HandoffService::Inject& message) {
    PromptDelivery::Inject request;
    request.kind = deliveryKind(message.kind);
    request.appID = message.appID;
    request.displayName = message.displayName;
    request.cwd = message.cwd;
    request.pkg = message.pkg;
    request.text = message.text;
    request.openPanel = message.openPanel;
    request.model = message.model;
    request.isPortfolio = message.isPortfolio;
    request.submit = message.submit;
    request.settle = message.settle;
    request.imagePaths = message.imagePaths;
    return HandoffService::InjectResult{delivery->inject(request).evicted};
  };
  deps.sessions = [claude = inputs.claudeRegistry, codex = inputs.codexRegistry](Agent agent) {
    std::vector<std::string> apps;
    for (const auto& status : (agent == Agent::codex ? codex : claude)->allStatuses()) apps.push_back(status.appID);
    return apps;
  };
  deps.portfolioRoot = [config = inputs.config]() -> std::optional<fs::path> {
    const auto snapshot = config->get();
    if (!snapshot || snapshot->portfolioRoots.empty()) return std::nullopt;
    return fs::path(TWConfig::canonicalPath(snapshot->portfolioRoots.front().path));
  };
  deps.agentInstalled = [locator = inputs.locator](Agent agent) {
    return locator->locate(agent == Agent::codex ? Tool::codex : Tool::claude).has_value();
  };
  deps.preferredAgent = [config = inputs.config] {
    return PromptDelivery::preferredAgent(config->get()) == pending::AgentKind::codex ? Agent::codex : Agent::claude;
  };
  return std::make_shared<HandoffService>(std::move(deps));
}

}  // namespace tw::HandoffWiring
