#include "Tidewell/Bindings/ShipIosTool.hpp"

#include <thread>

#include "TWCore/EventBus.hpp"
#include "TWDomain/Deploy/DeployService.hpp"
#include "TWDomain/Gateway/ToolRegistry.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "TWDomain/Release/IosShipPlanner.hpp"
#include "TWDomain/Release/ShipIosPipeline.hpp"
#include "TWDomain/Release/ShipIosStages.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCRegister.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/DeployTools.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace {

using IosShipAudit::Stage;

// Shared by the handler, the run's thread and the job's canceller.
struct ShipCancelBox {
  std::mutex lock;
  std::stop_source stop;
  std::optional<std::string> deployJobID;
  bool cancelled = false;

  void recordDeployJob(const std::string& jobId) {
    std::lock_guard guard(lock);
    deployJobID = jobId;
  }
  // Stops the run and any deploy it started.
  bool cancel(JobManager& jobs) {
    std::optional<std::string> child;
    {
      std::lock_guard guard(lock);
      cancelled = true;
      child = deployJobID;
    }
    stop.request_stop();
    if (child) jobs.cancel(*child);
    return true;
  }
};

struct ShipServices {
  detail::AppResolver resolver;
  detail::ContainerRef container;
  std::shared_ptr<TWPrefsStore> prefsStore;
  std::shared_ptr<JobManager> jobs;
  std::shared_ptr<ShipIosRunGuard> runs;
  std::shared_ptr<ToolLocator> locator;
  std::shared_ptr<ASCClient> ascClient;
  std::shared_ptr<ASCRegister> ascRegister;
  std::shared_ptr<QuestionnairesService> questionnaires;
  std::shared_ptr<DeployService> deployService;
  std::shared_ptr<HandoffService> handoffs;
  std::shared_ptr<EventBus> bus;
};

std::string allStageNames() {
  std::string names;
  for (Stage stage : IosShipAudit::allStages()) names += (names.empty() ? "" : ", ") + std::string(IosShipAudit::toString(stage));
  return names;
}

std::optional<std::set<Stage>> chosenStages(const ToolArguments& args) {
  const std::optional<std::vector<std::string>> names = args.stringArray("stages");
  if (!names || names->empty()) return std::nullopt;
  std::set<Stage> stages;
  for (const std::string& name : *names) {
    const std::optional<Stage> stage = IosShipAudit::stageFromString(name);
    if (!stage) throw AgentError::badInput("unknown stage " + name + "; known: " + allStageNames(), "stages");
    stages.insert(*stage);
  }
  return stages;
}

std::string chosenLane(const ToolArguments& args) {
  const std::optional<JSONValue> value = args.value("lane");
  if (!value || !value->stringPointer()) return "ios_testflight";
  const std::string lane = *args.string("lane");
  if (lane == "testflight" || lane == "ios_testflight") return "ios_testflight";
  if (lane == "app_store" || lane == "ios_app_store") return "ios_app_store";
  throw AgentError::badInput("testflight or app_store", "lane");
}

