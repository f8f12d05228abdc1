// The deploy road's services as the container builds them.
#include "TWCore/ConfigStore.hpp"
#include "TWDomain/DeployChecks/PreflightRunner.hpp"
#include "TWDomain/Deploy/DeployService.hpp"
#include "TWDomain/Deploy/DsymUploader.hpp"
#include "TWDomain/Deploy/Notifier.hpp"
#include "TWDomain/DeployChecks/DeployChecksSupport.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "TWDomain/DeployChecks/ScreenshotOrderService.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWDomain/Signing/AndroidFastfilePatcher.hpp"
#include "TWDomain/Signing/IosFastfilePatcher.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/LegacyTovrik.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::ServiceWiring {

std::shared_ptr<FastlaneRunner> makeFastlaneRunner(AppServices& services) {
  FastlaneRunner::Deps deps;
  deps.serviceAccountPath = [store = services.configStore] { return playServiceAccountPath(*store); };
  deps.ascKeyPath = [store = services.configStore] { return ascKeyPath(*store); };
  deps.loginShellPATH = [locator = services.toolLocator] { return loginShellPATH(*locator); };
  deps.loginShellEnvironment = [locator = services.toolLocator] { return locator->loginShellEnvironment(); };
  deps.notify = [notifier = services.deployNotifier](const std::string& appId, const std::string& lane, const std::string& platform,
                           const std::string& status) { notifier->notifyDeploy(appId, lane, platform, status); };
  auto asPairs = [](const std::vector<FastfilePatchResult>& results) {
    std::vector<std::pair<bool, std::string>> pairs;
    for (const FastfilePatchResult& result : results) pairs.emplace_back(result.patched, result.reason);
    return pairs;
  };
  deps.androidAutoPatchers = [asPairs](const std::filesystem::path& fastfile) {
    return asPairs(AndroidFastfilePatcher::patchAll(fastfile));
  };
  deps.iosAutoPatchers = [asPairs](const std::filesystem::path& fastfile) {
    return asPairs({IosFastfilePatcher::ensureUnbundled(fastfile), IosFastfilePatcher::ensureBuildOverrides(fastfile),
                    IosFastfilePatcher::ensurePrivacyUrlHelper(fastfile)});
  };
  deps.playSync = [client = services.playClient](const std::string& package) { return client->sync(package, false); };
  deps.ascSync = [client = services.ascClient](const std::string& bundleId) { return client->sync(bundleId, true); };
  deps.screenshotOrderAfterDeploy = [service = services.screenshotOrder](const std::string& bundleId) {
    return service->verifyAfterDeploy(bundleId, true, 120, 10);
  };
  deps.iosDefaults = [store = services.configStore] {
    try {
      return IosMetadataDefaults::fromApple(store->ensureLoaded().apple);
    } catch (const std::exception&) {
      return IosMetadataDefaults{};
    }
  };
  deps.ensurePrivacyUrlSupport = [](const std::filesystem::path& fastfile) -> std::optional<std::string> {
    const FastfilePatchResult result = IosFastfilePatcher::ensurePrivacyUrlHelper(fastfile);
    return result.patched ? std::optional(result.reason) : std::nullopt;
  };
  deps.iosAutoUploadDsyms = [store = services.configStore] { return iosAutoUploadDsyms(*store); };
  deps.dsymInlineUpload = [uploader = services.dsymUploader](
                              const std::string& jobId, const std::filesystem::path& root,
                              const std::function<void(const std::string&, const std::string&)>& line) {
    uploader->run(jobId, root, line);
  };
  return FastlaneRunner::make(services.jobs, services.locks, services.paths.jobsDirectory(), std::move(deps),
                              DeployChecksSupport::processEnvironment(), FastlaneRunner::Settings());
}

std::shared_ptr<DsymUploader> makeDsymUploader(AppServices& services) {
  return std::make_shared<DsymUploader>(services.jobs, services.paths.jobsDirectory(), 5.0,
                                        DeployChecksSupport::processEnvironment());
}

std::shared_ptr<DeployService> makeDeployService(AppServices& services) {
  DeployService::Collaborators collaborators;
  collaborators.dsymCancel = [uploader = services.dsymUploader](const std::string& jobId) {
    return uploader->cancel(jobId);
  };
  collaborators.playCached = [client = services.playClient](const std::string& package) {
    return client->cachedState(package);
  };
  collaborators.ascCached = [client = services.ascClient](const std::string& bundleId) {
    return client->cachedState(bundleId);
  };
  collaborators.legacyLockProbe = [prefs = services.prefsStore](const std::string& appId,
                                                                const std::string& platform) -> std::optional<TovrikHeldLock> {
    auto held = LegacyTovrik::scan(prefs->load().tovrikRepoPath, appId, platform, TWConfig::homeDirectory(),
                                   [](std::int32_t pid) { return LockManager::isProcessAlive(pid); });
    if (!held) return std::nullopt;
    return TovrikHeldLock{held->jobId, held->lane, held->platform, held->startedAt};
  };
  collaborators.projectBusyProbe =
      [lanes = services.projectLanes](
          const std::string& appId) -> std::optional<std::pair<std::string, std::optional<std::string>>> {
    const ProjectLanes::Status status = lanes->status({appId, ProjectLanes::Lane::tree()});
    if (!status.held) return std::nullopt;
    return std::make_pair(std::string("tree"), status.jobID);
  };
  collaborators.storeKeyAvailable = [store = services.configStore](const std::string& platform,
                                                                   const std::filesystem::path&) {
    return platform == "android" ? playServiceAccountPath(*store).has_value() : ascKeyPath(*store).has_value();
  };
  // The preflight runner is made after the deploy service; it is read when a deploy starts.
  collaborators.preflightPasses = [&services](const std::string& appId, const std::string& platform,
                                              const std::filesystem::path& projectRoot) {
    const std::shared_ptr<PreflightRunner> runner = services.preflightRunner;
    if (!runner) return false;
    const bool ios = platform == "ios";
    std::optional<PreflightResult> result = runner->cachedResultIfFresh(appId, ios, projectRoot);
    if (!result) result = ios ? runner->runIos(appId, projectRoot) : runner->runAndroid(appId, projectRoot);
    return result->ok;
  };
  return std::make_shared<DeployService>(services.jobs, services.locks, services.fastlaneRunner, std::move(collaborators));
}

}  // namespace tw::ServiceWiring
