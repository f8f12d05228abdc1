#include "Tidewell/Container/AnalyticsHooks.hpp"

#include <ctime>
#include <map>

#include "TWCore/EventBus.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw::AnalyticsHooks {

std::string crashToken(GoogleCreds& credentials, const std::string& keyPath) {
  return credentials.cloudPlatformToken(keyPath).token;
}

std::string usageToken(GoogleCreds& credentials, const std::string& keyPath) {
  return credentials.analyticsToken(keyPath).token;
}

CrashProvisioningDeps crashProvisioningDeps(std::shared_ptr<GoogleCreds> credentials, GcpBootstrapClient cloud,
                                            std::string serviceAccountToken) {
  CrashProvisioningDeps deps;
  deps.loadUserADCToken = [credentials] { return credentials->userToken().token; };
  deps.bootstrap = [cloud](const std::string& projectId, const std::string& email, const std::string& token) {
    cloud.bootstrap(projectId, email, token);
  };
  deps.datasetExists = [cloud, serviceAccountToken](const std::string& projectId, const std::string& datasetId) {
    return cloud.datasetExists(projectId, datasetId, serviceAccountToken);
  };
  deps.listDatasetTables = [cloud, serviceAccountToken](const std::string& projectId, const std::string& datasetId) {
    return cloud.listDatasetTables(projectId, datasetId, serviceAccountToken);
  };
  return deps;
}

UsageProvisioningDeps usageProvisioningDeps(std::shared_ptr<GoogleCreds> credentials, GcpBootstrapClient cloud,
                                            FirebaseProvisioningClient firebase) {
  UsageProvisioningDeps deps;
  deps.loadUserADCToken = [credentials] { return credentials->userToken().token; };
  deps.bootstrap = [cloud](const std::string& projectId, const std::string& email, const std::string& token) {
    cloud.bootstrap(projectId, email, token);
  };
  deps.lookupGA4PropertyID = [firebase](const std::string& projectId, const std::string& token) {
    return firebase.analyticsPropertyId(token, projectId);
  };
  deps.grantSAViewer = [cloud](const std::string& propertyId, const std::string& email, const std::string& token) {
    cloud.grantSAViewer(propertyId, email, token);
  };
  return deps;
}

double secondsSince1970() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<BqRow> runCrashQuery(const GcpBootstrapClient& cloud, const std::string& projectId,
                                 const std::string& serviceAccountToken, const std::string& sql,
                                 const BqQueryParams& parameters) {
  return cloud.runQuery(projectId, serviceAccountToken, sql, parameters, crashQueryMaximumBytesBilled,
                        crashQueryTimeoutMs);
}

void publishSnapshotEvent(EventBus& bus, const std::string& type, const std::string& ts) {
  bus.publish(TWEvent::AggregatorSnapshotUpdated{type, ts});
}

std::vector<SweepProject> sweepProjects(const ServiceWiring::AppListing& listing) {
  std::vector<SweepProject> projects;
  projects.reserve(listing.folders.size());
  for (const auto& [id, folder] : listing.folders) projects.push_back({id, folder});
  return projects;
}

std::vector<UsageApp> usageApps(const ServiceWiring::AppListing& listing) {
  std::map<std::string, std::filesystem::path> folders;
  for (const auto& [id, folder] : listing.folders) folders.emplace(id, folder);  // the first folder stays
  std::vector<UsageApp> apps;
  for (const auto& app : listing.apps) {
    auto folder = folders.find(app.id);
    if (folder != folders.end()) apps.push_back({app.id, app.name, folder->second});
  }
  return apps;
}

std::vector<GaDauPoint> dauSeries(const GaDataClient& analytics, const UsageSeriesRequest& request) {
  return analytics.dauSeries(request.propertyId, request.billingProjectId, request.token, request.days,
                             request.splitByPlatform);
}

std::vector<GaTrendPoint> retentionTrend(const GaDataClient& analytics, const RetentionRequest& request,
                                         Instant now) {
  return analytics.retentionTrend(request.propertyId, request.billingProjectId, request.token, request.metricDay,
                                  request.cohorts, localDay(now));
}

CivilDay localDay(Instant instant) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  ::tzset();
  if (::localtime_r(&seconds, &local) == nullptr) return CivilDay::fromInstant(instant, "UTC");
  return CivilDay{local.tm_year + 1900LL, local.tm_mon + 1LL, static_cast<std::int64_t>(local.tm_mday)};
}

}  // namespace tw::AnalyticsHooks
