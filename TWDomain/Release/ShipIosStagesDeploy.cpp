// The upload stage: starts the run's iOS lane as an ordinary deploy job and follows that job to
// its end. Only a job that ended cleanly lets the run go on.
#include "TWCore/EventBus.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/Release/ShipIosStages.hpp"
#include "TWExecution/JobManager.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace {

struct DeployJobEnd {
  std::optional<std::int32_t> exitCode;
  std::optional<std::string> errorMessage;
};

DeployJobEnd followDeployJob(JobManager& jobs, const std::string& jobId, std::stop_token stop) {
  DeployJobEnd end;
  if (auto events = jobs.subscribe(jobId, 0)) {
    while (std::optional<JobEnvelope> envelope = events->receive(stop)) {
      if (const auto* failed = std::get_if<JobEvent::Error>(&envelope->event.value)) {
        end.errorMessage = failed->message;
        return end;
      }
      if (const auto* done = std::get_if<JobEvent::Done>(&envelope->event.value)) {
        end.exitCode = done->exitCode;
        return end;
      }
    }
    if (stop.stop_requested()) return end;
  }
  if (const std::optional<JobOutcome> outcome = jobs.outcome(jobId)) {
    end.exitCode = outcome->exitCode;
    end.errorMessage = outcome->errorMessage;
  }
  return end;
}

}  // namespace

void ShipIosStages::runDeploy(std::stop_token stop) const {
  DeployRequest request;
  request.platform = "ios";
  request.lane = lane_;
  request.bumpVersion = true;
  request.waitForProcessingSeconds = 0;
  const DeployService::Started started = deps_.startDeploy(app_.id, projectRoot_, request);
  if (deps_.bus) deps_.bus->publish(TWEvent::DeployStarted{app_.id, "ios", started.jobId, deps_.origin});
  if (stop.stop_requested()) {
    if (deps_.jobs) deps_.jobs->cancel(started.jobId);
    throw AgentError::cancelled();
  }
  if (deps_.onDeployStarted) deps_.onDeployStarted(started.jobId);
  log("▸ " + lane_ + " started — job " + started.jobId);
  const DeployJobEnd end = deps_.jobs ? followDeployJob(*deps_.jobs, started.jobId, stop) : DeployJobEnd{};
  if (stop.stop_requested()) throw AgentError::cancelled();  // the upload goes on as a deploy job of its own
  if (end.errorMessage) throw AgentError::upstreamFailed("fastlane", std::nullopt, *end.errorMessage);
  // A job that vanished or ended without a result is no upload: the run must not count it as one.
  if (!end.exitCode)
    throw AgentError::upstreamFailed("fastlane", std::nullopt,
                                     "the deploy job " + started.jobId + " ended without a result — see the deploy console");
  if (*end.exitCode != 0)
    throw AgentError::upstreamFailed("fastlane", std::nullopt,
                                     "fastlane exited " + DomainText::decimal(*end.exitCode) + " — see the deploy console");
  log("  fastlane finished cleanly");
}

}  // namespace tw
