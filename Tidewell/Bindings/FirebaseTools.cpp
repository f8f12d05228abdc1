// The Firebase set-up tools: firebase_get reads tool readiness, the signed-in user's projects and
// Analytics accounts, or one app's Firebase wiring; firebase_project_create and firebase_project_add
// create a Google Cloud project with Firebase or turn Firebase on for an existing one, as jobs;
// firebase_provision wires a Firebase project into an app's files and
// firebase_reactivate_flutterfire re-installs the flutterfire tool, as jobs.
#include "TWCore/BlockingIO.hpp"
#include "TWDomain/Firebase/FirebaseCreateRunner.hpp"
#include "TWDomain/Firebase/FirebaseService.hpp"
#include "TWDomain/Firebase/FlutterfireRunner.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWExecution/JobManager.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"
#include "Tidewell/Bindings/BackgroundJob.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace {

Handler firebaseGetHandler(detail::AppResolver resolver, std::shared_ptr<FirebaseService> firebase) {
  return [resolver = std::move(resolver), firebase = std::move(firebase)](const ToolCall& call) -> JSONValue {
    const std::string view = call.args.requireString("view");
    if (view == "cli_status") return firebase->cliStatus().toJSON();
    if (view == "projects") return firebase->listProjects().toJSON();
    if (view == "analytics_accounts") return firebase->listAnalyticsAccounts().toJSON();
    if (view != "app_state") throw AgentError::badInput("cli_status | projects | analytics_accounts | app_state", "view");
    const ResolvedApp app = resolver.resolve(call.args.requireString("appId"));
    return BlockingIO::run([&] { return FirebaseService::appState(app.root).toJSON(); });
  };
}

// The project id goes into Google API addresses: it must be a real Cloud project id first.
void checkFirebaseProjectId(const std::string& projectId) {
  try {
    FirebaseProvisioningClient::validateProjectID(projectId);
  } catch (const GoogleMessageError& invalid) {
    throw AgentError::badInput(invalid.message(), "projectId");
  }
}

JSONValue addFirebaseResultJSON(const AddFirebaseResult& result) {
  return JSONValue::object(
      {{"status", result.status == AddFirebaseResult::Status::created ? "created" : "already_enabled"},
       {"detail", result.detail ? JSONValue(*result.detail) : JSONValue()}});
}

Handler firebaseProjectAddHandler(std::shared_ptr<JobManager> jobs, std::shared_ptr<FirebaseService> firebase) {
  return [jobs = std::move(jobs), firebase = std::move(firebase)](const ToolCall& call) -> JSONValue {
    const std::string projectId = call.args.requireString("projectId");
    const std::string locationId = call.args.requireString("locationId");
    checkFirebaseProjectId(projectId);
    if (!detail::flag(call.args, "confirm"))
      throw AgentError::confirmRequired("firebase_project_add",
                                        JSONValue::object({{"enables", "Firebase on the GCP project"},
                                                           {"projectId", projectId},
                                                           {"locationId", locationId}}));
    auto box = std::make_shared<LateCancelBox>();
    const std::string jobId =
        jobs->create("firebase_add", {{"projectId", projectId}}, [box] { return box->cancel(); }).id;
    startBackgroundJob(box, [jobs, firebase, jobId, projectId, locationId](std::stop_token stop) {
      jobs->append(jobId, JobEvent::status("adding", std::nullopt, std::nullopt,
                                           {{"projectId", projectId}, {"locationId", locationId}}));
      try {
        const AddFirebaseResult result = firebase->addFirebase(projectId, locationId);
        jobs->append(jobId, JobEvent::log(JobEvent::Stream::meta, addFirebaseResultJSON(result).encoded()));
        jobs->append(jobId, JobEvent::status("done", std::nullopt, std::nullopt, {{"projectId", projectId}}));
        jobs->append(jobId, JobEvent::done(0));
      } catch (const std::exception& failure) {
        jobs->append(jobId, JobEvent::error(stop.stop_requested() ? "cancelled" : "gcp: " + std::string(failure.what())));
      }
    });
    return JSONValue::object({{"jobId", jobId}, {"projectId", projectId}});
  };
}

