#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "GoogleTestSupport.hpp"
#include "TWIntegrations/Google/GcpBootstrapClient.hpp"

namespace tw {
namespace {

using googletest::FakeTransport;

class BigQueryTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  GcpBootstrapClient client{transport, [](double) {}, [] { return 0.0; }};

  std::vector<BqRow> query(const std::string& answer, const BqQueryParams& parameters = {}) {
    transport->push(200, answer);
    return client.runQuery("my-proj", "tok", "SELECT 1", parameters, GcpBootstrapClient::defaultMaximumBytesBilled,
                           GcpBootstrapClient::defaultQueryTimeoutMs);
  }
  std::string bqError(const std::function<void()>& action) {
    try {
      action();
    } catch (const BqError& error) {
      return error.message();
    }
    return "<no error>";
  }
};

TEST_F(BigQueryTest, QueryRequestCarriesSQLAndParametersApart) {
  query(R"({"jobComplete":true})", {{"app", BqQueryParam::ofString("com.x'; DROP TABLE t; --")},
                                    {"days", BqQueryParam::ofInt(-5)},
                                    {"fatal", BqQueryParam::ofBool(true)}});
  const auto request = transport->request(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://bigquery.googleapis.com/bigquery/v2/projects/my-proj/queries");
  EXPECT_EQ(request.timeout, std::chrono::seconds(30));
  EXPECT_EQ(googletest::headerValue(request, "Authorization"), "Bearer tok");
  EXPECT_EQ(googletest::headerValue(request, "Content-Type"), "application/json");
  EXPECT_EQ(googletest::headerValue(request, "x-goog-user-project"), "my-proj");
  auto param = [](const char* name, const char* type, const char* value) {
    return JSONValue::object({{"name", name},
                              {"parameterType", JSONValue::object({{"type", type}})},
                              {"parameterValue", JSONValue::object({{"value", value}})}});
  };
  EXPECT_EQ(googletest::bodyJSON(request),
            JSONValue::object({{"query", "SELECT 1"},
                               {"useLegacySql", false},
                               {"maximumBytesBilled", "104857600"},
                               {"timeoutMs", 20000},
                               {"queryParameters", JSONValue::array({param("app", "STRING", "com.x'; DROP TABLE t; --"),
                                                                     param("days", "INT64", "-5"),
                                                                     param("fatal", "BOOL", "true")})}}));
  query(R"({"jobComplete":true})");
  EXPECT_EQ(googletest::bodyJSON(transport->request(1))["queryParameters"]->arrayValue()->size(), 0u);
}

TEST_F(BigQueryTest, RowsFollowTheSchema) {
  const auto rows = query(R"({
    "kind":"bigquery#queryResponse","jobComplete":true,"jobReference":{"projectId":"my-proj","jobId":"job_1"},
    "schema":{"fields":[{"name":"n","type":"INT64"},{"name":"f","type":"FLOAT64"},{"name":"ts","type":"TIMESTAMP"},
                        {"type":"STRING"},{"name":"s"},{"name":"dup","type":"STRING"},{"name":"dup","type":"INT64"}]},
    "rows":[
      {"f":[{"v":"12"},{"v":"1e3"},{"v":"1.7E9"},{"v":"skipped"},{"v":"text"},{"v":"a"},{"v":"7"}]},
      {"f":[{"v":"12.5"},{"v":"x"},{"v":"abc"},{"v":null},{"v":null}]},
      {"f":[{},{"v":2.5},{"v":"-1.5"}]},
      {"f":[{"v":"1"},{"v":"2"},{"v":"3"},{"v":"4"},{"v":"5"},{"v":"6"},{"v":"7"},{"v":"extra"}]}
    ],
    "totalRows":"4","pageToken":"ignored"})");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (BqRow{{"n", BqValue::ofInt(12)},
                            {"f", BqValue::ofDouble(1000)},
                            {"ts", BqValue::ofString("2023-11-14T22:13:20.000000+00:00")},
                            {"s", BqValue::ofString("text")},
                            {"dup", BqValue::ofInt(7)}}));
  EXPECT_EQ(rows[1], (BqRow{{"n", BqValue::ofString("12.5")},
                            {"f", BqValue::ofString("x")},
                            {"ts", BqValue::ofString("abc")},
                            {"s", BqValue::null()}}));
  EXPECT_EQ(rows[2], (BqRow{{"n", BqValue::null()}, {"f", BqValue::ofDouble(2.5)}, {"ts", BqValue::ofString("1969-12-31T23:59:58.500000+00:00")}}));
  EXPECT_EQ(rows[3].size(), 5u);

  // Without a schema every row is an empty map; without rows there are none.
  const auto schemaless = query(R"({"jobComplete":true,"rows":[{"f":[{"v":"1"}]},{"f":[]}]})");
  EXPECT_EQ(schemaless, (std::vector<BqRow>{{}, {}}));
  EXPECT_TRUE(query(R"({"jobComplete":true,"schema":{"fields":[{"name":"a"}]}})").empty());
}

