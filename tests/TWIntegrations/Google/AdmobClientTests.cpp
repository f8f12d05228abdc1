#include "TWIntegrations/Google/AdmobClient.hpp"

#include <gtest/gtest.h>

#include "GoogleTestSupport.hpp"

namespace tw {
namespace {

using googletest::FakeTransport;

const std::vector<std::string> networkDims = {"DATE", "APP"};
const std::vector<std::string> networkMetrics = {"ESTIMATED_EARNINGS", "IMPRESSIONS", "IMPRESSION_RPM"};

class AdmobClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::vector<double> sleeps;
  double jitter = 0.1;
  AdmobClient client{transport, [this](double seconds) { sleeps.push_back(seconds); }, GoogleEndpoints{},
                     [this] { return jitter; }};

  AdmobError admobError(const std::function<void()>& action) {
    try {
      action();
    } catch (const AdmobError& error) {
      return error;
    }
    ADD_FAILURE() << "no AdmobError";
    return AdmobError(AdmobError::Kind::api, "none");
  }
  std::vector<AdmobRow> network(const std::string& account = "accounts/pub-1234567890") {
    return client.networkReport("tok", account, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 10}, networkDims, networkMetrics);
  }
};

JSONValue reportRow(const std::string& date, const std::string& app, const JSONValue& earnings, const JSONValue& impressions) {
  return JSONValue::object(
      {{"dimensionValues", JSONValue::object({{"DATE", JSONValue::object({{"value", date}})},
                                              {"APP", JSONValue::object({{"value", app}, {"displayLabel", "Tide"}})}})},
       {"metricValues", JSONValue::object({{"ESTIMATED_EARNINGS", JSONValue::object({{"microsValue", earnings}})},
                                           {"IMPRESSIONS", JSONValue::object({{"integerValue", impressions}})},
                                           {"IMPRESSION_RPM", JSONValue::object({{"microsValue", "2500000"}})}})}});
}

TEST_F(AdmobClientTest, StreamedReportAnswerGivesOneRowPerRowElement) {
  const JSONValue answer = JSONValue::array({
      JSONValue::object({{"header", JSONValue::object({{"localizationSettings", JSONValue::object({{"currencyCode", "USD"}})}})}}),
      JSONValue::object({{"row", reportRow("20260302", "ca-app-pub-1~2", "1234567", "1500")}}),
      JSONValue::object({{"other", 1}}),
      JSONValue::object({{"row", reportRow("20260301", "ca-app-pub-1~3", 1234567, 7)}}),
      JSONValue::object({{"footer", JSONValue::object({{"matchingRowCount", "2"}})}}),
  });
  transport->pushJSON(200, answer);
  const auto rows = network();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (AdmobRow{"2026-03-02", "ca-app-pub-1~2", 1.2346, 1500, 2.5, std::nullopt, std::nullopt}));
  EXPECT_EQ(rows[1].date, "2026-03-01");  // the API's order, not sorted
  EXPECT_EQ(rows[1].earningsUSD, 1.2346);
  EXPECT_EQ(rows[1].impressions, 7);

  const HTTPRequest request = transport->request(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://admob.googleapis.com/v1/accounts/pub-1234567890/networkReport:generate");
  EXPECT_EQ(request.timeout, std::chrono::seconds(20));
  EXPECT_EQ(googletest::headerValue(request, "Authorization"), "Bearer tok");
  EXPECT_EQ(googletest::headerValue(request, "Content-Type"), "application/json");
  EXPECT_EQ(googletest::bodyJSON(request),
            JSONValue::object({{"reportSpec",
                                JSONValue::object({{"dateRange", JSONValue::object({{"startDate", JSONValue::object({{"year", 2026}, {"month", 3}, {"day", 1}})},
                                                                                    {"endDate", JSONValue::object({{"year", 2026}, {"month", 3}, {"day", 10}})}})},
                                                   {"dimensions", JSONValue::array({"DATE", "APP"})},
                                                   {"metrics", JSONValue::array({"ESTIMATED_EARNINGS", "IMPRESSIONS", "IMPRESSION_RPM"})}})}}));

  transport->push(200, R"({"rows":[{"dimensionValues":{"DATE":{"value":"2026-03-05"}}},7]})");
  client.mediationReport("tok", "accounts/pub-1", CivilDay{2026, 3, 5}, CivilDay{2026, 3, 5}, {}, {});
  EXPECT_EQ(transport->request(1).url, "https://admob.googleapis.com/v1/accounts/pub-1/mediationReport:generate");
}

