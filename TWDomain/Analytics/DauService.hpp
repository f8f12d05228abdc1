#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Analytics/DauProvisioning.hpp"
#include "TWIntegrations/Google/GaDataClient.hpp"

namespace tw {

// One day of the daily-active-users series.
struct DauPoint {
  std::string date;  // yyyyMMdd as GA4 wrote it
  std::int64_t users = 0;
  std::optional<std::int64_t> android;
  std::optional<std::int64_t> ios;

  // {"date", "users", "android"?, "ios"?}: absent platforms left out.
  JSONValue toJSON() const;
  static DauPoint fromJSON(const JSONValue& json);
  bool operator==(const DauPoint&) const = default;
};

struct DauResponse {
  DauProvisionResult::Status status = DauProvisionResult::Status::error;
  std::optional<std::string> propertyId;
  std::optional<std::string> firebaseProjectId;
  std::optional<std::vector<DauPoint>> series;
  std::optional<std::int64_t> total;
  std::optional<double> avg;
  std::optional<std::string> lastFinalizedDate;
  std::optional<std::string> detail;

  // Keyed by field name, absent fields as null.
  JSONValue toJSON() const;
  bool operator==(const DauResponse&) const = default;
};

struct RetentionResponse {
  DauProvisionResult::Status status = DauProvisionResult::Status::error;
  std::optional<std::string> propertyId;
  std::optional<std::string> firebaseProjectId;
  std::optional<std::int64_t> metricDay;
  std::optional<std::vector<GaTrendPoint>> points;
  std::optional<double> latestValue;
  std::optional<double> deltaVsPrior;
  std::optional<std::string> detail;

  JSONValue toJSON() const;
  bool operator==(const RetentionResponse&) const = default;
};

// Daily active users and cohort retention of one app from its GA4 property, with short-lived
// in-memory caches. The cache mutex is never held across provisioning or a network call.
class DauService {
 public:
  struct Deps {
    std::filesystem::path runtimeDir;
    std::function<std::optional<std::string>()> serviceAccountPath;
    std::function<std::string(const std::string& keyPath)> saEmailFromJson;
    // Throws GoogleCredsError when the credentials refuse the key.
    std::function<std::string(const std::string& keyPath)> loadDauSA;
    std::function<DauProvisionResult(const std::string& appId, const std::filesystem::path& projectFolder,
                                     const std::filesystem::path& runtimeDir, const std::string& email)>
        ensureProvisioned;
    std::function<std::vector<GaDauPoint>(const std::string& propertyId, const std::string& quotaProject,
                                          const std::string& token, std::int64_t days)>
        fetchDauSeries;
    std::function<std::vector<GaTrendPoint>(const std::string& propertyId, const std::string& quotaProject,
                                            const std::string& token, std::int64_t metric, std::int64_t days)>
        fetchRetentionTrend;
    std::function<double()> now;
  };

  static constexpr double okTTL = 1800;
  static constexpr double errorTTL = 60;
  static constexpr std::int64_t defaultDauDays = 30;
  static constexpr std::int64_t defaultRetentionDays = 14;
  static constexpr std::int64_t defaultRetentionMetric = 7;

  explicit DauService(Deps deps) : deps_(std::move(deps)) {}

  static bool isValidDauDays(std::int64_t days) { return days >= 1 && days <= 365; }
  static bool isValidRetention(std::int64_t metric, std::int64_t days);
  static double cacheTTL(DauProvisionResult::Status status);
  static std::vector<DauPoint> mergeSeries(const std::vector<GaDauPoint>& points);
  static std::pair<std::optional<double>, std::optional<double>> latestAndDelta(const std::vector<GaTrendPoint>& points);

  void clearCache();
  // days within 1...365 (callers clamp).
  DauResponse dau(const std::string& appId, const std::filesystem::path& projectFolder, std::int64_t days,
                  std::stop_token cancellation = {});
  // The same fetch, neither reading nor writing the cache, without lastFinalizedDate.
  DauResponse dauUncached(const std::string& appId, const std::filesystem::path& projectFolder, std::int64_t days);
  // Requires isValidRetention(metric, days).
  RetentionResponse retention(const std::string& appId, const std::filesystem::path& projectFolder,
                              std::int64_t metric, std::int64_t days, std::stop_token cancellation = {});

 private:
  template <class Response>
  struct Cached {
    double expiry = 0;
    Response response;
  };

  DauResponse fetchDau(const std::string& appId, const std::filesystem::path& projectFolder, std::int64_t days,
                       bool cache, const std::stop_token& cancellation);
  // The service account's e-mail, or the error answer's detail.
  struct Account {
    std::string keyPath;
    std::string email;
    std::optional<std::string> failure;
  };
  Account account() const;
  void storeDau(const std::string& appId, std::int64_t days, const DauResponse& response, double now,
                const std::stop_token& cancellation);
  void storeRetention(const std::tuple<std::string, std::int64_t, std::int64_t>& key, const RetentionResponse& response,
                      double now, const std::stop_token& cancellation);

  Deps deps_;
  std::mutex cacheMutex_;
  std::map<std::pair<std::string, std::int64_t>, Cached<DauResponse>> dauCache_;
  std::map<std::tuple<std::string, std::int64_t, std::int64_t>, Cached<RetentionResponse>> retCache_;
};

}  // namespace tw
