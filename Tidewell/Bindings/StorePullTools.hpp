#pragma once
// The store pull tools: store_pull, store_pull_restore, store_pull_info and store_reconcile_asc.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tidewell/Bindings/AgentBindings.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/MetadataTools.hpp"

namespace tw {

class ASCClient;
class AscPullService;
class ConfigStore;
class JobManager;
class LockManager;
class PlayPullService;
class ProjectLanes;

namespace AgentBindings {

// What the pull tools work with; every member is shared with the container.
struct StorePullContext {
  detail::AppResolver resolver;
  std::shared_ptr<PlayPullService> playPulls;
  std::shared_ptr<AscPullService> ascPulls;
  std::shared_ptr<ASCClient> ascClient;
  std::shared_ptr<JobManager> jobs;
  std::shared_ptr<const LockManager> locks;
  std::shared_ptr<ProjectLanes> lanes;
  std::shared_ptr<ConfigStore> configStore;
  std::function<void()> rescan;
};

// A pull service's failure as the agent sees it; an AgentError passes unchanged.
AgentError pullAgentError(std::exception_ptr error, const std::string& service);

Handler storePullHandler(StorePullContext context);
Handler storePullRestoreHandler(StorePullContext context);
Handler storePullInfoHandler(StorePullContext context);
Handler storeReconcileAscHandler(StorePullContext context);

// store_pull, store_pull_restore and store_reconcile_asc; store_pull_info is a read tool.
void registerStorePullTools(ToolRegistry& registry, AppServices& services);
const std::set<std::string>& storePullToolNames();
// metadata_get's divergences, from the last App Store Connect pull record.
MetadataReadSources metadataReadSources();

}  // namespace AgentBindings
}  // namespace tw
