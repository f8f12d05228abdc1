#include <cmath>
#include <set>

#include "TWCore/ISODate.hpp"
#include "TWIntegrations/Google/GcpBootstrapClient.hpp"
#include "TWIntegrations/Google/GoogleAPIError.hpp"
#include "TWIntegrations/Google/GoogleResourceIDs.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"
#include "TWIntegrations/Http/FormEncoding.hpp"

// The BigQuery operations of GcpBootstrapClient.

namespace tw {

namespace {

// Seconds since 1970 within which a TIMESTAMP cell is turned into a date (years 1 to 9999).
constexpr double kEarliestTimestamp = -62135596800.0;
constexpr double kLatestTimestamp = 253402300799.0;

std::string rawText(const JSONValue& raw) {
  if (const std::string* text = raw.stringPointer()) return *text;
  return raw.encoded();
}

BqValue convertCell(const JSONValue* raw, const std::string& type) {
  if (raw == nullptr || raw->isNull()) return BqValue::null();
  std::string text = rawText(*raw);
  if (type == "INT64") {
    if (auto number = GoogleText::strictInt64(text)) return BqValue::ofInt(*number);
  } else if (type == "FLOAT64") {
    if (auto number = GoogleText::strictDouble(text)) return BqValue::ofDouble(*number);
  } else if (type == "TIMESTAMP") {
    if (auto seconds = GoogleText::strictDouble(text); seconds && *seconds >= kEarliestTimestamp && *seconds <= kLatestTimestamp) {
      const auto micros = std::chrono::microseconds(std::llround(*seconds * 1e6));
      return BqValue::ofString(ISODate::string(Instant(std::chrono::duration_cast<Instant::duration>(micros))));
    }
  }
  return BqValue::ofString(std::move(text));
}

JSONValue parameterJSON(const std::string& name, const BqQueryParam& parameter) {
  std::string type;
  std::string value;
  if (const auto* flag = std::get_if<bool>(&parameter.value)) {
    type = "BOOL";
    value = *flag ? "true" : "false";
  } else if (const auto* number = std::get_if<std::int64_t>(&parameter.value)) {
    type = "INT64";
    value = GoogleText::decimal(*number);
  } else {
    type = "STRING";
    value = std::get<std::string>(parameter.value);
  }
  return JSONValue::object({{"name", name},
                            {"parameterType", JSONValue::object({{"type", type}})},
                            {"parameterValue", JSONValue::object({{"value", value}})}});
}

std::string failureDetail(const std::string& body) { return GoogleAPIError::message(body, 500); }

}  // namespace

void GcpBootstrapClient::checkBigQueryIDs(const std::string& projectID, const std::optional<std::string>& datasetID) {
  if (!GoogleResourceIDs::isProjectID(projectID)) throw BqError("invalid project id: " + projectID);
  if (datasetID && !GoogleResourceIDs::isDatasetID(*datasetID)) throw BqError("invalid dataset id: " + *datasetID);
}

HTTPResponse GcpBootstrapClient::sendBigQuery(const std::string& method, const std::string& url, const std::string& projectID,
                                              const std::string& token, std::optional<std::string> body,
                                              std::chrono::seconds timeout) const {
  if (!GoogleText::isURL(url)) throw BqError("invalid request URL: " + url);
  HTTPRequest request;
  request.method = method;
  request.url = url;
  request.timeout = timeout;
  request.headers = {{"Authorization", "Bearer " + token}};
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(*body);
  }
  request.headers.emplace_back("x-goog-user-project", projectID);
  return transport->send(request);
}