TEST_F(BigQueryTest, TimestampsAreWrittenInUTCWhateverTheLocale) {
  const char* oldTZ = getenv("TZ");
  const std::string savedTZ = oldTZ ? oldTZ : "";
  const std::string savedLocale = setlocale(LC_ALL, nullptr);
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  setlocale(LC_ALL, "de_DE.UTF-8");
  const auto rows = query(R"({"jobComplete":true,"schema":{"fields":[{"name":"t","type":"TIMESTAMP"},{"name":"f","type":"FLOAT64"}]},
                            "rows":[{"f":[{"v":"1.7E9"},{"v":"1.5"}]}]})");
  setlocale(LC_ALL, savedLocale.c_str());
  if (oldTZ) setenv("TZ", savedTZ.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(rows.at(0).at("t"), BqValue::ofString("2023-11-14T22:13:20.000000+00:00"));
  EXPECT_EQ(rows.at(0).at("f"), BqValue::ofDouble(1.5));
  EXPECT_EQ(rows.at(0).at("f").asString(), "1.5");
}

TEST_F(BigQueryTest, IncompleteJobsAndFailures) {
  EXPECT_EQ(bqError([&] { query(R"({"jobComplete":false,"jobReference":{"jobId":"job_x"}})"); }),
            "BigQuery query did not complete within 20000ms; job: job_x");
  EXPECT_EQ(bqError([&] { query(R"({"jobComplete":"true"})"); }), "BigQuery query did not complete within 20000ms; job: None");
  EXPECT_EQ(bqError([&] { query("not json"); }), "BigQuery query did not complete within 20000ms; job: None");

  const std::string body = R"({"error":{"code":400,"message":"Query exceeded limit for bytes billed: 104857600.","status":"INVALID_ARGUMENT"}})";
  transport->push(400, body);
  EXPECT_EQ(bqError([&] { client.runQuery("my-proj", "tok", "SELECT 1", {}, 1, 2); }), "HTTP 400 from BigQuery: " + body);
  transport->push(500, std::string(600, 'z'));
  EXPECT_EQ(bqError([&] { client.runQuery("my-proj", "tok", "SELECT 1", {}, 1, 2); }),
            "HTTP 500 from BigQuery: " + std::string(500, 'z'));
  transport->pushError(HTTPTransportError::Code::timedOut);
  EXPECT_THROW(client.runQuery("my-proj", "tok", "SELECT 1", {}, 1, 2), HTTPTransportError);

  EXPECT_EQ(bqError([&] { client.runQuery("my proj", "tok", "SELECT 1", {}, 1, 2); }), "invalid project id: my proj");
  EXPECT_EQ(bqError([&] { client.datasetExists("my-proj", "crash/../x", "tok"); }), "invalid dataset id: crash/../x");
  EXPECT_EQ(bqError([&] { client.listDatasetTables("my-proj", "a?b", "tok"); }), "invalid dataset id: a?b");
  EXPECT_EQ(transport->requestCount(), 6u);  // the refused ids sent nothing
}

TEST_F(BigQueryTest, DatasetExistence) {
  transport->push(200, R"({"id":"my-proj:firebase_crashlytics"})");
  EXPECT_TRUE(client.datasetExists("my-proj", "firebase_crashlytics", "tok"));
  const auto request = transport->request(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.url, "https://bigquery.googleapis.com/bigquery/v2/projects/my-proj/datasets/firebase_crashlytics");
  EXPECT_EQ(request.timeout, std::chrono::seconds(15));
  EXPECT_EQ(googletest::headerValue(request, "Content-Type"), std::nullopt);
  EXPECT_EQ(googletest::headerValue(request, "x-goog-user-project"), "my-proj");
  EXPECT_TRUE(request.body.empty());

  transport->push(404, R"({"error":{"code":404,"message":"Not found: Dataset my-proj:x","status":"NOT_FOUND"}})");
  EXPECT_FALSE(client.datasetExists("my-proj", "x", "tok"));
  transport->push(204, "");
  EXPECT_EQ(bqError([&] { client.datasetExists("my-proj", "x", "tok"); }), "HTTP 204 from BigQuery: ");
  transport->push(403, R"({"error":{"code":403,"message":"Access Denied","errors":[{"reason":"accessDenied"}]}})");
  EXPECT_EQ(bqError([&] { client.datasetExists("my-proj", "x", "tok"); }), "HTTP 403 from BigQuery: accessDenied: Access Denied");
}