TEST_F(AdmobClientTest, RowReading) {
  auto read = [](const std::string& json) { return AdmobClient::rowFromReport(JSONValue::parse(json)); };
  const AdmobRow mediation = read(R"({"dimensionValues":{"DATE":{"value":"2026-03-05"},"APP":{"value":"","displayLabel":"Label"},
      "AD_SOURCE":{"value":"5450213213286189855","displayLabel":"AdMob Network"}},
      "metricValues":{"ESTIMATED_EARNINGS":{"microsValue":"-500"},"IMPRESSIONS":{"integerValue":12.9},
                      "OBSERVED_ECPM":{"microsValue":1500000.7}}})");
  EXPECT_EQ(mediation, (AdmobRow{"2026-03-05", "Label", -0.0005, 12, 1.5, "5450213213286189855", "AdMob Network"}));
  EXPECT_TRUE(mediation.isAdmobNetwork());

  const std::vector<std::pair<std::string, double>> micros = {
      {R"("1234567")", 1.2346}, {"1234567", 1.2346}, {R"("1.5")", 0}, {"true", 0}, {R"(" 12")", 0}, {"null", 0}, {"[1]", 0}};
  for (const auto& [value, expected] : micros) {
    EXPECT_EQ(read(R"({"metricValues":{"ESTIMATED_EARNINGS":{"microsValue":)" + value + "}}}").earningsUSD, expected) << value;
  }
  const AdmobRow bare = read("{}");
  EXPECT_EQ(bare, (AdmobRow{"", std::nullopt, 0, 0, 0, std::nullopt, std::nullopt}));
  EXPECT_FALSE(bare.isAdmobNetwork());
  // IMPRESSION_RPM present but empty wins over OBSERVED_ECPM.
  EXPECT_EQ(read(R"({"metricValues":{"IMPRESSION_RPM":{},"OBSERVED_ECPM":{"microsValue":"9000000"}}})").ecpmUSD, 0);
  EXPECT_EQ(read(R"({"dimensionValues":{"DATE":{"value":"2026031"}}})").date, "2026031");
  EXPECT_EQ(read(R"({"dimensionValues":"x","metricValues":[]})").date, "");

  AdmobRow named;
  named.adSourceName = "ADMOB network";
  EXPECT_TRUE(named.isAdmobNetwork());
  named.adSourceName = "AdMob Network (bidding)";
  EXPECT_FALSE(named.isAdmobNetwork());
}

