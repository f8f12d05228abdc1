#pragma once
// The single entry of every deploy: checks the request and the project, creates the deploy job,
// takes the app's deploy lock, bumps the version when asked and hands the job to the lane runner.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "TWDomain/Deploy/DeployRequest.hpp"
#include "TWDomain/Deploy/IosVersionAdvice.hpp"

namespace tw {

struct AppSummary;
class FastlaneRunner;
class JobManager;
class LockManager;
struct PlayState;
struct IosStoreState;

class DeployService {
 public:
  struct Started {
    std::string jobId;
    std::string lane;
    std::string appId;
    std::string platform;
    bool operator==(const Started&) const = default;
  };

  // Every function may be called from any thread and never throws; empty ones count as "none".
  struct Collaborators {
    std::function<std::optional<PlayState>(const std::string& packageName)> playCached;
    std::function<std::optional<IosStoreState>(const std::string& bundleId)> ascCached;
    std::function<std::optional<TovrikHeldLock>(const std::string& appId, const std::string& platform)> legacyLockProbe;
    std::function<bool(const std::string& jobId)> dsymCancel;
    std::function<std::optional<std::pair<std::string, std::optional<std::string>>>(const std::string& appId)>
        projectBusyProbe;
    std::function<bool(const std::string& platform, const std::filesystem::path& projectRoot)> storeKeyAvailable;
    // Whether the app's preflight passes: its fresh result, or a run made now when there is none.
    // Asked unless the request skips the preflight; empty: no preflight can be run here.
    std::function<bool(const std::string& appId, const std::string& platform, const std::filesystem::path& projectRoot)>
        preflightPasses;
  };

  static constexpr const char* jobKind = "deploy";
  static constexpr std::int64_t processingWaitBound = 3600;

  DeployService(std::shared_ptr<JobManager> jobs, std::shared_ptr<LockManager> locks,
                std::shared_ptr<FastlaneRunner> runner, Collaborators collaborators);

  // Throws DeployStartError for every refusal; the version bumper's and the export-compliance
  // declaration's errors pass through.
  Started start(const std::string& appId, const std::filesystem::path& projectRoot, const DeployRequest& request);

  // The package name of android/app/build.gradle(.kts), or none.
  static std::optional<std::string> androidPackage(const std::filesystem::path& projectRoot);
  // The iOS version advice from the App Store Connect sidecar in `ascCacheFolder`; none without a
  // bundle id. A missing or undecodable sidecar gives the advice without a store state.
  static std::optional<IosVersionAdvice::Result> iosVersionAdvice(const AppSummary& app,
                                                                  const std::filesystem::path& ascCacheFolder);

 private:
  void checkRequest(const DeployRequest& request, std::optional<std::string>& customVersion) const;
  std::optional<std::int64_t> buildFloor(const DeployRequest& request, const std::filesystem::path& projectRoot,
                                         const std::optional<std::string>& pkg) const;

  std::shared_ptr<JobManager> jobs_;
  std::shared_ptr<LockManager> locks_;
  std::shared_ptr<FastlaneRunner> runner_;
  Collaborators collaborators_;
};

}  // namespace tw