Handler firebaseProjectCreateHandler(std::shared_ptr<JobManager> jobs, std::shared_ptr<FirebaseCreateRunner> runner) {
  return [jobs = std::move(jobs), runner = std::move(runner)](const ToolCall& call) -> JSONValue {
    FirebaseCreateRunner::Request request;
    request.projectId = call.args.requireString("projectId");
    request.displayName = call.args.requireString("displayName");
    request.locationId = call.args.requireString("locationId");
    request.addAnalytics = detail::flag(call.args, "addAnalytics");
    if (std::optional<std::string> account = call.args.string("analyticsAccountId"); account && !account->empty())
      request.analyticsAccountId = std::move(account);
    try {
      FirebaseService::validateCreate(request.projectId, request.displayName, request.addAnalytics,
                                      request.analyticsAccountId);
    } catch (const FirebaseServiceError& invalid) {
      throw AgentError::badInput(invalid.what(), "projectId");
    }
    if (!detail::flag(call.args, "confirm"))
      throw AgentError::confirmRequired("firebase_project_create",
                                        JSONValue::object({{"creates", "a GCP project + Firebase (billable resources)"},
                                                           {"projectId", request.projectId},
                                                           {"displayName", request.displayName},
                                                           {"locationId", request.locationId},
                                                           {"addAnalytics", request.addAnalytics}}));
    auto box = std::make_shared<LateCancelBox>();
    const std::string jobId =
        jobs->create("firebase_create", {{"projectId", request.projectId}}, [box] { return box->cancel(); }).id;
    startBackgroundJob(box, [jobs, runner, jobId, request](std::stop_token stop) {
      try {
        runner->run(request, [&](JobEvent event) { jobs->append(jobId, std::move(event)); }, stop);
      } catch (const FirebaseCreateRunner::Cancelled&) {
        // The runner reported it.
      }
      if (!jobs->isDone(jobId)) jobs->append(jobId, stop.stop_requested() ? JobEvent::error("cancelled") : JobEvent::done(0));
    });
    return JSONValue::object({{"jobId", jobId}, {"projectId", request.projectId}});
  };
}

// The deploy-lock guard: a running deploy of either platform refuses the work.
void checkNoDeployOfApp(const LockManager& locks, const std::string& appId, const std::string& whileRunning) {
  for (const char* platform : {"android", "ios"}) {
    if (auto holder = locks.holder(appId, platform)) {
      auto nullable = [](const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); };
      throw AgentError::conflict("a " + std::string(platform) + whileRunning, "lock_held",
                                 {{"jobId", nullable(holder->jobId)}, {"lane", nullable(holder->lane)}});
    }
  }
}

// Ends the job when the work returned without a terminal event.
void endJobIfOpen(JobManager& jobs, const std::string& jobId, const std::stop_token& stop) {
  if (!jobs.isDone(jobId)) jobs.append(jobId, stop.stop_requested() ? JobEvent::error("cancelled") : JobEvent::done(0));
}

struct ProvisionContext {
  detail::AppResolver resolver;
  std::shared_ptr<LockManager> locks;
  std::shared_ptr<JobManager> jobs;
  std::shared_ptr<ProjectLanes> lanes;
  std::shared_ptr<FlutterfireRunner> runner;
  std::function<void()> rescan;
};

