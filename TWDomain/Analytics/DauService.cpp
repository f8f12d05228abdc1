#include "TWDomain/Analytics/DauService.hpp"

#include <algorithm>
#include <cctype>

#include "TWCore/Localization.hpp"
#include "TWCore/PythonRound.hpp"
#include "TWDomain/Analytics/CrashJSONReading.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

namespace {

using UsageStatus = DauProvisionResult::Status;

template <class Value>
JSONValue usageOptionalJSON(const std::optional<Value>& value) {
  return value ? JSONValue(*value) : JSONValue();
}

std::string lowercasedPlatform(const std::optional<std::string>& platform) {
  std::string text = platform.value_or("");
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string credentialFailureText(const std::exception& failure) {
  if (const auto* creds = dynamic_cast<const GoogleCredsError*>(&failure)) return creds->message();
  return failure.what();
}

}  // namespace

JSONValue DauPoint::toJSON() const {
  JSONValue json = JSONValue::object({{"date", date}, {"users", users}});
  if (android) json.set("android", *android);
  if (ios) json.set("ios", *ios);
  return json;
}

DauPoint DauPoint::fromJSON(const JSONValue& json) {
  DauPoint point;
  point.date = CrashJSONReading::requiredText(json, "date");
  point.users = CrashJSONReading::requiredInt(json, "users");
  point.android = CrashJSONReading::optionalInt(json, "android");
  point.ios = CrashJSONReading::optionalInt(json, "ios");
  return point;
}

JSONValue DauResponse::toJSON() const {
  JSONValue seriesJSON;
  if (series) {
    seriesJSON = JSONValue::array();
    for (const DauPoint& point : *series) seriesJSON.push(point.toJSON());
  }
  return JSONValue::object({{"status", toString(status)},
                            {"propertyId", usageOptionalJSON(propertyId)},
                            {"firebaseProjectId", usageOptionalJSON(firebaseProjectId)},
                            {"series", seriesJSON},
                            {"total", usageOptionalJSON(total)},
                            {"avg", usageOptionalJSON(avg)},
                            {"lastFinalizedDate", usageOptionalJSON(lastFinalizedDate)},
                            {"detail", usageOptionalJSON(detail)}});
}

JSONValue RetentionResponse::toJSON() const {
  JSONValue pointsJSON;
  if (points) {
    pointsJSON = JSONValue::array();
    for (const GaTrendPoint& point : *points) pointsJSON.push(point.toJSON());
  }
  return JSONValue::object({{"status", toString(status)},
                            {"propertyId", usageOptionalJSON(propertyId)},
                            {"firebaseProjectId", usageOptionalJSON(firebaseProjectId)},
                            {"metricDay", usageOptionalJSON(metricDay)},
                            {"points", pointsJSON},
                            {"latestValue", usageOptionalJSON(latestValue)},
                            {"deltaVsPrior", usageOptionalJSON(deltaVsPrior)},
                            {"detail", usageOptionalJSON(detail)}});
}

bool DauService::isValidRetention(std::int64_t metric, std::int64_t days) {
  const auto& allowed = GaDataClient::allowedMetricDays();
  return std::find(allowed.begin(), allowed.end(), metric) != allowed.end() && days >= 1 && days <= 30;
}

double DauService::cacheTTL(UsageStatus status) { return status == UsageStatus::ok ? okTTL : errorTTL; }

std::vector<DauPoint> DauService::mergeSeries(const std::vector<GaDauPoint>& points) {
  std::map<std::string, DauPoint> slots;
  for (const GaDauPoint& point : points) {
    DauPoint& slot = slots[point.date];
    slot.date = point.date;
    slot.users += point.users;
    const std::string platform = lowercasedPlatform(point.platform);
    if (platform == "android") slot.android = slot.android.value_or(0) + point.users;
    else if (platform == "ios") slot.ios = slot.ios.value_or(0) + point.users;
  }
  std::vector<DauPoint> series;
  for (auto& [date, point] : slots) series.push_back(std::move(point));
  return series;
}

std::pair<std::optional<double>, std::optional<double>> DauService::latestAndDelta(
    const std::vector<GaTrendPoint>& points) {
  std::vector<double> values;
  for (const GaTrendPoint& point : points)
    if (point.retention) values.push_back(*point.retention);
  if (values.empty()) return {std::nullopt, std::nullopt};
  const double latest = values.back();
  const std::size_t priorCount = std::min<std::size_t>(values.size() - 1, 7);
  if (priorCount == 0) return {latest, std::nullopt};
  double sum = 0;
  for (std::size_t i = values.size() - 1 - priorCount; i < values.size() - 1; ++i) sum += values[i];
  return {latest, latest - sum / static_cast<double>(priorCount)};
}

void DauService::clearCache() {
  std::lock_guard lock(cacheMutex_);
  dauCache_.clear();
  retCache_.clear();
}

DauResponse DauService::dau(const std::string& appId, const std::filesystem::path& projectFolder, std::int64_t days,
                            std::stop_token cancellation) {
  const double now = deps_.now();
  {
    std::lock_guard lock(cacheMutex_);
    if (auto cached = dauCache_.find({appId, days}); cached != dauCache_.end() && now < cached->second.expiry)
      return cached->second.response;
  }
  return fetchDau(appId, projectFolder, days, true, cancellation);
}

DauResponse DauService::dauUncached(const std::string& appId, const std::filesystem::path& projectFolder,
                                    std::int64_t days) {
  return fetchDau(appId, projectFolder, days, false, {});
}

DauService::Account DauService::account() const {
  Account account;
  const std::optional<std::string> path = deps_.serviceAccountPath();
  if (!path) {
    account.failure =
        "No service account configured for DAU. Choose a Google (or Play) service-account key in Settings → Keys & "
        "credentials.";
    return account;
  }
  account.keyPath = *path;
  try {
    account.email = deps_.saEmailFromJson(*path);
  } catch (const std::exception& failure) {
    account.failure = localized("SA JSON read: ") + failure.what();
    return account;
  }
  if (account.email.empty()) account.failure = localized("SA JSON missing client_email field");
  return account;
}

DauResponse DauService::fetchDau(const std::string& appId, const std::filesystem::path& projectFolder,
                                 std::int64_t days, bool cache, const std::stop_token& cancellation) {
  const double now = deps_.now();
  DauResponse response;
  const Account sa = account();
  if (sa.failure) {
    response.detail = sa.failure;
    return response;
  }
  const DauProvisionResult prov = deps_.ensureProvisioned(appId, projectFolder, deps_.runtimeDir, sa.email);
  response.status = prov.status;
  response.propertyId = prov.ga4PropertyId;
  response.firebaseProjectId = prov.firebaseProjectId;
  if (prov.status != UsageStatus::ok || !prov.ga4PropertyId || !prov.firebaseProjectId) {
    response.detail = prov.detail;
    if (cache) storeDau(appId, days, response, now, cancellation);
    return response;
  }

  std::string token;
  try {
    token = deps_.loadDauSA(sa.keyPath);
  } catch (const std::exception& failure) {
    response.status = UsageStatus::error;
    response.detail = localized("SA config: ") + credentialFailureText(failure);
    return response;
  }
  std::vector<GaDauPoint> points;
  try {
    points = deps_.fetchDauSeries(*prov.ga4PropertyId, *prov.firebaseProjectId, token, days);
  } catch (const std::exception& failure) {
    response.status = UsageStatus::error;
    response.detail = failure.what();
    if (cache) storeDau(appId, days, response, now, cancellation);
    return response;
  }

  std::vector<DauPoint> series = mergeSeries(points);
  std::int64_t total = 0;
  for (const DauPoint& point : series) total += point.users;
  response.total = total;
  response.avg = series.empty() ? 0.0 : PythonRound::round(static_cast<double>(total) / static_cast<double>(series.size()), 1);
  if (cache && !series.empty()) response.lastFinalizedDate = series[series.size() >= 2 ? series.size() - 2 : 0].date;
  response.series = std::move(series);
  if (cache) storeDau(appId, days, response, now, cancellation);
  return response;
}

RetentionResponse DauService::retention(const std::string& appId, const std::filesystem::path& projectFolder,
                                        std::int64_t metric, std::int64_t days, std::stop_token cancellation) {
  const double now = deps_.now();
  const auto key = std::make_tuple(appId, metric, days);
  {
    std::lock_guard lock(cacheMutex_);
    if (auto cached = retCache_.find(key); cached != retCache_.end() && now < cached->second.expiry)
      return cached->second.response;
  }
  RetentionResponse response;
  response.metricDay = metric;
  const Account sa = account();
  if (sa.failure) {
    response.detail = sa.failure;
    return response;
  }
  const DauProvisionResult prov = deps_.ensureProvisioned(appId, projectFolder, deps_.runtimeDir, sa.email);
  response.status = prov.status;
  response.propertyId = prov.ga4PropertyId;
  response.firebaseProjectId = prov.firebaseProjectId;
  if (prov.status != UsageStatus::ok || !prov.ga4PropertyId || !prov.firebaseProjectId) {
    response.detail = prov.detail;
    storeRetention(key, response, now, cancellation);
    return response;
  }
  std::string token;
  try {
    token = deps_.loadDauSA(sa.keyPath);
  } catch (const std::exception& failure) {
    response.status = UsageStatus::error;
    response.detail = localized("SA config: ") + credentialFailureText(failure);
    return response;
  }
  try {
    std::vector<GaTrendPoint> points =
        deps_.fetchRetentionTrend(*prov.ga4PropertyId, *prov.firebaseProjectId, token, metric, days);
    std::tie(response.latestValue, response.deltaVsPrior) = latestAndDelta(points);
    response.points = std::move(points);
  } catch (const std::exception& failure) {
    response.status = UsageStatus::error;
    response.detail = failure.what();
  }
  storeRetention(key, response, now, cancellation);
  return response;
}

void DauService::storeDau(const std::string& appId, std::int64_t days, const DauResponse& response, double now,
                          const std::stop_token& cancellation) {
  if (response.status != UsageStatus::ok && cancellation.stop_requested()) return;
  std::lock_guard lock(cacheMutex_);
  dauCache_[{appId, days}] = {now + cacheTTL(response.status), response};
}

void DauService::storeRetention(const std::tuple<std::string, std::int64_t, std::int64_t>& key,
                                const RetentionResponse& response, double now, const std::stop_token& cancellation) {
  if (response.status != UsageStatus::ok && cancellation.stop_requested()) return;
  std::lock_guard lock(cacheMutex_);
  retCache_[key] = {now + cacheTTL(response.status), response};
}

}  // namespace tw
