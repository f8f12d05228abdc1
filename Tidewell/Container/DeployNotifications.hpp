#pragma once
// The deploy notifier the container builds, and the hook that announces each deploy job's end:
// the settings are read afresh for every notification, and delivery goes to the desktop.
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/Deploy/Notifier.hpp"
#include "TWExecution/JobEvent.hpp"

namespace tw {

class ConfigStore;
class JobManager;

namespace DeployNotifications {

// Gates from the configuration store ((true, true) when it cannot be read); `deliver` empty:
// the desktop's notification service.
std::shared_ptr<const Notifier> make(std::shared_ptr<ConfigStore> store, decltype(Notifier::deliver) deliver = {});

// "succeeded" or "failed" for a finished deploy job; "cancelled" when the job ended by a
// cancellation; none for other jobs or a deploy job without its app, lane and platform.
std::optional<std::string> status(const JobOutcome& outcome);

// Announces every deploy job that ends from now on.
void observe(JobManager& jobs, std::shared_ptr<const Notifier> notifier);

}  // namespace DeployNotifications
}  // namespace tw