Handler firebaseProvisionHandler(ProvisionContext context) {
  return [context = std::move(context)](const ToolCall& call) -> JSONValue {
    const std::string appId = call.args.requireString("appId");
    const std::string projectId = call.args.requireString("firebaseProjectId");
    checkFirebaseProjectId(projectId);
    const std::vector<std::string> requested = call.args.stringArray("platforms").value_or(std::vector<std::string>{});
    if (requested.empty()) throw AgentError::badInput("android and/or ios", "platforms");
    const ResolvedApp app = context.resolver.resolve(appId);
    const FirebaseStateResponse state = BlockingIO::run([&] { return FirebaseService::appState(app.root); });
    std::vector<std::string> platforms;
    try {
      platforms = FirebaseService::resolvePlatforms(requested, state.platforms.empty() ? requested : state.platforms);
    } catch (const FirebaseServiceError& refused) {
      throw AgentError::badInput(refused.what(), "platforms");
    }
    const std::string key = app.summary.id;
    checkNoDeployOfApp(*context.locks, key, " deploy holds the lock");
    const bool wirePubspec = call.args.boolValue("wirePubspec", true);
    const bool wireMainDart = call.args.boolValue("wireMainDart", true);
    JSONValue platformList = JSONValue::array();
    for (const std::string& platform : platforms) platformList.push(platform);
    if (!detail::flag(call.args, "confirm"))
      throw AgentError::confirmRequired("firebase_provision",
                                        JSONValue::object({{"runs", "flutterfire configure"},
                                                           {"firebaseProjectId", projectId},
                                                           {"platforms", platformList},
                                                           {"wirePubspec", wirePubspec},
                                                           {"wireMainDart", wireMainDart}}));
    auto box = std::make_shared<LateCancelBox>();
    const std::string jobId = context.jobs
                                  ->create("firebase_provision", {{"appId", appId}, {"firebaseProjectId", projectId}},
                                           [box] { return box->cancel(); })
                                  .id;
    const FlutterfireRunner::Request request{app.root, projectId, platforms, wirePubspec, wireMainDart};
    startBackgroundJob(box, [context, jobId, key, request](std::stop_token stop) {
      JobManager& jobs = *context.jobs;
      try {
        checkNoDeployOfApp(*context.locks, key,
                           " deploy of " + key + " is running — its project files can't be rewritten under it");
        context.lanes->withLane(
            ProjectLanes::Key{key, ProjectLanes::Lane::tree()}, std::chrono::seconds(600),
            [&] {
              try {
                context.runner->run(request, [&](JobEvent event) { jobs.append(jobId, std::move(event)); }, stop);
              } catch (const FlutterfireRunner::Cancelled&) {
                // The runner reported it.
              }
            },
            stop);
        endJobIfOpen(jobs, jobId, stop);
      } catch (const AgentError& refused) {
        if (!jobs.isDone(jobId)) jobs.append(jobId, JobEvent::error(toString(refused.code) + ": " + refused.message));
      } catch (const std::exception& failure) {
        if (!jobs.isDone(jobId)) jobs.append(jobId, JobEvent::error(failure.what()));
      }
      if (context.rescan) context.rescan();
    });
    return JSONValue::object({{"jobId", jobId}, {"appId", appId}, {"platforms", platformList}});
  };
}

Handler firebaseReactivateFlutterfireHandler(std::shared_ptr<JobManager> jobs, std::shared_ptr<FlutterfireRunner> runner) {
  return [jobs = std::move(jobs), runner = std::move(runner)](const ToolCall&) -> JSONValue {
    auto box = std::make_shared<LateCancelBox>();
    const std::string jobId = jobs->create("flutterfire_reactivate", {}, [box] { return box->cancel(); }).id;
    startBackgroundJob(box, [jobs, runner, jobId](std::stop_token stop) {
      try {
        runner->reactivate([&](JobEvent event) { jobs->append(jobId, std::move(event)); }, stop);
      } catch (const FlutterfireRunner::Cancelled&) {
        // The runner reported it.
      }
      endJobIfOpen(*jobs, jobId, stop);
    });
    return JSONValue::object({{"jobId", jobId}});
  };
}

}  // namespace

void registerFirebaseTools(ToolRegistry& registry, AppServices& services) {
  const detail::AppResolver resolver{services.scanner, services.configStore};
  registry.registerHandler("firebase_get", firebaseGetHandler(resolver, services.firebaseService));
  registry.registerHandler("firebase_project_create",
                           firebaseProjectCreateHandler(services.jobs, services.firebaseCreateRunner));
  registry.registerHandler("firebase_project_add", firebaseProjectAddHandler(services.jobs, services.firebaseService));
  registry.registerHandler(
      "firebase_provision",
      firebaseProvisionHandler({resolver, services.locks, services.jobs, services.projectLanes, services.flutterfireRunner,
                                [box = services.rescanBox] { (*box)(); }}));
  registry.registerHandler("firebase_reactivate_flutterfire",
                           firebaseReactivateFlutterfireHandler(services.jobs, services.flutterfireRunner));
}

const std::set<std::string>& firebaseToolNames() {
  static const std::set<std::string> names{"firebase_get", "firebase_project_create", "firebase_project_add",
                                           "firebase_provision", "firebase_reactivate_flutterfire"};
  return names;
}

}  // namespace tw::AgentBindings
