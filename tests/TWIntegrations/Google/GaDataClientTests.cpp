#include "TWIntegrations/Google/GaDataClient.hpp"

#include <gtest/gtest.h>

#include "GoogleTestSupport.hpp"

namespace tw {
namespace {

using googletest::FakeTransport;

JSONValue row(std::vector<std::string> dimensions, std::vector<std::string> metrics) {
  JSONValue::Array dims;
  for (auto& d : dimensions) dims.push_back(JSONValue::object({{"value", d}}));
  JSONValue::Array mets;
  for (auto& m : metrics) mets.push_back(JSONValue::object({{"value", m}}));
  return JSONValue::object({{"dimensionValues", JSONValue(dims)}, {"metricValues", JSONValue(mets)}});
}

JSONValue report(JSONValue::Array rows) {
  return JSONValue::object({{"dimensionHeaders", JSONValue::array({JSONValue::object({{"name", "date"}})})},
                            {"rows", JSONValue(std::move(rows))},
                            {"rowCount", 3},
                            {"kind", "analyticsData#runReport"}});
}

class GaDataTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  GaDataClient client{transport};

  std::string gaError(const std::function<void()>& action) {
    try {
      action();
    } catch (const GaDataError& error) {
      return error.message();
    }
    return "<no error>";
  }
};

TEST_F(GaDataTest, DauRequestAndSortedPoints) {
  transport->pushJSON(200, report({row({"20260310", "IOS"}, {"40"}), row({"20260310", "ANDROID"}, {"55"}),
                                   row({"20260309", "IOS"}, {"+3"})}));
  const auto points = client.dauSeries("123456", "my-proj", "tok", 30, true);
  EXPECT_EQ(points, (std::vector<GaDauPoint>{{"20260309", 3, "IOS"}, {"20260310", 55, "ANDROID"}, {"20260310", 40, "IOS"}}));
  const auto request = transport->request(0);
  EXPECT_EQ(request.url, "https://analyticsdata.googleapis.com/v1beta/properties/123456:runReport");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.timeout, std::chrono::seconds(15));
  EXPECT_EQ(googletest::headerValue(request, "x-goog-user-project"), "my-proj");
  EXPECT_EQ(googletest::headerValue(request, "Authorization"), "Bearer tok");
  EXPECT_EQ(googletest::bodyJSON(request),
            JSONValue::object({{"dateRanges", JSONValue::array({JSONValue::object({{"startDate", "29daysAgo"}, {"endDate", "today"}})})},
                               {"metrics", JSONValue::array({JSONValue::object({{"name", "activeUsers"}})})},
                               {"dimensions", JSONValue::array({JSONValue::object({{"name", "date"}}),
                                                                JSONValue::object({{"name", "platform"}})})}}));
  for (std::int64_t days : {1, 0, -3}) {
    transport->push(200, "{}");
    EXPECT_TRUE(client.dauSeries("123456", "my-proj", "tok", days, false).empty());
    EXPECT_EQ((*(*googletest::bodyJSON(transport->requests().back())["dateRanges"]->arrayValue())[0]["startDate"]).stringValue(),
              "0daysAgo");
  }
}

TEST_F(GaDataTest, DauRowsMustBeComplete) {
  const JSONValue oneDimension = row({"20260310"}, {"5"});
  transport->pushJSON(200, report({oneDimension}));
  EXPECT_EQ(gaError([&] { client.dauSeries("1", "my-proj", "tok", 7, true); }), "malformed GA Data API row: " + oneDimension.encoded());
  transport->pushJSON(200, report({oneDimension}));
  EXPECT_EQ(client.dauSeries("1", "my-proj", "tok", 7, false), (std::vector<GaDauPoint>{{"20260310", 5, std::nullopt}}));
  transport->pushJSON(200, report({row({"20260310"}, {"12.5"})}));
  EXPECT_EQ(gaError([&] { client.dauSeries("1", "my-proj", "tok", 7, false); }).rfind("malformed GA Data API row: ", 0), 0u);
  transport->push(200, "[]");
  EXPECT_TRUE(client.dauSeries("1", "my-proj", "tok", 7, false).empty());

  transport->push(403, R"({"error":{"code":403,"message":"User does not have sufficient permissions for this property.","status":"PERMISSION_DENIED"}})");
  EXPECT_EQ(gaError([&] { client.dauSeries("1", "my-proj", "tok", 7, false); }),
            R"(HTTP 403 from GA Data API: {"error":{"code":403,"message":"User does not have sufficient permissions for this property.","status":"PERMISSION_DENIED"}})");
  // Ids that would change the request line or the billing header are refused unsent.
  const std::size_t sent = transport->requestCount();
  EXPECT_EQ(gaError([&] { client.dauSeries("1:batchRunReports", "my-proj", "tok", 7, false); }),
            "invalid property id: 1:batchRunReports");
  EXPECT_EQ(gaError([&] { client.dauSeries("1", "my-proj\r\nX-Evil: 1", "tok", 7, false); }),
            "invalid project id: my-proj\r\nX-Evil: 1");
  EXPECT_EQ(transport->requestCount(), sent);
}

