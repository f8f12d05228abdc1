#include "Tidewell/Container/HandoffWiring.hpp"

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BundledSkills.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"
#include "TWDomain/Handoffs/FeatureTourRuns.hpp"
#include "TWDomain/Handoffs/HandoffInputs.hpp"
#include "TWDomain/Handoffs/HandoffPrompts.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/Privacy/PrivacyMarkerStore.hpp"
#include "TWDomain/Reviews/CSBatchService.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWExecution/AgentSessionRegistry.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Container/PromptDelivery.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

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
  HandoffPrompts::Deps promptDeps;
  promptDeps.builder = PromptBuilder(BundledSkills::skillsDirectory(inputs.resourcesFolder));
  deps.promptBuilder = promptDeps.builder;
  promptDeps.googleEmail = [store = inputs.configStore]() -> std::optional<std::string> {
    return store ? ServiceWiring::googleEmail(*store) : std::nullopt;
  };
  promptDeps.rankedApps = inputs.rankedApps;
  promptDeps.digestSummary = inputs.digestSummary;
  if (!inputs.stagingFolder.empty())
    promptDeps.stageRankedApps = [folder = inputs.stagingFolder](const JSONValue& ranked) -> std::optional<std::string> {
      const fs::path file = folder / "plan-this-week-ranked-apps.json";
      try {
        fs::create_directories(folder);
        AtomicFile::write(AtomicFile::encodeJSON(ranked), file, static_cast<mode_t>(0600));
      } catch (const std::exception&) {
        return std::nullopt;
      }
      return file.string();
    };
  if (inputs.competitors)
    promptDeps.competitorPrompt = [competitors = inputs.competitors](const std::string& appId, const fs::path& project) {
      const auto memo = competitors->memoPrompt(appId, project);
      return std::pair{memo.prompt, memo.skillAvailable};
    };
  promptDeps.featureTourRuns = [](const fs::path& project) {
    std::vector<HandoffPrompts::TourRun> runs;
    for (const FeatureTourRun& run : FeatureTourRuns::list(project)) runs.push_back({run.timestamp, run.pngPaths});
    return runs;
  };
  deps.buildPrompt = [prompts = std::make_shared<const HandoffPrompts>(std::move(promptDeps))](
                         const std::string& feature, const std::optional<AppSummary>& app, const fs::path& cwd,
                         const HandoffService::Params& params) { return prompts->build(feature, app, cwd, params); };
  HandoffInputs::Deps inputDeps;
  if (inputs.competitors)
    inputDeps.stageCompetitors = [competitors = inputs.competitors](const std::string& appId, const fs::path& project,
                                                                    std::int64_t days) {
      competitors->stageMemoInput(appId, project, days);
    };
  inputDeps.clearPrivacy = [](const fs::path& project) { PrivacyMarkerStore::clear(project); };
  deps.stageInputs = [stager = std::make_shared<const HandoffInputs>(std::move(inputDeps))](
                         const std::string& feature, const std::optional<AppSummary>& app, const fs::path& root,
                         const HandoffService::Params& params) { return stager->stage(feature, app, root, params); };
  deps.readPrivacy = [](const fs::path& project) -> std::optional<HandoffService::PrivacyResult> {
    const auto marker = PrivacyMarkerStore::read(project);
    if (!marker) return std::nullopt;
    return HandoffService::PrivacyResult{marker->writtenAt, marker->locale, marker->bytes, marker->markdown};
  };
  deps.clearPrivacy = [](const fs::path& project) { PrivacyMarkerStore::clear(project); };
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

void wireSkillPrompts(CSBatchService& batch, CompetitorsService& competitors, std::shared_ptr<PromptDelivery> delivery,
                      std::shared_ptr<ConfigSnapshotBox> config, const fs::path& resourcesFolder) {
  const PromptBuilder builder(BundledSkills::skillsDirectory(resourcesFolder));
  batch.deps.buildPrompt = [builder](const std::string& appId, const fs::path& root, const std::string& applicationId) {
    const PromptResponse response =
        builder.build(appId, "cs_review_inbox", root,
                              applicationId.empty() ? std::nullopt : std::optional<std::string>(applicationId));
    return CSBatchService::PromptText{response.prompt, response.skillAvailable};
  };
  batch.deps.sessionCapacity = AgentSessionRegistry::capacity;
  batch.deps.injectPrompt = [delivery, config](const std::string& appId, const fs::path& root, const std::string& text) {
    PromptDelivery::Inject request;
    request.kind = PromptDelivery::preferredAgent(config->get());
    request.appID = appId;
    request.displayName = appId;
    request.cwd = root;
    request.text = text;
    delivery->inject(request);
  };
  competitors.deps.buildPrompt = [builder](const std::string& appId, const fs::path& project, const std::string& pkg) {
    const PromptResponse response = builder.build(
        appId, std::string(CompetitorsService::memoFeature), project,
        pkg.empty() ? std::nullopt : std::optional<std::string>(pkg));
    return CompetitorsService::PromptText{response.prompt, response.skillAvailable};
  };
}

}  // namespace tw::HandoffWiring