ShipIosStages::Deps stageDeps(const ShipServices& services) {
  ShipIosStages::Deps deps;
  deps.config = [container = services.container]() -> std::optional<TWConfig> {
    try {
      return detail::lock(container)->config();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  deps.prefs = [prefs = services.prefsStore] { return prefs ? prefs->load() : TWPrefs{}; };
  deps.locator = services.locator;
  deps.ascCachedState = [client = services.ascClient](const std::string& bundleId) -> std::optional<IosStoreState> {
    return client ? client->cachedState(bundleId) : std::nullopt;
  };
  deps.ascRegister = [registrar = services.ascRegister](const std::string& keyPath, const std::string& bundleId,
                                                        const std::string& name, std::stop_token stop) {
    return registrar->registerApp(keyPath, bundleId, name, stop);
  };
  deps.submitAgeRating = [questionnaires = services.questionnaires](const std::filesystem::path& root,
                                                                     const std::string& appId,
                                                                     const AgeRatingDeclaration& declaration) {
    return questionnaires->submitAgeRating(root, appId, declaration);
  };
  deps.startDeploy = [deploys = services.deployService](const std::string& appId, const std::filesystem::path& root,
                                                        const DeployRequest& request) {
    try {
      return deploys->start(appId, root, request);
    } catch (const DeployStartError& error) {
      throw deployStartAgentError(error);
    }
  };
  deps.jobs = services.jobs;
  deps.startHandoff = [handoffs = services.handoffs](const HandoffService::Request& request,
                                                     const std::optional<AppSummary>& app,
                                                     const std::filesystem::path& root, const AgentContext& caller) {
    return handoffs->start(request, app, root, caller);
  };
  deps.onDeployStarted = [](const std::string&) {};
  return deps;
}

JSONValue previewJSON(const IosShipAudit::Readiness& readiness, const std::string& lane, bool deployArmed) {
  JSONValue stages = JSONValue::array();
  for (const IosShipAudit::StageState& state : readiness.stages)
    stages.push(JSONValue::object({{"stage", IosShipAudit::toString(state.stage)},
                                   {"status", IosShipAudit::toString(state.status)},
                                   {"detail", state.detail}}));
  JSONValue plan = JSONValue::array();
  for (const auto& [stage, step] : IosShipPlanner::next(readiness, deployArmed))
    plan.push(JSONValue::object({{"stage", IosShipAudit::toString(stage)}, {"step", step.description()}}));
  return JSONValue::object(
      {{"canRun", readiness.canRun},
       {"bailReason", readiness.bailReason ? JSONValue(*readiness.bailReason) : JSONValue()},
       {"lane", lane},
       {"stages", std::move(stages)},
       {"plan", std::move(plan)},
       {"note", "runs flutter create / fastlane scaffold / ASC register / skill handoffs / the store upload (when "
                "deployArmed)"}});
}

JobEvent terminalEvent(const ShipIosPipeline::Outcome& outcome) {
  using Kind = ShipIosPipeline::Outcome::Kind;
  const std::string stage = outcome.stage ? std::string(IosShipAudit::toString(*outcome.stage)) : std::string();
  switch (outcome.kind) {
    case Kind::completed: return JobEvent::done(0);
    case Kind::paused: return JobEvent::done(2);
    case Kind::blocked: return JobEvent::error("blocked at " + stage + ": " + outcome.text);
    case Kind::failed: return JobEvent::error(stage + " failed: " + outcome.text);
    case Kind::cannotRun: return JobEvent::error(outcome.text);
    case Kind::cancelled: return JobEvent::error("cancelled");
  }
  return JobEvent::error("cancelled");
}

void runShipIosJob(ShipServices services, std::string jobId, std::string appId, ShipIosPipeline::Options options,
                   std::shared_ptr<ShipIosStages> frame, std::shared_ptr<ShipCancelBox> box) {
  JobManager& jobs = *services.jobs;
  const std::stop_token stop = box->stop.get_token();
  ShipIosPipeline::Deps deps;
  deps.audit = [frame] { return std::optional(frame->audit()); };
  deps.execute = [frame, stop](Stage stage, const IosShipAudit::Readiness& readiness) {
    frame->execute(stage, readiness, stop);
  };
  deps.log = [&jobs, jobId](const std::string& line) { jobs.append(jobId, JobEvent::log(JobEvent::Stream::meta, line)); };
  deps.onStage = [&jobs, jobId](std::optional<Stage> stage) {
    jobs.append(jobId, JobEvent::status(stage ? std::string(IosShipAudit::toString(*stage)) : "running"));
  };
  deps.notice = [&jobs, jobId](const ShipIosPipeline::Notice& notice) {
    jobs.append(jobId, JobEvent::log(JobEvent::Stream::meta, "👤 " + notice.title + " — " + notice.detail));
  };
  ShipIosPipeline::Outcome outcome;
  try {
    outcome = ShipIosPipeline::run(options, deps, stop);
  } catch (const std::exception& error) {
    // The pipeline itself never fails; an audit that threw is no audit.
    outcome = {ShipIosPipeline::Outcome::Kind::cannotRun, std::nullopt, error.what()};
  }
  std::map<std::string, std::string> detail;
  std::string phase = "done";
  const JSONValue outcomeJSON = outcome.json();
  if (const JSONValue::Object* members = outcomeJSON.objectValue()) {
    for (const auto& [key, value] : *members) detail[key] = value.stringValue().value_or("");
    if (auto status = detail.find("status"); status != detail.end()) phase = status->second;
  }
  jobs.append(jobId, JobEvent::status(phase, std::nullopt, std::nullopt, detail));
  jobs.append(jobId, terminalEvent(outcome));
  services.runs->end(appId);
}

Handler shipIosRunHandler(ShipServices services) {
  return [services = std::move(services)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = services.resolver.resolve(appId);
    if (const auto& session = call.context.session;
        session && (session->kind == "claude" || session->kind == "codex") && session->appId == appId)
      throw AgentError::selfReference(session->kind, appId);
    const std::optional<std::set<Stage>> stages = chosenStages(args);
    const std::string lane = chosenLane(args);
    const bool deployArmed = args.boolValue("deployArmed", false);
    auto box = std::make_shared<ShipCancelBox>();

    if (!detail::flag(args, "confirm")) {
      const ShipIosStages preview(app.summary, app.root, stageDeps(services), call.context, lane, nullptr);
      throw AgentError::confirmRequired("ship_ios_run", previewJSON(preview.audit(), lane, deployArmed));
    }
    const std::string& resolvedId = app.summary.id;
    if (!services.runs->tryBegin(resolvedId))
      throw AgentError(AgentError::Code::busy, ShipIosRunGuard::busyMessage(), {{"appId", JSONValue(resolvedId)}});
    std::string jobId;
    try {
      jobId = services.jobs
                  ->create("ship_ios", {{"appId", appId}, {"lane", lane}, {"platform", "ios"}},
                           [box, jobs = std::weak_ptr<JobManager>(services.jobs)] {
                             if (auto manager = jobs.lock()) return box->cancel(*manager);
                             box->stop.request_stop();
                             return true;
                           })
                  .id;
    } catch (...) {
      services.runs->end(resolvedId);
      throw;
    }
    ShipIosStages::Deps deps = stageDeps(services);
    deps.onDeployStarted = [box](const std::string& deployJobId) { box->recordDeployJob(deployJobId); };
    deps.bus = services.bus;
    deps.origin = call.context.origin;
    auto frame = std::make_shared<ShipIosStages>(
        app.summary, app.root, std::move(deps), call.context, lane,
        [jobs = services.jobs, jobId](const std::string& line) {
          jobs->append(jobId, JobEvent::log(JobEvent::Stream::meta, line));
        });
    std::thread(runShipIosJob, services, jobId, resolvedId, ShipIosPipeline::Options{stages, lane, deployArmed}, frame,
                box)
        .detach();

    JSONValue stageNames;
    if (stages) {
      stageNames = JSONValue::array();
      for (Stage stage : *stages) stageNames.push(IosShipAudit::toString(stage));
    }
    return JSONValue::object({{"jobId", jobId},
                              {"appId", appId},
                              {"lane", lane},
                              {"stages", std::move(stageNames)},
                              {"deployArmed", deployArmed}});
  };
}

}  // namespace

const std::set<std::string>& shipToolNames() {
  static const std::set<std::string> names{"ship_ios_run"};
  return names;
}

ShipIosStages::Deps shipIosStageDeps(AppServices& services) {
  ShipServices ship{detail::AppResolver{services.scanner, services.configStore}, services.weak_from_this(),
                    services.prefsStore, services.jobs, services.shipIosRuns, services.toolLocator,
                    services.ascClient, services.ascRegister, services.questionnaires, services.deployService,
                    services.handoffs, services.bus};
  ShipIosStages::Deps deps = stageDeps(ship);
  deps.bus = services.bus;
  return deps;
}

void registerShipTools(ToolRegistry& registry, AppServices& services) {
  registry.registerHandler(
      "ship_ios_run",
      shipIosRunHandler({detail::AppResolver{services.scanner, services.configStore}, services.weak_from_this(),
                         services.prefsStore, services.jobs, services.shipIosRuns, services.toolLocator,
                         services.ascClient, services.ascRegister, services.questionnaires, services.deployService,
                         services.handoffs, services.bus}));
}

}  // namespace tw::AgentBindings
