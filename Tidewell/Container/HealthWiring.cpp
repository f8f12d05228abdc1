#include "Tidewell/Container/HealthWiring.hpp"

#include <chrono>
#include <thread>

#include "TWCore/ConfigStore.hpp"
#include "TWCore/TWError.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::HealthWiring {

PortfolioSync::Deps portfolioSyncDeps(const SweepInputs& inputs) {
  PortfolioSync::Deps deps;
  deps.runtimeDir = inputs.runtimeDir;
  deps.scanApps = [store = inputs.configStore, scanner = inputs.scanner] {
    std::vector<PortfolioSync::SweepApp> apps;
    try {
      for (auto& app : ServiceWiring::sweepApps(ServiceWiring::appListing(*store, *scanner)))
        apps.push_back({std::move(app.appId), std::move(app.pkg), std::move(app.projectRoot)});
    } catch (const std::exception& error) {
      // The sweep cannot fail: a scan that fails sweeps nothing.
      TWLog::logger("Tidewell", "portfolio-sync")->error("portfolio_sync: scan failed: {}", error.what());
    }
    return apps;
  };
  deps.playSync = [client = inputs.playClient](const std::string& packageName, bool force) {
    const PlayState state = client->sync(packageName, force);
    if (state.error) throw TWError::ioFailed(*state.error);
  };
  deps.ascSync = [client = inputs.ascClient](const std::string& bundleId, bool force) {
    const IosStoreState state = client->sync(bundleId, force);
    if (state.error) throw TWError::ioFailed(*state.error);
  };
  deps.readIosBundleId = [](const std::filesystem::path& project) { return ProjectReader::iosBundleId(project); };
  deps.invalidateScanner = [scanner = inputs.scanner] { scanner->invalidate(); };
  deps.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
  deps.now = [] { return std::chrono::system_clock::now(); };
  deps.playConfigured = [snapshot = inputs.configSnapshot] { return ServiceWiring::playConfigured(*snapshot); };
  deps.ascConfigured = [snapshot = inputs.configSnapshot] { return ServiceWiring::ascConfigured(*snapshot); };
  return deps;
}

AttentionService::Deps attentionDeps(std::shared_ptr<ConfigStore> configStore, std::shared_ptr<PortfolioScanner> scanner,
                                     const std::filesystem::path& runtimeDir) {
  const std::filesystem::path jobs = runtimeDir / "jobs";
  AttentionService::Deps deps;
  deps.runtimeDir = runtimeDir;
  deps.crashSnapshot = [runtimeDir] { return CrashAggregatorState::read(runtimeDir); };
  deps.reviewSnapshot = [runtimeDir] { return ReviewAggregatorState::load(runtimeDir); };
  deps.certState = [runtimeDir] { return CertWatchdog::load(runtimeDir); };
  deps.releaseAges = [jobs](const std::vector<std::string>& appIds, Instant now) {
    return ReleaseHistory::releaseAges(jobs, appIds, now);
  };
  deps.recentDeployRecords = [jobs] { return ReleaseHistory::records(jobs); };
  deps.scanApps = [store = std::move(configStore), scanner = std::move(scanner)] {
    std::vector<AttentionService::ScannedApp> apps;
    try {
      for (const auto& app : ServiceWiring::appListing(*store, *scanner).apps) apps.push_back({app.id, app.name});
    } catch (const std::exception& error) {
      TWLog::logger("Tidewell", "attention")->error("attention: scan failed: {}", error.what());
    }
    return apps;
  };
  deps.now = [] { return std::chrono::system_clock::now(); };
  return deps;
}

PortfolioAggregates::Deps aggregatesDeps(std::shared_ptr<PortfolioScanner> scanner, const std::filesystem::path& runtimeDir) {
  PortfolioAggregates::Deps deps;
  deps.runtimeDir = runtimeDir;
  deps.jobsDir = runtimeDir / "jobs";
  deps.appIds = [scanner = std::move(scanner)] {
    std::vector<std::string> ids;
    if (const std::shared_ptr<const ScanResult> scan = scanner->lastResultShared())
      for (const auto& app : scan->apps) ids.push_back(app.id);
    return ids;
  };
  return deps;
}

}  // namespace tw::HealthWiring
