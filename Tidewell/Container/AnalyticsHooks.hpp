#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/CivilDay.hpp"
#include "TWCore/ISODate.hpp"
#include "TWIntegrations/Google/BigQueryTypes.hpp"
#include "TWIntegrations/Google/FirebaseProvisioningClient.hpp"
#include "TWIntegrations/Google/GaDataClient.hpp"
#include "TWIntegrations/Google/GcpBootstrapClient.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw {

class EventBus;
class GoogleCreds;

// The function objects of the crash and usage services (CrashesService, CrashAggregator,
// DauService, DauPortfolio). The service-account path and its e-mail are
// ServiceWiring::googleServiceAccountPath and ServiceWiring::serviceAccountEmail. None of these
// holds state; each forwards to the client it is given.
namespace AnalyticsHooks {

// loadCrashlyticsSA: the cloud-platform token of a service-account key file.
std::string crashToken(GoogleCreds& credentials, const std::string& keyPath);
// loadDauSA: the analytics read-only token of a service-account key file.
std::string usageToken(GoogleCreds& credentials, const std::string& keyPath);

// The collaborators of the crash provisioning check. The user's own token changes the project;
// the dataset checks run as the service account that later runs the crash queries.
struct CrashProvisioningDeps {
  std::function<std::string()> loadUserADCToken;
  std::function<void(const std::string& projectId, const std::string& serviceAccountEmail, const std::string& token)>
      bootstrap;
  std::function<bool(const std::string& projectId, const std::string& datasetId)> datasetExists;
  std::function<std::vector<std::string>(const std::string& projectId, const std::string& datasetId)>
      listDatasetTables;
};

// The collaborators of the usage provisioning check.
struct UsageProvisioningDeps {
  std::function<std::string()> loadUserADCToken;
  std::function<void(const std::string& projectId, const std::string& serviceAccountEmail, const std::string& token)>
      bootstrap;
  std::function<std::optional<std::string>(const std::string& projectId, const std::string& token)>
      lookupGA4PropertyID;
  std::function<void(const std::string& propertyId, const std::string& serviceAccountEmail, const std::string& token)>
      grantSAViewer;
};

CrashProvisioningDeps crashProvisioningDeps(std::shared_ptr<GoogleCreds> credentials, GcpBootstrapClient cloud,
                                            std::string serviceAccountToken);
UsageProvisioningDeps usageProvisioningDeps(std::shared_ptr<GoogleCreds> credentials, GcpBootstrapClient cloud,
                                            FirebaseProvisioningClient firebase);

// The current time in seconds since 1970.
double secondsSince1970();

// ensureProvisioned of the crash services: runs the provisioning check (`provision`, taking
// app id, project folder, runtime folder, e-mail, collaborators and now) with the collaborators
// bound to the caller's service-account token and the time read once; its result unchanged.
template <class Provision>
auto ensureCrashProvisioned(const Provision& provision, std::shared_ptr<GoogleCreds> credentials,
                            const GcpBootstrapClient& cloud, const std::string& appId,
                            const std::filesystem::path& projectFolder, const std::filesystem::path& runtimeDir,
                            const std::string& serviceAccountEmail, const std::string& serviceAccountToken) {
  return provision(appId, projectFolder, runtimeDir, serviceAccountEmail,
                   crashProvisioningDeps(std::move(credentials), cloud, serviceAccountToken), secondsSince1970());
}

// ensureProvisioned of the usage service: the same for the usage check, which takes no time.
template <class Provision>
auto ensureUsageProvisioned(const Provision& provision, std::shared_ptr<GoogleCreds> credentials,
                            const GcpBootstrapClient& cloud, const FirebaseProvisioningClient& firebase,
                            const std::string& appId, const std::filesystem::path& projectFolder,
                            const std::filesystem::path& runtimeDir, const std::string& serviceAccountEmail) {
  return provision(appId, projectFolder, runtimeDir, serviceAccountEmail,
                   usageProvisioningDeps(std::move(credentials), cloud, firebase));
}

// The crash query runner: BigQuery as the service account, with these two limits.
inline constexpr std::int64_t crashQueryTimeoutMs = 20000;
inline constexpr std::int64_t crashQueryMaximumBytesBilled = 104857600;  // 100 MiB
std::vector<BqRow> runCrashQuery(const GcpBootstrapClient& cloud, const std::string& projectId,
                                 const std::string& serviceAccountToken, const std::string& sql,
                                 const BqQueryParams& parameters);

// publishEvent of the aggregators: `aggregatorSnapshotUpdated` on the bus.
void publishSnapshotEvent(EventBus& bus, const std::string& type, const std::string& ts);

// One app of the crash or review sweep.
struct SweepProject {
  std::string appId;
  std::filesystem::path projectPath;
  bool operator==(const SweepProject&) const = default;
};
// Every (app id, folder) pair of the listing, in order.
std::vector<SweepProject> sweepProjects(const ServiceWiring::AppListing& listing);

// One app of the portfolio usage figures.
struct UsageApp {
  std::string appId;
  std::string name;
  std::filesystem::path projectRoot;
  bool operator==(const UsageApp&) const = default;
};
// The listed apps that have a folder, in the apps' order; a repeated id keeps its first folder.
std::vector<UsageApp> usageApps(const ServiceWiring::AppListing& listing);

// The GA4 reports of the usage service.
struct UsageSeriesRequest {
  std::string propertyId;
  std::string billingProjectId;
  std::string token;
  std::int64_t days = 30;
  bool splitByPlatform = false;
};
std::vector<GaDauPoint> dauSeries(const GaDataClient& analytics, const UsageSeriesRequest& request);

struct RetentionRequest {
  std::string propertyId;
  std::string billingProjectId;
  std::string token;
  std::int64_t metricDay = 7;
  std::int64_t cohorts = 1;
};
// The cohorts end on today's calendar day in this process's time zone.
std::vector<GaTrendPoint> retentionTrend(const GaDataClient& analytics, const RetentionRequest& request,
                                         Instant now);
// The calendar day of an instant in this process's time zone (TZ).
CivilDay localDay(Instant instant);

}  // namespace AnalyticsHooks
}  // namespace tw
