// Filling the tool registry: the core tools, the families in their order, the refusing handler
// for the rest, and the app-id wrapper around every handler.
#include <algorithm>
#include <mutex>

#include "TWExecution/UUIDText.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"
#include "Tidewell/Bindings/AgentSessionTools.hpp"
#include "Tidewell/Bindings/AnalyticsTools.hpp"
#include "Tidewell/Bindings/AssetTools.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/DeployCheckTools.hpp"
#include "Tidewell/Bindings/DeployTools.hpp"
#include "Tidewell/Bindings/HandoffTools.hpp"
#include "Tidewell/Bindings/MetadataTools.hpp"
#include "Tidewell/Bindings/CompetitorTools.hpp"
#include "Tidewell/Bindings/PrivacyTools.hpp"
#include "Tidewell/Bindings/QuestionnaireTools.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"
#include "Tidewell/Bindings/ReviewTools.hpp"
#include "Tidewell/Bindings/RunTools.hpp"
#include "TWDomain/Reviews/ReviewReplyPushService.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "Tidewell/Bindings/ShipIosTool.hpp"
#include "Tidewell/Bindings/SetupTools.hpp"
#include "Tidewell/Bindings/SigningTools.hpp"
#include "Tidewell/Bindings/StoreStateTools.hpp"
#include "Tidewell/Bindings/StorePullTools.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/PendingServices.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"
#include "agent-protocol/catalogue/ResourceCatalog.hpp"

namespace tw::AgentBindings {

namespace detail {

std::shared_ptr<AppServices> lock(const ContainerRef& container) {
  if (auto services = container.lock()) return services;
  throw AgentError::notReady("failed", "the application is shutting down");
}

std::string correlationId() { return newUUIDLowercase(); }

bool flag(const ToolArguments& args, std::string_view key) { return args.boolValue(key, false); }

}  // namespace detail

namespace {

// A handler whose service is still a stand-in answers the not-wired error instead of failing
// with an internal error.
Handler guardingPendingServices(Handler handler) {
  return [inner = std::move(handler)](const ToolCall& call) -> JSONValue {
    try {
      return inner(call);
    } catch (const ServiceUnavailable&) {
      throw notWiredError(call.descriptor.name);
    }
  };
}

void bindTool(ToolRegistry& registry, const std::string& name, Handler handler) {
  registry.registerHandler(name, guardingPendingServices(std::move(handler)));
}

}  // namespace

std::shared_ptr<const GatewayCatalog> applicationCatalog() {
  static const std::shared_ptr<const GatewayCatalog> catalog = [] {
    GatewayCatalog::Contents contents;
    contents.tools = CommandCatalog::all();
    contents.catalogHash = CommandCatalog::catalogHash();
    contents.instructions = CommandCatalog::serverInstructions();
    contents.resources = ResourceCatalog::resources();
    contents.templates = ResourceCatalog::templates();
    contents.recognisesResource = [](std::string_view uri) {
      return ResourceCatalog::Target::fromURI(uri).has_value();
    };
    return std::make_shared<const GatewayCatalog>(std::move(contents));
  }();
  return catalog;
}

const std::vector<std::string>& coreToolNames() {
  static const std::vector<std::string> names{
      "agent_activity_get", "system_errors", "system_get",     "config_get",       "job_list",
      "job_wait",           "job_logs",      "job_cancel",     "events_wait",      "doctor",
      "describe",           "call",          "portfolio_list", "portfolio_rescan",
  };
  return names;
}

const std::set<std::string>& systemToolNames() {
  static const std::set<std::string> names{
      "system_update",
      "system_logins",
      "config_patch",
      "config_reload",
      "config_import_legacy",
      "prefs_set",
      "portfolio_roots",
      "portfolio_sweep",
      "portfolio_snapshot_refresh",
      "app_create",
      "app_delete",
      "app_open",
      "app_targets_set",
      "ui_navigate",
      "run_appcheck_scan",
      "metadata_locale_scaffold",
      "metadata_locale_delete",
  };
  return names;
}

const std::set<std::string>& listingToolNames() {
  static const std::set<std::string> names{"metadata_get", "metadata_set", "metadata_push", "store_state_refresh",
                                           "run_start",    "run_control"};
  return names;
}

const std::set<std::string>& analyticsToolNames() {
  static const std::set<std::string> names{"analytics_get", "play_insights_provision"};
  return names;
}

const std::set<std::string>& questionnaireAndReviewToolNames() {
  static const std::set<std::string> names{"questionnaires_get", "questionnaires_set", "questionnaires_init",
                                           "questionnaires_mark_submission", "questionnaires_age_rating_submit",
                                           "questionnaires_import_asc", "questionnaires_export_compliance_apply",
                                           "questionnaires_data_safety_submit",
                                           "reviews_inbox_get", "reviews_inbox_fetch", "reviews_inbox_submit",
                                           "reviews_reply_push", "reviews_batch_fetch", "competitors_set",
                                           "privacy_generate", "privacy_publish", "competitors_get", "competitors_suggest"};
  return names;
}

const std::set<std::string>& implementedToolNames() {
  // The rest of the hand-off, read, setup, signing, store and asset families join this set as
  // they are built; until then their tools answer "not_implemented".
  static const std::set<std::string> names = [] {
    std::set<std::string> all(coreToolNames().begin(), coreToolNames().end());
    all.insert(systemToolNames().begin(), systemToolNames().end());
    all.insert(readToolNames().begin(), readToolNames().end());
    all.insert(listingToolNames().begin(), listingToolNames().end());
    all.insert(storePullToolNames().begin(), storePullToolNames().end());
    all.insert(deployCheckToolNames().begin(), deployCheckToolNames().end());
    all.insert(deployToolNames().begin(), deployToolNames().end());
    all.insert(assetToolNames().begin(), assetToolNames().end());
    all.insert(questionnaireAndReviewToolNames().begin(), questionnaireAndReviewToolNames().end());
    all.insert(signingToolNames().begin(), signingToolNames().end());
    all.insert(analyticsToolNames().begin(), analyticsToolNames().end());
    all.insert(agentSessionToolNames().begin(), agentSessionToolNames().end());
    all.insert(firebaseToolNames().begin(), firebaseToolNames().end());
    all.insert(handoffToolNames().begin(), handoffToolNames().end());
    all.insert(shipToolNames().begin(), shipToolNames().end());
    all.insert(setupToolNames().begin(), setupToolNames().end());
    return all;
  }();
  return names;
}

const std::set<std::string>& unimplementedToolNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> missing;
    for (const ToolDescriptor& tool : CommandCatalog::all())
      if (!implementedToolNames().contains(tool.name)) missing.insert(tool.name);
    return missing;
  }();
  return names;
}

