// release_submit: resumes an iOS release without rebuilding, as a job that uploads a missing build
// when asked, waits for Apple's processing and submits the build for review through deploys.
#include <condition_variable>
#include <thread>

#include "TWCore/EventBus.hpp"
#include "TWDomain/Deploy/DeployService.hpp"
#include "TWDomain/DeployChecks/PreflightRunner.hpp"
#include "TWDomain/DeployChecks/ReleaseReadiness.hpp"
#include "TWDomain/DeployChecks/ReleaseWait.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"
#include "TWDomain/Gateway/ToolRegistry.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Bindings/DeployCheckTools.hpp"
#include "Tidewell/Bindings/DeployTools.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace {

// Shared by the handler, the job's thread and the job's canceller.
struct ReleaseCancelBox {
  std::mutex lock;
  std::condition_variable_any woken;
  std::stop_source stop;
  std::optional<std::string> deployJobID;
};

struct ReleaseServices {
  detail::AppResolver resolver;
  std::shared_ptr<ASCClient> ascClient;
  std::shared_ptr<PlayClient> playClient;
  std::shared_ptr<JobManager> jobs;
  std::shared_ptr<PreflightRunner> preflightRunner;
  std::shared_ptr<DeployService> deployService;
  std::shared_ptr<EventBus> bus;
  std::shared_ptr<ReleaseSubmissionGate> gate;
};

ReleaseReadiness readiness(const ReleaseServices& services, const ReleaseTarget& target) {
  if (target.platform == Platform::ios) {
    const std::optional<std::string> bundleId = ProjectReader::iosBundleId(target.app.root);
    if (!bundleId) throw AgentError::badInput("iOS bundle ID missing", "appId");
    return ReleaseReadiness::forIos(services.ascClient->sync(*bundleId, false), target.version, target.buildNumber);
  }
  const std::optional<std::string> package = target.app.summary.androidApplicationId;
  if (!package) throw AgentError::badInput("Android package ID missing", "appId");
  return ReleaseReadiness::forAndroid(services.playClient->sync(*package, false), target.version, target.buildNumber,
                                      "production");
}

void throwIfCancelled(const std::stop_token& stop) {
  if (stop.stop_requested()) throw ReleaseWaitCancelled();
}

// One child deploy job, run to its end.
void runReleaseDeploy(const ReleaseServices& services, const ReleaseTarget& target, const DeployRequest& request,
                      const std::string& releaseJobId, const std::string& origin, ReleaseCancelBox& box) {
  const std::stop_token stop = box.stop.get_token();
  throwIfCancelled(stop);
  const PreflightResult preflight = services.preflightRunner->runIos(target.app.summary.id, target.app.root);
  if (!preflight.ok) {
    std::string messages;
    for (const PreflightCheck& check : preflight.checks)
      if (!check.ok) messages += (messages.empty() ? "" : "; ") + check.message;
    throw AgentError::preconditionFailed(messages, "preflight_required");
  }
  if (AnswersIO::iosAnswersExists(target.app.root) && !AnswersIO::reviewMarkers(AnswersIO::readIos(target.app.root)).empty())
    throw AgentError::preconditionFailed("Resolve saved iOS questionnaire review markers before submission.",
                                         "review_markers");
  throwIfCancelled(stop);
  DeployService::Started started;
  try {
    started = services.deployService->start(target.app.summary.id, target.app.root, request);
  } catch (const DeployStartError& error) {
    throw deployStartAgentError(error);
  }
  services.bus->publish(TWEvent::DeployStarted{started.appId, started.platform, started.jobId, origin});
  {
    std::lock_guard guard(box.lock);
    box.deployJobID = started.jobId;
  }
  if (stop.stop_requested()) {
    services.jobs->cancel(started.jobId);
    throw ReleaseWaitCancelled();
  }
  services.jobs->append(releaseJobId, JobEvent::status(request.lane == "ios_app_store" ? "uploading" : "submitting",
                                                       std::nullopt, std::nullopt, {{"deployJobId", started.jobId}}));
  auto events = services.jobs->subscribe(started.jobId, 0);
  if (!events) throw AgentError::preconditionFailed("Deployment job disappeared", "job_missing");
  while (events->receive()) {
  }
  throwIfCancelled(stop);
  const std::optional<JobOutcome> outcome = services.jobs->outcome(started.jobId);
  if (outcome && outcome->exitCode == 0 && !outcome->errorMessage) {
    if (auto bundleId = ProjectReader::iosBundleId(target.app.root)) {
      try {
        services.ascClient->sync(*bundleId, true);
      } catch (const std::exception&) {
      }
    }
    return;
  }
  throw AgentError::preconditionFailed(outcome && outcome->errorMessage
                                           ? *outcome->errorMessage
                                           : "Deployment failed; inspect child job " + started.jobId,
                                       "submission_failed");
}

DeployRequest releaseRequest(const std::string& lane) {
  DeployRequest request;
  request.platform = "ios";
  request.lane = lane;
  return request;
}

