// The read-only tools' registration: one app resolver shared by their handlers, the services
// taken from the container once.
#include "Tidewell/Bindings/AgentBindings.hpp"
#include "Tidewell/Bindings/StorePullTools.hpp"
#include "Tidewell/Bindings/StoreStateTools.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

void registerReadTools(ToolRegistry& registry, AppServices& services) {
  const detail::AppResolver resolver{services.scanner, services.configStore};
  registry.registerHandler("store_state_get", storeStateGetHandler(resolver, services.playClient, services.ascClient));

  StorePullContext pulls;
  pulls.resolver = resolver;
  pulls.playPulls = services.playPullService;
  pulls.ascPulls = services.ascPullService;
  pulls.jobs = services.jobs;
  registry.registerHandler("store_pull_info", storePullInfoHandler(std::move(pulls)));
}

const std::set<std::string>& readToolNames() {
  // The other read tools join as their services are built.
  static const std::set<std::string> names{"store_state_get", "store_pull_info"};
  return names;
}

}  // namespace tw::AgentBindings