AgentError notWiredError(std::string_view toolName) {
  return AgentError::preconditionFailed(
      std::string(toolName) + " is not wired yet — see MILESTONES.md Agent Surface (AS)", "not_implemented");
}

JSONValue notWiredHandler(const ToolCall& call) { throw notWiredError(call.descriptor.name); }

void registerCore(ToolRegistry& registry, AppServices& services, const Surface& surface) {
  using namespace detail;
  bindTool(registry, "agent_activity_get", agentActivityHandler(surface));
  bindTool(registry, "system_errors", systemErrorsHandler());
  bindTool(registry, "system_get", systemGetHandler(services, surface));
  bindTool(registry, "config_get", configGetHandler(services));
  bindTool(registry, "job_list", jobListHandler(services));
  bindTool(registry, "job_wait", jobWaitHandler(services));
  bindTool(registry, "job_logs", jobLogsHandler(services));
  bindTool(registry, "job_cancel", jobCancelHandler(services));
  bindTool(registry, "events_wait", eventsWaitHandler(surface));
  bindTool(registry, "doctor", doctorHandler(services));
  bindTool(registry, "describe", describeHandler());
  bindTool(registry, "call", callHandler());
  bindTool(registry, "portfolio_list", portfolioListHandler(services));
  bindTool(registry, "portfolio_rescan", portfolioRescanHandler(services));
}

