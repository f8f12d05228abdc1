#include "TWIntegrations/Google/GaDataClient.hpp"

#include <algorithm>
#include <map>

#include "TWIntegrations/Google/GoogleResourceIDs.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw {

namespace {

GaDataError malformedRow(const JSONValue& row) { return GaDataError("malformed GA Data API row: " + row.encoded()); }

// The "value" text of element `index` of an array-of-objects member, when there is one.
std::optional<std::string> valueAt(const JSONValue& row, std::string_view key, std::size_t index) {
  const auto elements = GoogleText::arrayOfObjects(row, key);
  if (!elements || elements->size() <= index) return std::nullopt;
  return GoogleText::text((*elements)[index], "value");
}

std::optional<std::int64_t> firstMetric(const JSONValue& row) {
  const auto text = valueAt(row, "metricValues", 0);
  if (!text) return std::nullopt;
  return GoogleText::strictInt64(*text);
}

std::vector<JSONValue> reportRows(const JSONValue& report) {
  return GoogleText::arrayOfObjects(report, "rows").value_or(std::vector<JSONValue>{});
}

JSONValue named(const char* name) { return JSONValue::object({{"name", name}}); }

std::string cohortName(std::int64_t index) {
  std::string digits = GoogleText::decimal(index);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "c" + digits;
}

}  // namespace

JSONValue GaTrendPoint::toJSON() const {
  JSONValue json = JSONValue::object({{"date", date}, {"cohort_size", static_cast<long long>(cohortSize)}});
  if (retention) json.set("retention", *retention);
  return json;
}

GaTrendPoint GaTrendPoint::fromJSON(const JSONValue& json) {
  GaTrendPoint point;
  const JSONValue* date = json["date"];
  const JSONValue* size = json["cohort_size"];
  if (date == nullptr || !date->stringValue()) throw JSONDecodeError("GaTrendPoint: \"date\" must be a text");
  if (size == nullptr || !size->intValue()) throw JSONDecodeError("GaTrendPoint: \"cohort_size\" must be an integer");
  point.date = *date->stringValue();
  point.cohortSize = *size->intValue();
  if (const JSONValue* retention = json["retention"]; retention != nullptr && !retention->isNull()) {
    if (!retention->doubleValue()) throw JSONDecodeError("GaTrendPoint: \"retention\" must be a number");
    point.retention = *retention->doubleValue();
  }
  return point;
}

GaDataClient::GaDataClient(std::shared_ptr<HTTPTransport> transport, GoogleEndpoints endpoints)
    : transport(std::move(transport)), endpoints_(std::move(endpoints)) {}

const std::vector<std::int64_t>& GaDataClient::allowedMetricDays() {
  static const std::vector<std::int64_t> days = {1, 7, 30};
  return days;
}

JSONValue GaDataClient::runReport(const std::string& propertyID, const std::string& billingProjectID,
                                  const std::string& token, const JSONValue& reportRequest) const {
  // Both ids go into the request line or a header: only their plain shapes pass.
  if (!GoogleResourceIDs::isPropertyID(propertyID)) throw GaDataError("invalid property id: " + propertyID);
  if (!GoogleResourceIDs::isProjectID(billingProjectID)) throw GaDataError("invalid project id: " + billingProjectID);
  const std::string url = endpoints_.analyticsDataRoot + "/v1beta/properties/" + propertyID + ":runReport";
  if (!GoogleText::isURL(url)) throw GaDataError("invalid request URL: " + url);
  HTTPRequest request;
  request.method = "POST";
  request.url = url;
  request.timeout = requestTimeout;
  request.headers = {{"Authorization", "Bearer " + token},
                     {"Content-Type", "application/json"},
                     {"x-goog-user-project", billingProjectID}};
  request.body = reportRequest.encoded();
  const HTTPResponse response = transport->send(request);
  if (response.status >= 400) {
    throw GaDataError("HTTP " + std::to_string(response.status) + " from GA Data API: " +
                      GoogleText::bodyPrefix(response.body, 500));
  }
  return GoogleText::objectOrEmpty(response.body);
}

