#include "Tidewell/Container/CrashWiring.hpp"

#include "TWDomain/Analytics/CrashlyticsData.hpp"
#include "TWDomain/Analytics/CrashlyticsProvisioning.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/Google/GcpBootstrapClient.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "Tidewell/Container/AnalyticsHooks.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::CrashWiring {

namespace {

using EnsureProvisioned = std::function<CrashProvisionResult(const std::string&, const std::filesystem::path&,
                                                             const std::filesystem::path&, const std::string&,
                                                             const std::string&)>;

EnsureProvisioned ensureProvisioned(const Inputs& inputs) {
  return [credentials = inputs.googleCreds, cloud = inputs.cloud](
             const std::string& appId, const std::filesystem::path& projectFolder,
             const std::filesystem::path& runtimeDir, const std::string& email, const std::string& token) {
    const AnalyticsHooks::CrashProvisioningDeps hooks = AnalyticsHooks::crashProvisioningDeps(credentials, *cloud, token);
    CrashlyticsProvisioning::Deps deps;
    deps.loadUserADCToken = hooks.loadUserADCToken;
    deps.bootstrap = hooks.bootstrap;
    deps.datasetExists = hooks.datasetExists;
    deps.listDatasetTables = hooks.listDatasetTables;
    return CrashlyticsProvisioning::provision(appId, projectFolder, runtimeDir, email, deps,
                                              AnalyticsHooks::secondsSince1970());
  };
}

std::function<std::vector<CrashItem>(const CrashAggregator::FetchArgs&)> fetchTopCrashes(const Inputs& inputs) {
  return [cloud = inputs.cloud](const CrashAggregator::FetchArgs& args) {
    return CrashlyticsData::fetchTopCrashes(
        args.projectId, args.bundleId, args.platform, args.days, args.currentVersion,
        [&](const std::string& sql, const BqQueryParams& parameters) {
          return AnalyticsHooks::runCrashQuery(*cloud, args.projectId, args.saToken, sql, parameters);
        });
  };
}

}  // namespace

CrashAggregator::Deps aggregatorDeps(const Inputs& inputs) {
  CrashAggregator::Deps deps;
  deps.scanApps = [store = inputs.configStore, scanner = inputs.scanner] {
    std::vector<CrashAggregator::ScannedApp> apps;
    for (const auto& project : AnalyticsHooks::sweepProjects(ServiceWiring::appListing(*store, *scanner)))
      apps.push_back({project.appId, project.projectPath});
    return apps;
  };
  deps.serviceAccountPath = ServiceWiring::googleServiceAccountPathReader(inputs.configSnapshot);
  deps.saEmailFromJson = ServiceWiring::serviceAccountEmail;
  deps.loadCrashlyticsSA = [credentials = inputs.googleCreds](const std::string& keyPath) {
    return AnalyticsHooks::crashToken(*credentials, keyPath);
  };
  deps.ensureProvisioned = ensureProvisioned(inputs);
  deps.fetchTopCrashes = fetchTopCrashes(inputs);
  deps.parsePubspecVersion = [](const std::filesystem::path& project) -> std::optional<std::string> {
    return ProjectReader::pubspecVersion(project).versionName;
  };
  deps.publishEvent = [bus = inputs.bus](const std::string& type, const std::string& ts) {
    AnalyticsHooks::publishSnapshotEvent(*bus, type, ts);
  };
  deps.now = [] { return std::chrono::system_clock::now(); };
  return deps;
}

CrashesService::Deps serviceDeps(const Inputs& inputs) {
  CrashesService::Deps deps;
  deps.runtimeDir = inputs.runtimeDir;
  deps.serviceAccountPath = ServiceWiring::googleServiceAccountPathReader(inputs.configSnapshot);
  deps.saEmailFromJson = ServiceWiring::serviceAccountEmail;
  deps.loadCrashlyticsSA = [credentials = inputs.googleCreds](const std::string& keyPath) {
    return AnalyticsHooks::crashToken(*credentials, keyPath);
  };
  deps.ensureProvisioned = ensureProvisioned(inputs);
  deps.fetchTopCrashes = fetchTopCrashes(inputs);
  deps.parsePubspecVersion = [](const std::filesystem::path& project) {
    return ProjectReader::pubspecVersion(project).versionName;
  };
  deps.now = AnalyticsHooks::secondsSince1970;
  return deps;
}

}  // namespace tw::CrashWiring
