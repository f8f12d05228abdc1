#include "Tidewell/Window/Screens/Deploy/DeployTabBackend.hpp"

#include "TWCore/AppEvent.hpp"
#include "TWDomain/Deploy/DsymUploadFlow.hpp"
#include "TWDomain/DeployChecks/PreflightRunner.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/AppVisibility.hpp"

namespace tw {

DeployTabBackend DeployTabBackend::fromContainer(const std::shared_ptr<AppServices>& services,
                                                 std::shared_ptr<ToastPresenter> toasts) {
  DeployTabBackend backend;
  backend.jobs = services->jobs;
  backend.locks = services->locks;
  backend.jobsFolder = services->paths.jobsDirectory();
  backend.ascCacheFolder = services->paths.cacheDirectory("asc-cache");
  const std::weak_ptr<AppServices> weak = services;
  backend.startDeploy = [deploy = services->deployService](const std::string& appId,
                                                           const std::filesystem::path& project,
                                                           const DeployRequest& request) {
    return deploy->start(appId, project, request);
  };
  backend.announceStarted = [bus = services->bus](const DeployService::Started& started) {
    bus->publish(TWEvent::DeployStarted{started.appId, started.platform, started.jobId, "gui"});
  };
  backend.runPreflight = [runner = services->preflightRunner](const std::string& appId,
                                                              const std::filesystem::path& project, Platform platform) {
    return platform == Platform::ios ? runner->runIos(appId, project) : runner->runAndroid(appId, project);
  };
  backend.invalidatePreflight = [runner = services->preflightRunner](const std::string& appId) {
    runner->invalidate(appId);
  };
  backend.logTail = [runner = services->fastlaneRunner](const std::string& jobId, std::int64_t from,
                                                        std::int64_t maxBytes) {
    return runner->tail(jobId, from, maxBytes);
  };
  backend.startDsymUpload = [jobs = services->jobs, locks = services->locks, uploader = services->dsymUploader](
                                const std::string& appId, const std::filesystem::path& project) {
    return DsymUploadFlow::start(jobs, locks, uploader, appId, project).jobID;
  };
  backend.dsymPrereqs = [](const std::filesystem::path& project) { return DsymUploader::prereqs(project); };
  backend.ascKeyGlob = [weak]() -> std::optional<std::string> {
    const auto services = weak.lock();
    if (!services) return std::nullopt;
    const auto config = services->config();
    if (!config) return std::nullopt;
    return config->apple.ascApiKeyJsonGlob;
  };
  backend.scannedApp = [weak](const std::string& appId) -> std::optional<AppSummary> {
    const auto services = weak.lock();
    if (!services) return std::nullopt;
    const auto scan = services->scan();
    if (!scan) return std::nullopt;
    for (const auto& app : scan->apps) {
      if (app.id == appId) return app;
    }
    return std::nullopt;
  };
  backend.windowVisible = [] { return AppVisibility::shared().isVisible(); };
  backend.toasts = std::move(toasts);
  return backend;
}

}  // namespace tw