std::vector<GaDauPoint> GaDataClient::dauSeries(const std::string& propertyID, const std::string& billingProjectID,
                                                const std::string& token, std::int64_t days, bool splitByPlatform) const {
  const std::int64_t back = std::max<std::int64_t>(days - 1, 0);
  JSONValue::Array dimensions{named("date")};
  if (splitByPlatform) dimensions.push_back(named("platform"));
  const JSONValue reportRequest = JSONValue::object(
      {{"dateRanges", JSONValue::array({JSONValue::object({{"startDate", GoogleText::decimal(back) + "daysAgo"},
                                                           {"endDate", "today"}})})},
       {"metrics", JSONValue::array({named("activeUsers")})},
       {"dimensions", JSONValue(std::move(dimensions))}});
  const JSONValue report = runReport(propertyID, billingProjectID, token, reportRequest);

  std::vector<GaDauPoint> points;
  for (const JSONValue& row : reportRows(report)) {
    GaDauPoint point;
    auto date = valueAt(row, "dimensionValues", 0);
    auto users = firstMetric(row);
    if (!date || !users) throw malformedRow(row);
    if (splitByPlatform) {
      point.platform = valueAt(row, "dimensionValues", 1);
      if (!point.platform) throw malformedRow(row);
    }
    point.date = std::move(*date);
    point.users = *users;
    points.push_back(std::move(point));
  }
  std::stable_sort(points.begin(), points.end(), [](const GaDauPoint& a, const GaDauPoint& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.platform.value_or("") < b.platform.value_or("");
  });
  return points;
}

std::vector<GaTrendPoint> GaDataClient::retentionTrend(const std::string& propertyID, const std::string& billingProjectID,
                                                       const std::string& token, std::int64_t metricDay,
                                                       std::int64_t cohorts, const CivilDay& endDay) const {
  const auto& allowed = allowedMetricDays();
  if (std::find(allowed.begin(), allowed.end(), metricDay) == allowed.end()) {
    throw GaDataError("metric_day must be one of [1, 7, 30], got " + GoogleText::decimal(metricDay));
  }
  if (cohorts < 1) return {};

  std::vector<std::string> names;
  std::map<std::string, std::string> dates;
  JSONValue::Array cohortSpecs;
  for (std::int64_t i = 0; i < cohorts; ++i) {
    const std::string date = CivilDay::fromJulianDayNumber(endDay.julianDayNumber() - (metricDay + i)).isoString();
    const std::string name = cohortName(i);
    names.push_back(name);
    dates[name] = date;
    cohortSpecs.push_back(JSONValue::object({{"name", name},
                                             {"dimension", "firstSessionDate"},
                                             {"dateRange", JSONValue::object({{"startDate", date}, {"endDate", date}})}}));
  }
  const JSONValue reportRequest = JSONValue::object(
      {{"dimensions", JSONValue::array({named("cohort"), named("cohortNthDay")})},
       {"metrics", JSONValue::array({named("cohortActiveUsers")})},
       {"cohortSpec", JSONValue::object({{"cohorts", JSONValue(std::move(cohortSpecs))},
                                         {"cohortsRange", JSONValue::object({{"granularity", "DAILY"},
                                                                             {"startOffset", 0},
                                                                             {"endOffset", static_cast<long long>(metricDay)}})}})}});
  const JSONValue report = runReport(propertyID, billingProjectID, token, reportRequest);

  std::map<std::pair<std::string, std::int64_t>, std::int64_t> users;
  for (const JSONValue& row : reportRows(report)) {
    const auto cohort = valueAt(row, "dimensionValues", 0);
    if (!cohort) throw malformedRow(row);
    const auto offsetText = valueAt(row, "dimensionValues", 1);
    const auto offset = offsetText ? GoogleText::strictInt64(*offsetText) : std::nullopt;
    if (!offset) continue;
    const auto active = firstMetric(row);
    if (!active) throw malformedRow(row);
    users[{*cohort, *offset}] = *active;
  }

  std::vector<GaTrendPoint> points;
  for (const std::string& name : names) {
    GaTrendPoint point;
    point.date = dates[name];
    auto size = users.find({name, 0});
    point.cohortSize = size == users.end() ? 0 : size->second;
    if (point.cohortSize > 0) {
      auto retained = users.find({name, metricDay});
      const double active = retained == users.end() ? 0.0 : static_cast<double>(retained->second);
      point.retention = active / static_cast<double>(point.cohortSize);
    }
    points.push_back(std::move(point));
  }
  std::stable_sort(points.begin(), points.end(), [](const GaTrendPoint& a, const GaTrendPoint& b) { return a.date < b.date; });
  return points;
}

}  // namespace tw
