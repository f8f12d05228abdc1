// A loopback Google for the crash, usage and revenue features: the token exchanges, BigQuery's
// jobs.query answer for one Android export table, the GA4 Data API's daily active users report
// and one AdMob account with one app that earned 2.50 today (UTC), with the files that point an
// application at them.
#pragma once
#include <atomic>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "../Container/StoreServerFixture.hpp"
#include "TWCore/CivilDay.hpp"
#include "TWCore/JSONValue.hpp"
#include "tests/support/LoopbackServer.hpp"

namespace tw::testing {

class CrashesGoogleServer {
 public:
  static constexpr const char* bearer = "ya29.crash-token";

  CrashesGoogleServer()
      : server_([this](const testsupport::LoopbackServer::Seen& seen) { return reply(seen); }) {}

  std::string root() const { return server_.root(); }
  int queries() const { return queries_.load(); }
  int usageReports() const { return usageReports_.load(); }
  int revenueReports() const { return revenueReports_.load(); }
  std::vector<testsupport::LoopbackServer::Seen> seen() const { return server_.seen(); }

  // The user defaults "endpoints" value that sends every Google client here.
  JSONValue endpoints(const std::filesystem::path& certificateFile) const {
    std::ofstream(certificateFile) << server_.certificatePEM();
    return JSONValue::object({{"googleRoot", root()}, {"trustedCertificatesFile", certificateFile.string()}});
  }

  // The service-account key, the config.json "google" member naming it, and the crash link file
  // of an app whose Android export table is known, so no provisioning call reaches Google.
  void writeCrashFiles(const std::filesystem::path& dataRoot, const std::filesystem::path& keyFile,
                       const std::string& appId) const {
    std::ofstream(keyFile) << serviceAccountJSON(root() + "/token");
    std::filesystem::create_directories(dataRoot);
    std::ofstream(dataRoot / "crash-state.json")
        << JSONValue::object({{appId, JSONValue::object({{"firebase_project_id", "weather-prod"},
                                                          {"android_bundle_id", "com.example.weather"},
                                                          {"has_android_dataset", true},
                                                          {"provisioned_at", 1.0}})}})
               .encoded();
  }

  // Application default credentials of a signed-in user, for the AdMob calls.
  void writeUserCredentials(const std::filesystem::path& file) const {
    std::ofstream(file) << R"({"type":"authorized_user","client_id":"c.apps.googleusercontent.com",)"
                           R"("client_secret":"s","refresh_token":"r"})";
  }

  // The usage link file of an app whose GA4 property is known, so no provisioning call reaches
  // Google. The key file comes from writeCrashFiles.
  void writeUsageFile(const std::filesystem::path& dataRoot, const std::string& appId) const {
    std::filesystem::create_directories(dataRoot);
    std::ofstream(dataRoot / "dau-state.json")
        << JSONValue::object({{appId, JSONValue::object({{"firebase_project_id", "weather-prod"},
                                                          {"ga4_property_id", "4242"},
                                                          {"provisioned_at", 1.0}})}})
               .encoded();
  }

