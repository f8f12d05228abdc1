#include "Tidewell/Container/DeployNotifications.hpp"

#include <algorithm>
#include <cctype>

#include "Platform/DesktopNotifications.hpp"
#include "TWExecution/JobManager.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::DeployNotifications {

std::shared_ptr<const Notifier> make(std::shared_ptr<ConfigStore> store, decltype(Notifier::deliver) deliver) {
  auto notifier = std::make_shared<Notifier>();
  notifier->gates = [store = std::move(store)] { return ServiceWiring::notifierGates(*store); };
  notifier->deliver = deliver ? std::move(deliver)
                              : [](const std::string& title, const std::string& body,
                                   const std::map<std::string, std::string>& userInfo) {
                                  DesktopNotifications::post(title, body, userInfo);
                                };
  return notifier;
}

std::optional<std::string> status(const JobOutcome& outcome) {
  const JobSummary& job = outcome.summary;
  if (job.kind != "deploy") return std::nullopt;
  for (const char* key : {"appId", "lane", "platform"})
    if (!job.meta.count(key)) return std::nullopt;
  if (outcome.errorMessage) {
    std::string lowered = *outcome.errorMessage;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowered.rfind("cancel", 0) == 0) return "cancelled";
    return "failed";
  }
  return outcome.exitCode == 0 ? "succeeded" : "failed";
}

void observe(JobManager& jobs, std::shared_ptr<const Notifier> notifier) {
  jobs.addOutcomeObserver([notifier = std::move(notifier)](const JobOutcome& outcome, const JobEvent&) {
    const std::optional<std::string> ended = status(outcome);
    if (!ended) return;
    const auto& meta = outcome.summary.meta;
    notifier->notifyDeploy(meta.at("appId"), meta.at("lane"), meta.at("platform"), *ended);
  });
}

}  // namespace tw::DeployNotifications
