#include "Tidewell/Container/UsageWiring.hpp"

#include "TWDomain/Analytics/DauProvisioning.hpp"
#include "TWIntegrations/Google/FirebaseProvisioningClient.hpp"
#include "TWIntegrations/Google/GaDataClient.hpp"
#include "TWIntegrations/Google/GcpBootstrapClient.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "Tidewell/Container/AnalyticsHooks.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::UsageWiring {

DauService::Deps serviceDeps(const Inputs& inputs) {
  DauService::Deps deps;
  deps.runtimeDir = inputs.runtimeDir;
  deps.serviceAccountPath = ServiceWiring::googleServiceAccountPathReader(inputs.configSnapshot);
  deps.saEmailFromJson = ServiceWiring::serviceAccountEmail;
  deps.loadDauSA = [credentials = inputs.googleCreds](const std::string& keyPath) {
    return AnalyticsHooks::usageToken(*credentials, keyPath);
  };
  deps.ensureProvisioned = [credentials = inputs.googleCreds, cloud = inputs.cloud, firebase = inputs.firebase](
                               const std::string& appId, const std::filesystem::path& projectFolder,
                               const std::filesystem::path& runtimeDir, const std::string& email) {
    const AnalyticsHooks::UsageProvisioningDeps hooks =
        AnalyticsHooks::usageProvisioningDeps(credentials, *cloud, *firebase);
    DauProvisioning::Deps provisioning;
    provisioning.loadUserADCToken = hooks.loadUserADCToken;
    provisioning.bootstrap = hooks.bootstrap;
    provisioning.lookupGA4PropertyID = hooks.lookupGA4PropertyID;
    provisioning.grantSAViewer = hooks.grantSAViewer;
    return DauProvisioning::provision(appId, projectFolder, runtimeDir, email, provisioning);
  };
  deps.fetchDauSeries = [analytics = inputs.analytics](const std::string& propertyId, const std::string& quotaProject,
                                                       const std::string& token, std::int64_t days) {
    return AnalyticsHooks::dauSeries(*analytics, {propertyId, quotaProject, token, days, true});
  };
  deps.fetchRetentionTrend = [analytics = inputs.analytics](const std::string& propertyId,
                                                            const std::string& quotaProject, const std::string& token,
                                                            std::int64_t metric, std::int64_t days) {
    return AnalyticsHooks::retentionTrend(*analytics, {propertyId, quotaProject, token, metric, days},
                                          std::chrono::system_clock::now());
  };
  deps.now = AnalyticsHooks::secondsSince1970;
  return deps;
}

DauPortfolio::Deps portfolioDeps(const Inputs& inputs, std::shared_ptr<DauService> service) {
  DauPortfolio::Deps deps;
  deps.scanApps = [store = inputs.configStore, scanner = inputs.scanner] {
    std::vector<DauPortfolio::ScannedApp> apps;
    for (const auto& app : AnalyticsHooks::usageApps(ServiceWiring::appListing(*store, *scanner)))
      apps.push_back({app.appId, app.name, app.projectRoot});
    return apps;
  };
  deps.serviceAccountPath = ServiceWiring::googleServiceAccountPathReader(inputs.configSnapshot);
  deps.perAppDau = [service = std::move(service)](const std::string& appId, const std::filesystem::path& projectFolder,
                                                  std::int64_t days) {
    return service->dauUncached(appId, projectFolder, days);
  };
  deps.now = [] { return std::chrono::system_clock::now(); };
  return deps;
}

}  // namespace tw::UsageWiring