TEST_F(AdmobClientTest, RowCodedForm) {
  const AdmobRow bare{"2026-03-01", std::nullopt, 1.5, 10, 0.25, std::nullopt, std::nullopt};
  EXPECT_EQ(bare.toJSON().encoded(), R"({"date":"2026-03-01","earnings_usd":1.5,"ecpm_usd":0.25,"impressions":10})");
  const AdmobRow full{"2026-03-01", "app", 1, 2, 3, "src", "name"};
  EXPECT_EQ(AdmobRow::fromJSON(full.toJSON()), full);
  EXPECT_EQ(AdmobRow::fromJSON(JSONValue::parse("{}")), (AdmobRow{"", std::nullopt, 0, 0, 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(AdmobRow::fromJSON(JSONValue::parse(R"({"date":null,"impressions":null,"admob_app_id":null})")).date, "");
  EXPECT_THROW(AdmobRow::fromJSON(JSONValue::parse(R"({"impressions":"7"})")), JSONDecodeError);
  EXPECT_THROW(AdmobRow::fromJSON(JSONValue::parse(R"({"admob_app_id":7})")), JSONDecodeError);
}

TEST_F(AdmobClientTest, FailureKinds) {
  const std::map<std::string, std::string> noHeaders;
  AdmobError scope = AdmobClient::classifyFailure(403, R"({"error":{"code":403,"status":"PERMISSION_DENIED"}})",
                                                  {{"www-authenticate", R"(Bearer realm="https://accounts.google.com/", error="insufficient_scope")"}});
  EXPECT_EQ(scope.kind(), AdmobError::Kind::scope);
  EXPECT_EQ(scope.status(), 403);
  EXPECT_EQ(scope.message(), R"(AdMob 403 insufficient_scope: {"error":{"code":403,"status":"PERMISSION_DENIED"}})");
  EXPECT_EQ(AdmobClient::classifyFailure(403, "Request had INSUFFICIENT AUTHENTICATION SCOPES.", noHeaders).kind(),
            AdmobError::Kind::scope);

  const std::string disabled =
      R"({"error":{"code":403,"message":"AdMob API has not been used in project 123 before or it is disabled. Enable it by visiting )"
      R"(https://console.developers.google.com/apis/api/admob.googleapis.com/overview?project=123). then retry.","status":"PERMISSION_DENIED",)"
      R"("details":[{"reason":"SERVICE_DISABLED"}]}})";
  const AdmobError notEnabled = AdmobClient::classifyFailure(403, disabled, noHeaders);
  EXPECT_EQ(notEnabled.kind(), AdmobError::Kind::notEnabled);
  EXPECT_EQ(notEnabled.status(), 403);
  EXPECT_EQ(notEnabled.message(), "AdMob API is not enabled on this GCP project — visit the activation URL to enable it.");
  EXPECT_EQ(notEnabled.activationURL(), "https://console.developers.google.com/apis/api/admob.googleapis.com/overview?project=123");

  const AdmobError plain = AdmobClient::classifyFailure(403, std::string(600, 'q'), noHeaders);
  EXPECT_EQ(plain, AdmobError(AdmobError::Kind::api, "HTTP 403 from AdMob API: " + std::string(500, 'q'), 403));
  EXPECT_EQ(AdmobClient::classifyFailure(404, "service_disabled", noHeaders).kind(), AdmobError::Kind::api);
  EXPECT_EQ(AdmobError(AdmobError::Kind::notEnabled, "m", 500).status(), 403);
}

TEST(AdmobActivationLinkTests, OnlyTheConsoleHostsMatch) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"visit https://console.cloud.google.com/apis/library/admob.googleapis.com?project=p.)\"",
       "https://console.cloud.google.com/apis/library/admob.googleapis.com?project=p"},
      {"<a href='https://console.developers.google.com/x'>", "https://console.developers.google.com/x"},
      {"http://console.cloud.google.com/y}", "http://console.cloud.google.com/y"},
      {"https://console.cloud.google.com.evil.example/enable", std::nullopt},
      {"https://console.cloud.google.com@evil.example/enable", std::nullopt},
      {"https://evil.example/console.cloud.google.com/enable", std::nullopt},
      {"https://console.cloud.google.com", std::nullopt},
      {"no link", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(AdmobClient::activationLink(text), expected) << text;
}

TEST_F(AdmobClientTest, RetriesOnlyRetryableStatuses) {
  transport->push(503, "busy");
  transport->push(503, "busy");
  transport->push(200, R"({"account":[{"name":"accounts/pub-1","publisherId":"pub-1","currencyCode":"USD","reportingTimeZone":"America/Los_Angeles"},7]})");
  EXPECT_EQ(client.listAccounts("tok"),
            (std::vector<AdmobAccount>{{"accounts/pub-1", "pub-1", "USD", "America/Los_Angeles"}}));
  EXPECT_EQ(transport->requestCount(), 3u);
  ASSERT_EQ(sleeps.size(), 2u);
  EXPECT_DOUBLE_EQ(sleeps[0], 0.4 * 1.1);
  EXPECT_DOUBLE_EQ(sleeps[1], 0.8 * 1.1);

  sleeps.clear();
  for (int i = 1; i <= 3; ++i) transport->push(503, "busy " + std::to_string(i));
  EXPECT_EQ(admobError([&] { client.listAccounts("tok"); }), AdmobError(AdmobError::Kind::api, "HTTP 503 from AdMob API: busy 3", 503));
  EXPECT_EQ(sleeps.size(), 2u);

  sleeps.clear();
  for (std::int64_t status : {501, 404}) {
    const std::size_t before = transport->requestCount();
    transport->push(status, "no");
    EXPECT_EQ(admobError([&] { network(); }).status(), status);
    EXPECT_EQ(transport->requestCount() - before, 1u);
  }
  EXPECT_TRUE(sleeps.empty());

  // A network failure has no status and is not retried; neither is a body that is not JSON.
  transport->pushError(HTTPTransportError::Code::timedOut, "Timeout was reached");
  const AdmobError offline = admobError([&] { client.listAccounts("tok"); });
  EXPECT_EQ(offline.message(), "AdMob API network error: URLError -1001: Timeout was reached");
  EXPECT_EQ(offline.status(), std::nullopt);
  transport->push(200, "<html>");
  EXPECT_THROW(client.listAccounts("tok"), JSONParseError);
  EXPECT_TRUE(sleeps.empty());

  // An empty 200 body is an empty document.
  transport->push(200, "");
  EXPECT_TRUE(client.listAccounts("tok").empty());
  transport->push(200, "");
  EXPECT_TRUE(network().empty());
}

TEST_F(AdmobClientTest, AppPagesStopAtRepeatOrFifty) {
  transport->push(200, R"({"apps":[{"name":"accounts/pub-1/apps/1","appId":"ca-app-pub-1~1","platform":"ANDROID"}],"nextPageToken":"p/2"})");
  transport->push(200, R"({"apps":[{"appId":"ca-app-pub-1~2"}],"nextPageToken":"p/2"})");
  const auto apps = client.listApps("tok", "accounts/pub-1");
  EXPECT_EQ(apps, (std::vector<AdmobApp>{{"accounts/pub-1/apps/1", "ca-app-pub-1~1", "ANDROID"}, {std::nullopt, "ca-app-pub-1~2", std::nullopt}}));
  EXPECT_EQ(transport->request(0).url, "https://admob.googleapis.com/v1/accounts/pub-1/apps?pageSize=1000");
  EXPECT_EQ(transport->request(1).url, "https://admob.googleapis.com/v1/accounts/pub-1/apps?pageSize=1000&pageToken=p%2F2");
  EXPECT_EQ(transport->request(1).method, "GET");

  int page = 0;
  transport->setResponder([&](const HTTPRequest&) -> FakeTransport::Answer {
    ++page;
    return HTTPResponse{200, R"({"apps":[{}],"nextPageToken":"t)" + std::to_string(page) + "\"}", {}};
  });
  EXPECT_EQ(client.listApps("tok", "accounts/pub-1").size(), 50u);
  EXPECT_EQ(page, 50);
}

TEST_F(AdmobClientTest, AccountNamesAreCheckedBeforeAnyRequest) {
  for (const std::string bad : {"pub-123", "accounts/", "accounts/pub 1", "accounts/pub-1/apps", "accounts/..", "accounts/pub-1\n"}) {
    EXPECT_EQ(admobError([&] { client.listApps("tok", bad); }),
              AdmobError(AdmobError::Kind::api, "account_name must look like 'accounts/pub-…', got '" + bad + "'"))
        << bad;
    EXPECT_EQ(admobError([&] { network(bad); }).kind(), AdmobError::Kind::api);
  }
  EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(AdmobClientTest, TokenInfo) {
  transport->push(200, R"({"azp":"x","scope":"openid https://www.googleapis.com/auth/admob.readonly","email":"me@example.com","exp":"1"})");
  EXPECT_EQ(client.tokenInfo("ya29.a+b/c"), (AdmobTokenInfo{"openid https://www.googleapis.com/auth/admob.readonly", "me@example.com"}));
  const HTTPRequest request = transport->request(0);
  EXPECT_EQ(request.url, "https://www.googleapis.com/oauth2/v3/tokeninfo?access_token=ya29.a%2Bb%2Fc");
  EXPECT_TRUE(request.headers.empty());
  EXPECT_EQ(request.method, "GET");

  transport->push(200, "not json");
  EXPECT_EQ(client.tokenInfo("t"), AdmobTokenInfo{});
  transport->push(400, R"({"error":"invalid_token","error_description":"Invalid Value"})");
  EXPECT_EQ(admobError([&] { client.tokenInfo("t"); }),
            AdmobError(AdmobError::Kind::api, R"(HTTP 400 from tokeninfo: {"error":"invalid_token","error_description":"Invalid Value"})", 400));
  transport->pushError(HTTPTransportError::Code::cannotFindHost, "Could not resolve host: www.googleapis.com");
  EXPECT_EQ(admobError([&] { client.tokenInfo("t"); }),
            AdmobError(AdmobError::Kind::api, "tokeninfo network error: URLError -1003: Could not resolve host: www.googleapis.com"));
  // The token never shows in an error text, even when the answer repeats it.
  transport->push(400, R"({"error":"invalid_token","access_token":"ya29.leakedvalue"})");
  EXPECT_EQ(admobError([&] { client.tokenInfo("ya29.leakedvalue"); }).message().find("leakedvalue"), std::string::npos);
  EXPECT_EQ(transport->requestCount(), 5u);
}

}  // namespace
}  // namespace tw