TEST_F(GaDataTest, RetentionCohorts) {
  transport->pushJSON(200, report({
                               row({"c000", "0000"}, {"40"}),
                               row({"c000", "0007"}, {"10"}),
                               row({"c001", "0000"}, {"40"}),
                               row({"c002", "0003"}, {"9"}),
                               row({"c002", "12.5"}, {"not even read"}),
                               row({"c002"}, {"skipped too"}),
                               row({"c009", "0000"}, {"99"}),
                           }));
  const auto points = client.retentionTrend("42", "my-proj", "tok", 7, 3, CivilDay{2026, 3, 10});
  EXPECT_EQ(points, (std::vector<GaTrendPoint>{{"2026-03-01", 0, std::nullopt}, {"2026-03-02", 40, 0.0}, {"2026-03-03", 40, 0.25}}));
  const JSONValue cohort = JSONValue::object({{"name", "c000"},
                                              {"dimension", "firstSessionDate"},
                                              {"dateRange", JSONValue::object({{"startDate", "2026-03-03"}, {"endDate", "2026-03-03"}})}});
  const JSONValue body = googletest::bodyJSON(transport->request(0));
  EXPECT_EQ(body["dateRanges"], nullptr);
  EXPECT_EQ(*body["dimensions"], JSONValue::array({JSONValue::object({{"name", "cohort"}}), JSONValue::object({{"name", "cohortNthDay"}})}));
  EXPECT_EQ(*body["metrics"], JSONValue::array({JSONValue::object({{"name", "cohortActiveUsers"}})}));
  const JSONValue& cohortSpec = *body["cohortSpec"];
  EXPECT_EQ(cohortSpec["cohorts"]->arrayValue()->size(), 3u);
  EXPECT_EQ((*cohortSpec["cohorts"]->arrayValue())[0], cohort);
  EXPECT_EQ(*(*cohortSpec["cohorts"]->arrayValue())[2]["name"], JSONValue("c002"));
  EXPECT_EQ(*cohortSpec["cohortsRange"], JSONValue::object({{"granularity", "DAILY"}, {"startOffset", 0}, {"endOffset", 7}}));

  // A cohort's user count must be an integer even where its day offset is fine.
  transport->pushJSON(200, report({row({"c000", "0"}, {"12.5"})}));
  EXPECT_EQ(gaError([&] { client.retentionTrend("42", "my-proj", "tok", 1, 1, CivilDay{2026, 3, 10}); }).rfind("malformed", 0), 0u);
  transport->pushJSON(200, report({JSONValue::object({{"metricValues", JSONValue::array()}})}));
  EXPECT_EQ(gaError([&] { client.retentionTrend("42", "my-proj", "tok", 1, 1, CivilDay{2026, 3, 10}); }).rfind("malformed", 0), 0u);
}

TEST_F(GaDataTest, RetentionArgumentsAndNames) {
  EXPECT_EQ(gaError([&] { client.retentionTrend("42", "my-proj", "tok", 14, 3, CivilDay{2026, 3, 10}); }),
            "metric_day must be one of [1, 7, 30], got 14");
  EXPECT_TRUE(client.retentionTrend("42", "my-proj", "tok", 30, 0, CivilDay{2026, 3, 10}).empty());
  EXPECT_EQ(transport->requestCount(), 0u);

  transport->push(200, "{}");
  const auto points = client.retentionTrend("42", "my-proj", "tok", 1, 1002, CivilDay{2026, 3, 1});
  ASSERT_EQ(points.size(), 1002u);
  EXPECT_EQ(points.front().date, (CivilDay{2026, 3, 1}.adding(-1002).isoString()));  // oldest first
  EXPECT_EQ(points.back().date, "2026-02-28");                                      // across the month end
  const JSONValue body = googletest::bodyJSON(transport->request(0));
  const auto& cohorts = *(*body["cohortSpec"])["cohorts"]->arrayValue();
  EXPECT_EQ(*cohorts[999]["name"], JSONValue("c999"));
  EXPECT_EQ(*cohorts[1000]["name"], JSONValue("c1000"));
}

TEST(GaTrendPointTests, JSONForm) {
  const GaTrendPoint empty{"2026-03-01", 40, std::nullopt};
  EXPECT_EQ(empty.toJSON(), JSONValue::object({{"date", "2026-03-01"}, {"cohort_size", 40}}));
  const GaTrendPoint full{"2026-03-02", 40, 0.25};
  EXPECT_EQ(full.toJSON().encoded(), R"({"cohort_size":40,"date":"2026-03-02","retention":0.25})");
  EXPECT_EQ(GaTrendPoint::fromJSON(full.toJSON()), full);
  EXPECT_EQ(GaTrendPoint::fromJSON(JSONValue::object({{"date", "d"}, {"cohort_size", 0}})).retention, std::nullopt);
  EXPECT_THROW(GaTrendPoint::fromJSON(JSONValue::object({{"date", 1}, {"cohort_size", 0}})), JSONDecodeError);
}

}  // namespace
}  // namespace tw