void registerSystem(ToolRegistry& registry, AppServices& services) {
  using namespace detail;
  const AppResolver resolver{services.scanner, services.configStore};
  bindTool(registry, "system_update", systemUpdateHandler(services));
  bindTool(registry, "system_logins", systemLoginsHandler(services));
  bindTool(registry, "config_patch", configPatchHandler(services));
  bindTool(registry, "config_reload", configReloadHandler(services));
  bindTool(registry, "config_import_legacy", configImportLegacyHandler(services, resolver));
  bindTool(registry, "prefs_set", prefsSetHandler(services));
  bindTool(registry, "portfolio_roots", portfolioRootsHandler(services));
  bindTool(registry, "portfolio_sweep", portfolioSweepHandler(services));
  bindTool(registry, "portfolio_snapshot_refresh", portfolioSnapshotRefreshHandler(services));
  bindTool(registry, "app_create", appCreateHandler(services));
  bindTool(registry, "app_delete", appDeleteHandler(services, resolver));
  bindTool(registry, "app_open", appOpenHandler(services, resolver));
  bindTool(registry, "app_targets_set", appTargetsSetHandler(services, resolver));
  bindTool(registry, "ui_navigate", uiNavigateHandler(services, resolver));
  bindTool(registry, "run_appcheck_scan", appcheckScanHandler(services, resolver));
  bindTool(registry, "metadata_locale_scaffold",
           metadataLocaleScaffoldHandler(resolver, services.configStore, services.projectLanes));
  bindTool(registry, "metadata_locale_delete",
           metadataLocaleDeleteHandler(resolver, services.configStore, services.projectLanes));
}

void registerListingTools(ToolRegistry& registry, AppServices& services) {
  const detail::AppResolver resolver{services.scanner, services.configStore};
  bindTool(registry, "metadata_get", metadataGetHandler(resolver, services.configStore, services.paths, metadataReadSources()));
  bindTool(registry, "metadata_set", metadataSetHandler(resolver, services.configStore, services.projectLanes, services.locks));
  MetadataPushFollowUps followUps;
  followUps.ascResync = [client = services.ascClient](const std::string& bundleId) { client->sync(bundleId, true); };
  followUps.rescan = [box = services.rescanBox] { (*box)(); };
  bindTool(registry, "metadata_push",
           metadataPushHandler(resolver, services.projectLanes, services.metadataPush, services.metadataPushFlight,
                               services.locks, std::move(followUps)));
  bindTool(registry, "store_state_refresh", storeStateRefreshHandler(resolver, services.storeStateRefresh));
  bindTool(registry, "run_start", RunTools::runStartHandler(resolver, services.runCoordinator));
  bindTool(registry, "run_control", RunTools::runControlHandler(resolver, services.runCoordinator));
}

void registerQuestionnaireAndReviewTools(ToolRegistry& registry, AppServices& services) {
  const detail::AppResolver resolver{services.scanner, services.configStore};
  std::shared_ptr<const QuestionnairesService> questionnaires = services.questionnaires;
  bindTool(registry, "questionnaires_get",
           questionnairesGetHandler(resolver, questionnaires, [client = services.ascClient] {
             return client->isKeyConfigured();
           }));
  bindTool(registry, "questionnaires_set", questionnairesSetHandler(resolver, services.projectLanes, questionnaires));
  bindTool(registry, "questionnaires_init", questionnairesInitHandler(resolver, services.projectLanes, questionnaires));
  bindTool(registry, "questionnaires_mark_submission",
           questionnairesMarkSubmissionHandler(resolver, services.projectLanes, questionnaires));
  bindTool(registry, "questionnaires_age_rating_submit", questionnairesAgeRatingSubmitHandler(resolver, questionnaires));
  bindTool(registry, "questionnaires_data_safety_submit", questionnairesDataSafetySubmitHandler(resolver, questionnaires));
  bindTool(registry, "questionnaires_export_compliance_apply",
           questionnairesExportComplianceApplyHandler(resolver, services.projectLanes, services.locks));
  bindTool(registry, "questionnaires_import_asc",
           questionnairesImportAscHandler(resolver, services.projectLanes, questionnaires));

  std::shared_ptr<const ReviewReplyPushService> replies = services.reviewReplyPush;
  bindTool(registry, "reviews_inbox_get", reviewsInboxGetHandler(resolver));
  bindTool(registry, "reviews_inbox_fetch", reviewsInboxFetchHandler(resolver, replies));
  bindTool(registry, "reviews_inbox_submit", reviewsInboxSubmitHandler(resolver, replies));
  bindTool(registry, "reviews_reply_push", reviewsReplyPushHandler(resolver, replies));
  bindTool(registry, "reviews_batch_fetch", reviewsBatchFetchHandler(services.csBatch));
  bindTool(registry, "competitors_set", competitorsSetHandler(resolver, services.projectLanes, services.competitorsService));
  bindTool(registry, "privacy_generate", privacyGenerateHandler(resolver, services.projectLanes, services.privacyService));
  bindTool(registry, "privacy_publish",
           privacyPublishHandler(resolver, services.privacyService, services.projectLanes, services.rescanBox));
  bindTool(registry, "competitors_get", competitorsGetHandler(resolver, services.competitorsService));
  bindTool(registry, "competitors_suggest", competitorsSuggestHandler(resolver, services.competitorsService));
}