TEST_F(BigQueryTest, TableListingFollowsPagesUntilATokenRepeats) {
  transport->push(200, R"({"tables":[{"tableReference":{"tableId":"events_20240101"}},{"id":"my-proj:ds.legacy"},{"kind":"x"}],
                          "nextPageToken":"a/b=c"})");
  transport->push(200, R"({"tables":[{"tableReference":{"tableId":"t2"}}],"nextPageToken":"a/b=c"})");
  EXPECT_EQ(client.listDatasetTables("my-proj", "ds", "tok"), (std::vector<std::string>{"events_20240101", "my-proj:ds.legacy", "t2"}));
  ASSERT_EQ(transport->requestCount(), 2u);
  EXPECT_EQ(transport->request(0).url, "https://bigquery.googleapis.com/bigquery/v2/projects/my-proj/datasets/ds/tables?maxResults=500");
  EXPECT_EQ(transport->request(1).url,
            "https://bigquery.googleapis.com/bigquery/v2/projects/my-proj/datasets/ds/tables?maxResults=500&pageToken=a%2Fb%3Dc");

  transport->push(200, "not json");
  EXPECT_TRUE(client.listDatasetTables("my-proj", "ds", "tok").empty());
  transport->push(200, R"({"tables":[{"id":"t"}],"nextPageToken":""})");
  EXPECT_EQ(client.listDatasetTables("my-proj", "ds", "tok"), std::vector<std::string>{"t"});
  transport->push(404, R"({"error":{"code":404,"message":"Not found: Dataset","status":"NOT_FOUND"}})");
  EXPECT_EQ(bqError([&] { client.listDatasetTables("my-proj", "ds", "tok"); }), "HTTP 404 from BigQuery: NOT_FOUND: Not found: Dataset");
}

TEST(BqValueTests, Accessors) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<BqValue, std::optional<std::int64_t>>> ints = {
      {BqValue::ofInt(-4), -4},
      {BqValue::ofDouble(2.9), 2},
      {BqValue::ofDouble(-2.9), -2},
      {BqValue::ofDouble(nan), std::nullopt},
      {BqValue::ofDouble(INFINITY), std::nullopt},
      {BqValue::ofDouble(1e19), std::nullopt},
      {BqValue::ofDouble(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min()},
      {BqValue::ofString("+7"), 7},
      {BqValue::ofString("-"), std::nullopt},
      {BqValue::ofString(""), std::nullopt},
      {BqValue::ofString("1.0"), std::nullopt},
      {BqValue::ofString(" 1"), std::nullopt},
      {BqValue::ofString("9223372036854775808"), std::nullopt},
      {BqValue::ofString("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
      {BqValue::null(), std::nullopt},
  };
  for (const auto& [value, expected] : ints) EXPECT_EQ(value.asInt(), expected) << ::testing::PrintToString(value);

  EXPECT_EQ(BqValue::ofInt(42).asString(), "42");
  EXPECT_EQ(BqValue::ofDouble(0.1).asString(), "0.1");
  EXPECT_EQ(BqValue::ofString("").asString(), "");
  EXPECT_EQ(BqValue::null().asString(), std::nullopt);
  EXPECT_EQ(BqValue::ofString("").asNonEmptyString(), std::nullopt);
  EXPECT_EQ(BqValue::ofString("x").asNonEmptyString(), "x");
  EXPECT_EQ(BqValue::ofInt(1).asNonEmptyString(), std::nullopt);

  EXPECT_NE(BqValue::ofDouble(nan), BqValue::ofDouble(nan));
  EXPECT_NE(BqValue::ofInt(1), BqValue::ofDouble(1));
  EXPECT_EQ(BqValue::null(), BqValue());
}

}  // namespace
}  // namespace tw
