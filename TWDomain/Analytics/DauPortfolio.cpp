#include "TWDomain/Analytics/DauPortfolio.hpp"

#include <array>

#include "TWCore/BoundedFanOut.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/PythonRound.hpp"
#include "TWDomain/Analytics/CrashJSONReading.hpp"

namespace tw {

namespace {

using RowStatus = PortfolioDauAppSummary::Status;

constexpr std::array<std::pair<RowStatus, const char*>, 5> portfolioDauRowStatusTexts{{
    {RowStatus::ok, "ok"},
    {RowStatus::missingProvisioning, "missing_provisioning"},
    {RowStatus::needsReauth, "needs_reauth"},
    {RowStatus::error, "error"},
    {RowStatus::noData, "no_data"},
}};

PortfolioDauAppSummary usageRow(const std::string& appId, const std::optional<std::string>& appName, RowStatus status,
                                std::optional<std::string> error = std::nullopt) {
  PortfolioDauAppSummary row;
  row.appId = appId;
  row.appName = appName;
  row.status = status;
  row.error = std::move(error);
  return row;
}

std::int64_t usersBetween(const std::vector<DauPoint>& series, std::size_t from, std::size_t to) {
  std::int64_t sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += series[i].users;
  return sum;
}

}  // namespace

std::string toString(PortfolioDauAppSummary::Status status) {
  for (const auto& [entry, text] : portfolioDauRowStatusTexts)
    if (entry == status) return text;
  return "error";
}

std::string toString(PortfolioDauResponse::Status status) {
  switch (status) {
    case PortfolioDauResponse::Status::ok: return "ok";
    case PortfolioDauResponse::Status::partial: return "partial";
    case PortfolioDauResponse::Status::error: return "error";
  }
  return "error";
}

JSONValue PortfolioDauAppSummary::toJSON() const {
  JSONValue json = JSONValue::object({{"app_id", appId}, {"status", toString(status)}});
  if (appName) json.set("app_name", *appName);
  if (dauToday) json.set("dau_today", *dauToday);
  if (dauAvg30d) json.set("dau_avg_30d", *dauAvg30d);
  if (dau7dPctChange) json.set("dau_7d_pct_change", *dau7dPctChange);
  if (error) json.set("error", *error);
  return json;
}

PortfolioDauAppSummary PortfolioDauAppSummary::fromJSON(const JSONValue& json) {
  PortfolioDauAppSummary row;
  row.appId = CrashJSONReading::requiredText(json, "app_id");
  const std::string status = CrashJSONReading::requiredText(json, "status");
  bool known = false;
  for (const auto& [entry, text] : portfolioDauRowStatusTexts)
    if (status == text) row.status = entry, known = true;
  if (!known) throw JSONDecodeError("status: unknown value " + status);
  row.appName = CrashJSONReading::optionalText(json, "app_name");
  row.dauToday = CrashJSONReading::optionalInt(json, "dau_today");
  if (const JSONValue* value = json["dau_avg_30d"]) row.dauAvg30d = value->doubleValue();
  if (const JSONValue* value = json["dau_7d_pct_change"]) row.dau7dPctChange = value->doubleValue();
  row.error = CrashJSONReading::optionalText(json, "error");
  return row;
}

JSONValue PortfolioDauResponse::toJSON() const {
  JSONValue rows = JSONValue::array();
  for (const PortfolioDauAppSummary& row : perApp) rows.push(row.toJSON());
  return JSONValue::object({{"status", toString(status)},
                            {"asOf", ISODate::string(asOf)},
                            {"totalDauToday", totalDauToday},
                            {"totalDauAvg30d", totalDauAvg30d},
                            {"perApp", std::move(rows)}});
}

namespace DauAggregate {

std::optional<double> average(const std::vector<std::int64_t>& values) {
  if (values.empty()) return std::nullopt;
  double sum = 0;
  for (std::int64_t value : values) sum += static_cast<double>(value);
  return PythonRound::round(sum / static_cast<double>(values.size()), 1);
}

PortfolioDauAppSummary summarize(const std::string& appId, const std::optional<std::string>& appName,
                                 const std::optional<DauResponse>& response, const std::optional<std::string>& error) {
  if (error) return usageRow(appId, appName, RowStatus::error, error);
  if (!response) return usageRow(appId, appName, RowStatus::noData);
  switch (response->status) {
    case DauProvisionResult::Status::needsFirebaseAnalytics: return usageRow(appId, appName, RowStatus::missingProvisioning);
    case DauProvisionResult::Status::needsReauth: return usageRow(appId, appName, RowStatus::needsReauth);
    case DauProvisionResult::Status::error:
      return usageRow(appId, appName, RowStatus::error, response->detail.value_or(localized("unknown error")));
    case DauProvisionResult::Status::ok: break;
  }
  const std::vector<DauPoint> series = response->series.value_or(std::vector<DauPoint>{});
  if (series.empty()) return usageRow(appId, appName, RowStatus::noData);

  PortfolioDauAppSummary row = usageRow(appId, appName, RowStatus::ok);
  row.dauToday = series.back().users;
  std::vector<std::int64_t> users;
  for (const DauPoint& point : series) users.push_back(point.users);
  row.dauAvg30d = average(users);
  const std::size_t n = series.size();
  if (n >= 14) {
    const double last7 = static_cast<double>(usersBetween(series, n - 7, n));
    const double prior = static_cast<double>(usersBetween(series, n - 14, n - 7)) / 7.0;
    if (prior > 0) row.dau7dPctChange = PythonRound::round((last7 / 7.0 - prior) / prior * 100.0, 1);
  }
  return row;
}

std::pair<std::int64_t, double> totals(const std::vector<PortfolioDauAppSummary>& rows) {
  std::int64_t today = 0;
  double averages = 0;
  bool anyAverage = false;
  for (const PortfolioDauAppSummary& row : rows) {
    if (row.status != RowStatus::ok) continue;
    today += row.dauToday.value_or(0);
    if (row.dauAvg30d) averages += *row.dauAvg30d, anyAverage = true;
  }
  return {today, anyAverage ? PythonRound::round(averages, 1) : 0.0};
}

PortfolioDauResponse::Status status(const std::vector<PortfolioDauAppSummary>& rows) {
  std::size_t ok = 0;
  for (const PortfolioDauAppSummary& row : rows) ok += row.status == RowStatus::ok ? 1 : 0;
  if (rows.empty() || ok == 0) return PortfolioDauResponse::Status::error;
  return ok == rows.size() ? PortfolioDauResponse::Status::ok : PortfolioDauResponse::Status::partial;
}

PortfolioDauResponse response(std::vector<PortfolioDauAppSummary> rows, Instant asOf) {
  PortfolioDauResponse answer;
  answer.status = status(rows);
  answer.asOf = asOf;
  std::tie(answer.totalDauToday, answer.totalDauAvg30d) = totals(rows);
  answer.perApp = std::move(rows);
  return answer;
}

}  // namespace DauAggregate

PortfolioDauResponse DauPortfolio::fetch(std::int64_t days) const {
  const std::vector<ScannedApp> apps = deps_.scanApps();
  const std::optional<std::string> keyPath = deps_.serviceAccountPath();
  std::vector<PortfolioDauAppSummary> rows(apps.size());
  forEachIndexBounded(apps.size(), appsAtOnce, [&](std::size_t index) {
    const ScannedApp& app = apps[index];
    if (!keyPath) {
      rows[index] = usageRow(app.appId, app.name, RowStatus::error, localized("No service account configured for DAU"));
      return;
    }
    try {
      rows[index] = DauAggregate::summarize(app.appId, app.name, deps_.perAppDau(app.appId, app.projectRoot, days),
                                            std::nullopt);
    } catch (const std::exception& failure) {
      rows[index] = DauAggregate::summarize(app.appId, app.name, std::nullopt, std::string(failure.what()));
    }
  });
  return DauAggregate::response(std::move(rows), deps_.now());
}

}  // namespace tw
