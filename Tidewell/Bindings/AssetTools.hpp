#pragma once
// The store-asset tools: reading, uploading, reordering, deleting, publishing, pulling, mirroring
// and installing launcher icons. Each maker takes exactly what its handler needs.
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

class LockManager;
class ProjectLanes;

namespace AgentBindings {

// The asset tool names this family registers.
const std::set<std::string>& assetToolNames();
void registerAssetTools(ToolRegistry& registry, AppServices& services);

Handler assetsGetHandler(detail::AppResolver resolver);
// Reads picked files only from the project folder or the upload scratch folder.
Handler assetsUploadHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                            std::filesystem::path uploadsTmp);
Handler assetsReorderHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes);
Handler assetsDeleteHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes);
Handler assetsPublishHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes);
Handler assetsPullToSourceHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes);
Handler assetsMirrorHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes);
Handler assetsLauncherIconsInstallHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                          std::shared_ptr<const LockManager> locks);

}  // namespace AgentBindings
}  // namespace tw