std::vector<BqRow> GcpBootstrapClient::runQuery(const std::string& projectID, const std::string& token, const std::string& sql,
                                                const BqQueryParams& parameters, std::int64_t maximumBytesBilled,
                                                std::int64_t timeoutMs) const {
  checkBigQueryIDs(projectID, std::nullopt);
  JSONValue::Array queryParameters;
  for (const auto& [name, parameter] : parameters) queryParameters.push_back(parameterJSON(name, parameter));
  // The SQL text and its values travel apart: values only ever as query parameters.
  const JSONValue body = JSONValue::object({{"query", sql},
                                            {"useLegacySql", false},
                                            {"maximumBytesBilled", GoogleText::decimal(maximumBytesBilled)},
                                            {"timeoutMs", static_cast<long long>(timeoutMs)},
                                            {"queryParameters", JSONValue(std::move(queryParameters))}});
  const HTTPResponse response =
      sendBigQuery("POST", endpoints_.bigQueryRoot + "/bigquery/v2/projects/" + projectID + "/queries", projectID, token,
                   body.encoded(), std::chrono::seconds(30));
  if (response.status >= 400) {
    throw BqError("HTTP " + std::to_string(response.status) + " from BigQuery: " + GoogleText::bodyPrefix(response.body, 500));
  }
  const JSONValue answer = GoogleText::objectOrEmpty(response.body);
  const JSONValue* complete = answer["jobComplete"];
  if (complete == nullptr || complete->boolValue() != true) {
    std::string jobID = "None";
    if (const JSONValue* reference = answer["jobReference"]) jobID = GoogleText::text(*reference, "jobId").value_or("None");
    throw BqError("BigQuery query did not complete within " + GoogleText::decimal(timeoutMs) + "ms; job: " + jobID);
  }

  std::vector<JSONValue> fields;
  if (const JSONValue* schema = answer["schema"]) fields = GoogleText::arrayOfObjects(*schema, "fields").value_or(fields);
  std::vector<BqRow> rows;
  for (const JSONValue& row : GoogleText::arrayOfObjects(answer, "rows").value_or(std::vector<JSONValue>{})) {
    const std::vector<JSONValue> cells = GoogleText::arrayOfObjects(row, "f").value_or(std::vector<JSONValue>{});
    BqRow converted;
    for (std::size_t i = 0; i < fields.size() && i < cells.size(); ++i) {
      const auto name = GoogleText::text(fields[i], "name");
      if (!name) continue;
      const std::string type = GoogleText::text(fields[i], "type").value_or("STRING");
      converted.insert_or_assign(*name, convertCell(cells[i]["v"], type));
    }
    rows.push_back(std::move(converted));
  }
  return rows;
}

bool GcpBootstrapClient::datasetExists(const std::string& projectID, const std::string& datasetID,
                                       const std::string& token) const {
  checkBigQueryIDs(projectID, datasetID);
  const HTTPResponse response =
      sendBigQuery("GET", endpoints_.bigQueryRoot + "/bigquery/v2/projects/" + projectID + "/datasets/" + datasetID,
                   projectID, token, std::nullopt, std::chrono::seconds(15));
  if (response.status == 200) return true;
  if (response.status == 404) return false;
  throw BqError("HTTP " + std::to_string(response.status) + " from BigQuery: " + failureDetail(response.body));
}

std::vector<std::string> GcpBootstrapClient::listDatasetTables(const std::string& projectID, const std::string& datasetID,
                                                               const std::string& token) const {
  checkBigQueryIDs(projectID, datasetID);
  std::vector<std::string> tables;
  std::optional<std::string> pageToken;
  std::set<std::string> seen;
  for (;;) {
    std::string url = endpoints_.bigQueryRoot + "/bigquery/v2/projects/" + projectID + "/datasets/" + datasetID +
                      "/tables?maxResults=500";
    if (pageToken) url += "&pageToken=" + FormEncoding::percentEncode(*pageToken);
    const HTTPResponse response = sendBigQuery("GET", url, projectID, token, std::nullopt, std::chrono::seconds(15));
    if (response.status >= 400) {
      throw BqError("HTTP " + std::to_string(response.status) + " from BigQuery: " + failureDetail(response.body));
    }
    const JSONValue page = GoogleText::objectOrEmpty(response.body);
    if (const JSONValue::Array* entries = GoogleText::array(page, "tables")) {
      for (const JSONValue& entry : *entries) {
        const JSONValue* reference = entry["tableReference"];
        if (reference != nullptr && reference->objectValue()) {
          if (auto id = GoogleText::text(*reference, "tableId")) {
            tables.push_back(std::move(*id));
            continue;
          }
        }
        if (auto id = GoogleText::text(entry, "id")) tables.push_back(std::move(*id));
      }
    }
    auto next = GoogleText::text(page, "nextPageToken");
    if (!next || next->empty() || !seen.insert(*next).second) return tables;
    pageToken = std::move(next);
  }
}

}  // namespace tw