void runReleaseJob(ReleaseServices services, ReleaseTarget target, std::string jobId, std::string key, bool uploadIfMissing,
                   double timeout, std::string origin, std::shared_ptr<ReleaseCancelBox> box) {
  const std::stop_token stop = box->stop.get_token();
  services.jobs->append(jobId, JobEvent::status("processing"));
  try {
    const std::int64_t contract = ProjectReader::iosFastfileVersion(target.app.root).value_or(0);
    std::optional<ReleaseSubmission::Upload> upload;
    if (uploadIfMissing)
      upload = [&](const ReleaseReadiness& record) {
        DeployRequest request = releaseRequest("ios_app_store");
        if (contract >= 4) {
          UploadSelection selection;
          selection.iosScreenshots = false;
          request.selection = selection;
        }
        request.iosBuildName = record.version;
        try {
          request.iosBuildNumber = std::stoll(record.buildNumber);
        } catch (const std::exception&) {
        }
        runReleaseDeploy(services, target, request, jobId, origin, *box);
      };
    const ReleaseSubmission::Submit submit = [&](const ReleaseReadiness& record) {
      DeployRequest request = releaseRequest("ios_promote_to_production");
      request.submitVersion = record.version;
      request.submitBuildNumber = record.buildNumber;
      runReleaseDeploy(services, target, request, jobId, origin, *box);
    };
    const ReleaseWait::Sleep sleep = [&](double seconds) {
      std::unique_lock guard(box->lock);
      box->woken.wait_for(guard, stop, std::chrono::duration<double>(seconds), [] { return false; });
      if (stop.stop_requested()) throw ReleaseWaitCancelled();
    };
    const ReleaseReadiness record = ReleaseSubmission::run(
        timeout, sleep, [&] { return readiness(services, target); }, upload, submit, stop);
    std::string text;
    try {
      text = record.toJSON().encoded(false);
    } catch (const std::exception&) {
    }
    services.jobs->append(jobId, JobEvent::status(record.phase, std::nullopt, std::nullopt, {{"readiness", text}}));
    if (ReleaseReadiness::submittedPhases().count(record.phase)) {
      services.jobs->append(jobId, JobEvent::done(0));
    } else {
      std::string line = "not submitted \u2014 " + record.phase + ":";
      for (const std::string& blocker : record.blockers) line += " " + blocker;
      for (const std::string& action : record.nextActions) line += " " + action;
      services.jobs->append(jobId, JobEvent::log(JobEvent::Stream::meta, line));
      services.jobs->append(jobId, JobEvent::done(2));
    }
  } catch (const AgentError& error) {
    services.jobs->append(jobId, JobEvent::error(error.message));
  } catch (const std::exception& error) {
    services.jobs->append(jobId, JobEvent::error(error.what()));
  }
  services.gate->end(key);
}

JSONValue uploadPlan(const std::filesystem::path& root) {
  const bool old = ProjectReader::iosFastfileVersion(root).value_or(0) < 4;
  return JSONValue::object(
      {{"ipa", true},
       {"metadata", true},
       {"changelog", true},
       {"screenshots", old},
       {"note", old ? JSONValue("this app's iOS Fastfile predates contract v4, so deliver uploads the local screenshots too")
                    : JSONValue()}});
}

Handler releaseSubmitHandler(ReleaseServices services) {
  return [services = std::move(services)](const ToolCall& call) -> JSONValue {
    const ReleaseTarget target = releaseTarget(call.args, services.resolver);
    const ReleaseReadiness record = readiness(services, target);
    const bool uploadIfMissing = call.args.raw["uploadIfMissing"] && call.args.raw["uploadIfMissing"]->boolValue() == true;
    const JSONValue* confirm = call.args.raw["confirm"];
    if (!confirm || confirm->boolValue() != true) {
      JSONValue preview = JSONValue::object({{"status", record.toJSON()}, {"uploadIfMissing", uploadIfMissing}});
      if (uploadIfMissing) preview.set("uploadPlan", uploadPlan(target.app.root));
      throw AgentError::confirmRequired("release_submit", preview);
    }
    std::int64_t wait = 1800;
    if (const JSONValue* value = call.args.raw["waitForProcessingSeconds"])
      if (auto whole = value->intValue()) wait = *whole;
    if (wait < 0 || wait > 3600) throw AgentError::badInput("0 through 3600", "waitForProcessingSeconds");
    if (target.platform == Platform::android) {
      call.notes->markNoMutation();
      return JSONValue::object({{"submitted", false}, {"status", record.toJSON()}});
    }
    const std::string key = target.app.summary.id + ":ios";
    if (!services.gate->begin(key))
      throw AgentError::conflict("A release operation for this app/platform is already running; use job_list/job_wait.",
                                 "release_active");
    auto box = std::make_shared<ReleaseCancelBox>();
    const std::string jobId =
        services.jobs
            ->create("release_submit", {{"appId", target.app.summary.id}, {"platform", "ios"}},
                     [box, jobs = std::weak_ptr<JobManager>(services.jobs)] {
                       std::optional<std::string> child;
                       {
                         std::lock_guard guard(box->lock);
                         child = box->deployJobID;
                       }
                       box->stop.request_stop();
                       box->woken.notify_all();
                       if (auto manager = jobs.lock(); manager && child) manager->cancel(*child);
                       return true;
                     })
            .id;
    std::thread(runReleaseJob, services, target, jobId, key, uploadIfMissing, static_cast<double>(wait),
                call.context.origin, box)
        .detach();
    return JSONValue::object({{"jobId", jobId},
                              {"appId", target.app.summary.id},
                              {"platform", "ios"},
                              {"targetVersion", target.version},
                              {"targetBuildNumber", target.buildNumber}});
  };
}

}  // namespace

void registerReleaseSubmitTool(ToolRegistry& registry, AppServices& services) {
  registry.registerHandler("release_submit",
                           releaseSubmitHandler({detail::AppResolver{services.scanner, services.configStore},
                                                 services.ascClient, services.playClient, services.jobs,
                                                 services.preflightRunner, services.deployService, services.bus,
                                                 std::make_shared<ReleaseSubmissionGate>()}));
}

}  // namespace tw::AgentBindings
