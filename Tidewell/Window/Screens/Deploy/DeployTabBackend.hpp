#pragma once
// What the Deploy tab reaches of the back end, as plain functions: the container supplies the
// live ones, tests supply fakes. Every function may block and is called off the GUI thread,
// except `toasts` and `windowVisible`, which the GUI thread uses.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Deploy/DeployRequest.hpp"
#include "TWDomain/Deploy/DeployService.hpp"
#include "TWDomain/Deploy/DsymUploader.hpp"
#include "TWDomain/Deploy/IosVersionAdvice.hpp"
#include "TWDomain/DeployChecks/PreflightResult.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw {

class AppServices;
class JobManager;
class LockManager;

struct DeployTabBackend {
  std::shared_ptr<JobManager> jobs;
  std::shared_ptr<LockManager> locks;
  std::filesystem::path jobsFolder;
  std::filesystem::path ascCacheFolder;
  // Throws DeployStartError (or another error) when the deploy does not start.
  std::function<DeployService::Started(const std::string& appId, const std::filesystem::path& project,
                                       const DeployRequest& request)>
      startDeploy;
  // Tells the rest of the application that the window started a deploy.
  std::function<void(const DeployService::Started& started)> announceStarted;
  // May throw; the Android run does when its script cannot run.
  std::function<PreflightResult(const std::string& appId, const std::filesystem::path& project, Platform platform)>
      runPreflight;
  std::function<void(const std::string& appId)> invalidatePreflight;
  std::function<FastlaneRunner::LogTail(const std::string& jobId, std::int64_t from, std::int64_t maxBytes)> logTail;
  // The started job's id; throws when the upload cannot start.
  std::function<std::string(const std::string& appId, const std::filesystem::path& project)> startDsymUpload;
  std::function<DsymUploader::Prereqs(const std::filesystem::path& project)> dsymPrereqs;
  // The configured App Store Connect key path or glob; none without a configuration.
  std::function<std::optional<std::string>()> ascKeyGlob;
  // The app as the latest portfolio scan knows it.
  std::function<std::optional<AppSummary>(const std::string& appId)> scannedApp;
  std::function<bool()> windowVisible;
  std::shared_ptr<ToastPresenter> toasts;
  // Runs the stream's delayed flushes on the GUI thread; none: a Qt timer.
  WindowScheduler scheduler;

  static DeployTabBackend fromContainer(const std::shared_ptr<AppServices>& services,
                                        std::shared_ptr<ToastPresenter> toasts);
};

}  // namespace tw