 private:
  testsupport::LoopbackServer::Reply reply(const testsupport::LoopbackServer::Seen& seen) {
    if (seen.method == "POST" && seen.path == "/token")
      return {200, std::string(R"({"access_token":")") + bearer + R"(","expires_in":3600,"token_type":"Bearer"})"};
    if (seen.method == "POST" && seen.path == "/bigquery/v2/projects/weather-prod/queries") {
      ++queries_;
      return {200, R"({"kind":"bigquery#queryResponse","jobComplete":true,
        "jobReference":{"projectId":"weather-prod","jobId":"job_1","location":"US"},
        "schema":{"fields":[{"name":"issue_id","type":"STRING","mode":"NULLABLE"},
                            {"name":"version","type":"STRING","mode":"NULLABLE"},
                            {"name":"event_count","type":"INTEGER","mode":"NULLABLE"},
                            {"name":"user_count","type":"INTEGER","mode":"NULLABLE"},
                            {"name":"latest_at","type":"TIMESTAMP","mode":"NULLABLE"},
                            {"name":"first_at","type":"TIMESTAMP","mode":"NULLABLE"},
                            {"name":"top_file","type":"STRING","mode":"NULLABLE"},
                            {"name":"top_line","type":"INTEGER","mode":"NULLABLE"},
                            {"name":"top_symbol","type":"STRING","mode":"NULLABLE"},
                            {"name":"error_type","type":"STRING","mode":"NULLABLE"}]},
        "rows":[{"f":[{"v":"old-issue"},{"v":"1.1.0"},{"v":"40"},{"v":"12"},{"v":"1.7406144E9"},{"v":"1.7400960E9"},
                      {"v":"Weather.kt"},{"v":"88"},{"v":"Weather.load"},{"v":"FATAL"}]},
                {"f":[{"v":"new-issue"},{"v":"1.2.3"},{"v":"3"},{"v":"2"},{"v":"1.7406144E9"},{"v":"1.7406000E9"},
                      {"v":null},{"v":null},{"v":null},{"v":"FATAL"}]}],
        "totalRows":"2","totalBytesProcessed":"1024","cacheHit":false})"};
    }
    if (seen.method == "POST" && seen.path == "/v1beta/properties/4242:runReport") {
      ++usageReports_;
      return {200, R"({"dimensionHeaders":[{"name":"date"},{"name":"platform"}],
        "metricHeaders":[{"name":"activeUsers","type":"TYPE_INTEGER"}],
        "rows":[{"dimensionValues":[{"value":"20250302"},{"value":"iOS"}],"metricValues":[{"value":"40"}]},
                {"dimensionValues":[{"value":"20250301"},{"value":"Android"}],"metricValues":[{"value":"100"}]},
                {"dimensionValues":[{"value":"20250302"},{"value":"Android"}],"metricValues":[{"value":"80"}]},
                {"dimensionValues":[{"value":"20250301"},{"value":"web"}],"metricValues":[{"value":"5"}]}],
        "rowCount":4,"metadata":{"currencyCode":"USD","timeZone":"Europe/Berlin"},"kind":"analyticsData#runReport"})"};
    }
    if (seen.method == "GET" && seen.path == "/v1/accounts")
      return {200, R"({"account":[{"name":"accounts/pub-1","publisherId":"pub-1","reportingTimeZone":"UTC","currencyCode":"USD"}]})"};
    if (seen.method == "GET" && seen.path.starts_with("/v1/accounts/pub-1/apps"))
      return {200, R"({"apps":[{"name":"accounts/pub-1/apps/7","appId":"ca-app-pub-1~100","platform":"ANDROID"}]})"};
    if (seen.method == "POST" && seen.path == "/v1/accounts/pub-1/networkReport:generate") {
      ++revenueReports_;
      // The report cache asks for the past days and for today apart: the row belongs to today.
      const CivilDay today = CivilDay::fromInstant(std::chrono::system_clock::now(), "UTC");
      const JSONValue request = JSONValue::parse(seen.body);
      const JSONValue* end = (*(*request["reportSpec"])["dateRange"])["endDate"];
      const bool coversToday = end && (*end)["day"] && (*end)["day"]->intValue() == today.day &&
                               (*end)["month"]->intValue() == today.month && (*end)["year"]->intValue() == today.year;
      std::string date = today.isoString();
      date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
      const std::string row = R"({"row":{"dimensionValues":{"DATE":{"value":")" + date +
                              R"("},"APP":{"value":"ca-app-pub-1~100","displayLabel":"Weather"}},"metricValues":{)"
                              R"("ESTIMATED_EARNINGS":{"microsValue":"2500000"},"IMPRESSIONS":{"integerValue":"100"},)"
                              R"("IMPRESSION_RPM":{"doubleValue":25}}}},)";
      return {200, std::string(R"([{"header":{"dateRange":{}}},)") + (coversToday ? row : "") +
                       R"({"footer":{"matchingRowCount":"1"}}])"};
    }
    return {404, R"({"error":{"code":404,"message":"Not found","status":"NOT_FOUND"}})"};
  }

  std::atomic<int> queries_{0};
  std::atomic<int> usageReports_{0};
  std::atomic<int> revenueReports_{0};
  testsupport::LoopbackServer server_;
};

}  // namespace tw::testing
