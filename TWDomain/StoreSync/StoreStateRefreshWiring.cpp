#include "TWDomain/StoreSync/StoreStateRefreshWiring.hpp"

#include <utility>

#include "TWCore/EventBus.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw {

AscDriftCheck StoreStateRefreshWiring::driftCheck(std::shared_ptr<ASCClient> ascClient, AscDriftCheck::Toast toast,
                                                  std::filesystem::path jobsFolder) {
  AscDriftCheck check;
  check.lastIosDeploy = AscDriftCheck::jobsFolderLookup(std::move(jobsFolder));
  check.toast = std::move(toast);
  check.updateStoredState = [ascClient = std::move(ascClient)](
                                const std::string& bundleId, const std::function<void(IosStoreState&)>& change) {
    ascClient->updateStoredState(bundleId, change);
  };
  return check;
}

StoreStateRefreshFlow::Deps StoreStateRefreshWiring::deps(std::shared_ptr<ASCClient> ascClient,
                                                          std::shared_ptr<PlayClient> playClient,
                                                          std::function<void()> rescan, AscDriftCheck::Toast toast,
                                                          std::filesystem::path jobsFolder,
                                                          std::function<Instant()> now, std::shared_ptr<EventBus> bus,
                                                          InferSubmissions inferSubmissions) {
  StoreStateRefreshFlow::Deps deps;
  deps.playSync = [playClient](const std::string& packageName, bool force) {
    return playClient->sync(packageName, force);
  };
  deps.ascSync = [ascClient](const std::string& bundleId, bool force) { return ascClient->sync(bundleId, force); };
  deps.inferSubmissions = inferSubmissions ? std::move(inferSubmissions)
                                           : InferSubmissions([](const std::filesystem::path&, const IosStoreState&) {});
  deps.driftCheck = [check = driftCheck(ascClient, std::move(toast), std::move(jobsFolder))](
                        const std::string& appId, const std::string& appName, const IosStoreState& state) {
    return check(appId, appName, state);
  };
  deps.rescan = rescan ? std::move(rescan) : std::function<void()>([] {});
  deps.now = now ? std::move(now) : std::function<Instant()>([] { return std::chrono::system_clock::now(); });
  deps.bus = std::move(bus);
  return deps;
}

}  // namespace tw
