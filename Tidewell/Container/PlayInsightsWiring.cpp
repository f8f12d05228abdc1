#include "Tidewell/Container/PlayInsightsWiring.hpp"

#include <cstdio>

#include "TWCore/ConfigStore.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "TWIntegrations/GooglePlay/PlayInsightsGCS.hpp"
#include "Tidewell/Container/AnalyticsHooks.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::PlayInsightsWiring {

namespace {

std::function<std::string()> playServiceAccountToken(const Inputs& inputs) {
  return [store = inputs.configStore, credentials = inputs.googleCreds] {
    return ServiceWiring::googleAccessToken(*store, *credentials);
  };
}

}  // namespace

PlayInsightsService::Deps serviceDeps(const Inputs& inputs) {
  PlayInsightsService::Deps deps;
  deps.runtimeDir = inputs.runtimeDir;
  deps.loadPlaySA = playServiceAccountToken(inputs);
  deps.fetchCsvBytesCached = [storage = inputs.storage, reports = inputs.reports](
                                 const std::string& token, const PlayInsightsCsvCache::Key& key) {
    return reports->csv(
        key,
        [&](const PlayInsightsCsvCache::Key& wanted) {
          return storage->listCsvs(token, wanted.bucketUri, wanted.category, wanted.packageName, wanted.yyyymm);
        },
        [&](const GCSBlob& blob) { return storage->download(token, blob.bucket, blob.name); });
  };
  deps.readApplicationId = [](const std::filesystem::path& projectFolder) {
    return ProjectReader::androidApplicationId(projectFolder);
  };
  deps.scan = [store = inputs.configStore, scanner = inputs.scanner] {
    ServiceWiring::AppListing listing = ServiceWiring::appListing(*store, *scanner);
    std::vector<PlayInsightsService::ScannedApp> apps;
    for (const AppSummary& app : listing.apps) apps.push_back({app.id, app.name, app.androidApplicationId});
    return std::make_pair(std::move(apps), std::move(listing.folders));
  };
  deps.today = [] { return AnalyticsHooks::localDay(std::chrono::system_clock::now()); };
  deps.now = AnalyticsHooks::secondsSince1970;
  return deps;
}

PlayInsightsProvisioning::Deps provisioningDeps(const Inputs& inputs) {
  PlayInsightsProvisioning::Deps deps;
  deps.loadCreds = playServiceAccountToken(inputs);
  deps.listCsvs = [storage = inputs.storage](const std::string& token, const std::string& bucketUri,
                                             PlayInsightsCategory category, const std::string& packageName,
                                             const std::string& month) {
    std::vector<std::string> names;
    for (const GCSBlob& blob : storage->listCsvs(token, bucketUri, category, packageName, month))
      names.push_back(blob.name);
    return names;
  };
  deps.currentYYYYMM = [] {
    const CivilDay today = AnalyticsHooks::localDay(std::chrono::system_clock::now());
    char text[16];
    std::snprintf(text, sizeof text, "%04lld%02lld", static_cast<long long>(today.year),
                  static_cast<long long>(today.month));
    return std::string(text);
  };
  return deps;
}

}  // namespace tw::PlayInsightsWiring