void registerHandoffTools(ToolRegistry& registry, AppServices& services) {
  HandoffToolDeps deps;
  deps.resolver = detail::AppResolver{services.scanner, services.configStore};
  deps.configStore = services.configStore;
  deps.handoffs = services.handoffs;
  deps.lanes = services.projectLanes;
  deps.session = [claude = services.claudeRegistry, codex = services.codexRegistry](
                     HandoffService::Agent agent, const std::string& appId) -> std::optional<HandoffSessionReport> {
    const std::optional<AgentSessionStatus> status = (agent == HandoffService::Agent::codex ? codex : claude)->status(appId);
    if (!status) return std::nullopt;
    return HandoffSessionReport{status->running, status->idleSeconds,
                                status->phase ? std::optional(toString(*status->phase)) : std::nullopt,
                                status->pendingRequests};
  };
  deps.allowDestructive = [weak = services.weak_from_this()] {
    const auto container = weak.lock();
    return container && container->currentGuardrails().allowDestructive;
  };
  bindTool(registry, "handoff_start", handoffStartHandler(deps));
  bindTool(registry, "handoff_clear", handoffClearHandler(deps));
  bindTool(registry, "handoff_status", handoffStatusHandler(deps));
  bindTool(registry, "handoff_wait", handoffWaitHandler(deps));
  bindTool(registry, "prompt_get", promptGetHandler(deps));
}

void registerAnalyticsTools(ToolRegistry& registry, AppServices& services) {
  const detail::AppResolver resolver{services.scanner, services.configStore};
  bindTool(registry, "analytics_get", analyticsGetHandler(analyticsServices(services, resolver)));
  bindTool(registry, "play_insights_provision",
           playInsightsProvisionHandler(services.playInsightsService, services.playInsightsProvisioning));
}

ToolRegistry registerAll(AppServices& services, const Surface& surface) {
  ToolRegistry registry(applicationCatalog());
  registerCore(registry, services, surface);
  // The families in their fixed order: reads, deploy, hand-offs, writes, system, assets, store
  // forms, signing, ship, release, setup. Of the reads and writes only the listing, store-state,
  // store-pull, deploy-check and asset tools exist so far.
  registerReadTools(registry, services);
  registerListingTools(registry, services);
  registerStorePullTools(registry, services);
  registerAnalyticsTools(registry, services);
  registerFirebaseTools(registry, services);
  registerSystem(registry, services);
  registerAssetTools(registry, services);
  registerDeployCheckTools(registry, services);
  registerDeployTools(registry, services);
  registerAgentSessionTools(registry, services);
  registerHandoffTools(registry, services);
  registerQuestionnaireAndReviewTools(registry, services);
  registerSigning(registry, services);
  registerShipTools(registry, services);
  registerSetup(registry, services);
  for (const std::string& name : unimplementedToolNames()) registry.registerHandler(name, notWiredHandler);

  // The setup tools answer an unknown app with their own hints (status) or leave it out (guide).
  registry.wrapHandlers(
      [scanner = services.scanner, store = services.configStore](const std::string& reference) {
        return resolveApp(reference, *scanner, *store).summary.id;
      },
      {"setup_status", "setup_guide"});
  return registry;
}

}  // namespace tw::AgentBindings
