// End-to-end: each client through the real libcurl transport to an HTTPS server on 127.0.0.1.

#include <gtest/gtest.h>

#include "GoogleTestSupport.hpp"
#include "TWIntegrations/Google/AdmobClient.hpp"
#include "TWIntegrations/Google/FirebaseProvisioningClient.hpp"
#include "TWIntegrations/Google/GaDataClient.hpp"
#include "TWIntegrations/Google/GcpBootstrapClient.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "TWIntegrations/Google/ITunesClient.hpp"
#include "TWIntegrations/Http/HeaderedResponse.hpp"

namespace tw {
namespace {

using googletest::LoopbackServer;
using Reply = LoopbackServer::Reply;

TEST(GoogleLoopbackTests, HeadersComeBackLowerCasedAndErrorsAreAnswers) {
  LoopbackServer server([](const LoopbackServer::Seen&) {
    return Reply{404, R"({"error":{"code":404,"message":"missing"}})", "application/json", {{"X-Goog-Trace", "abc"}}};
  });
  HTTPRequest request;
  request.url = server.root() + "/anything";
  const HeaderedResponse answer = sendWithHeaders(*server.transport(), request);
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.body, R"({"error":{"code":404,"message":"missing"}})");
  EXPECT_EQ(answer.headers.at("content-type"), "application/json");
  EXPECT_EQ(answer.headers.at("x-goog-trace"), "abc");
}

TEST(GoogleLoopbackTests, ServiceAccountAndUserTokens) {
  googletest::Scratch scratch;
  LoopbackServer server([](const LoopbackServer::Seen& seen) {
    const auto form = googletest::formFields(seen.body);
    if (seen.path == "/sa-token" && form.count("assertion") != 0 &&
        form.at("grant_type") == "urn:ietf:params:oauth:grant-type:jwt-bearer") {
      return Reply{200, R"({"access_token":"ya29.sa","expires_in":3599,"token_type":"Bearer"})"};
    }
    if (seen.path == "/token" && form.count("refresh_token") != 0) {
      if (form.at("refresh_token") == "revoked") {
        return Reply{400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})"};
      }
      return Reply{200, R"({"access_token":"ya29.user","expires_in":3599,"scope":"openid"})"};
    }
    return Reply{400, R"({"error":"unsupported_grant_type"})"};
  });
  const std::string keyPath = (scratch.root() / "sa.json").string();
  googletest::writeText(keyPath, JSONValue::object({{"client_email", "sa@p.iam.gserviceaccount.com"},
                                                    {"private_key", googletest::sharedRSAKey().pkcs8PEM},
                                                    {"token_uri", server.root() + "/sa-token"}})
                                     .encoded());
  const auto adc = scratch.root() / "adc.json";
  googletest::writeText(adc, R"({"type":"authorized_user","client_id":"c","client_secret":"s","refresh_token":"r"})");
  GoogleCreds creds(server.transport(), {{"GOOGLE_APPLICATION_CREDENTIALS", adc.string()}}, scratch.root(),
                    [] { return std::chrono::system_clock::now(); }, GoogleEndpoints::allAt(server.root()));
  EXPECT_EQ(creds.cloudPlatformToken(keyPath).token, "ya29.sa");
  EXPECT_EQ(creds.userToken().token, "ya29.user");
  EXPECT_EQ(creds.userToken().grantedScope, "openid");
  EXPECT_EQ(server.seen().size(), 2u);

  googletest::writeText(adc, R"({"type":"authorized_user","client_id":"c","client_secret":"s","refresh_token":"revoked"})");
  try {
    creds.userToken();
    FAIL();
  } catch (const GoogleCredsError& error) {
    EXPECT_EQ(error.message(), "invalid_grant: Token has been expired or revoked.");
  }
}

TEST(GoogleLoopbackTests, ITunesSearch) {
  LoopbackServer server([](const LoopbackServer::Seen& seen) {
    if (seen.path == "/search?term=tide%20%26%20wave&entity=software&country=us&limit=10") {
      return Reply{200, R"({"resultCount":1,"results":[{"trackId":123,"bundleId":"com.tide.app"}]})", "text/javascript"};
    }
    return Reply{400, "unexpected " + seen.path, "text/plain"};
  });
  ITunesClient client(server.transport(), server.root());
  const auto results = client.search("tide & wave", "us", 10);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(*results[0].value["bundleId"], JSONValue("com.tide.app"));
}

TEST(GoogleLoopbackTests, BigQueryJob) {
  LoopbackServer server([](const LoopbackServer::Seen& seen) {
    if (seen.method == "POST" && seen.path == "/bigquery/v2/projects/my-proj/queries" &&
        seen.headers.at("x-goog-user-project") == "my-proj" && seen.headers.at("authorization") == "Bearer tok") {
      return Reply{200, R"({"kind":"bigquery#queryResponse","schema":{"fields":[
          {"name":"issue_id","type":"STRING","mode":"NULLABLE"},{"name":"events","type":"INT64","mode":"NULLABLE"}]},
          "jobReference":{"projectId":"my-proj","jobId":"job_abc","location":"US"},"totalRows":"1",
          "rows":[{"f":[{"v":"a1b2"},{"v":"42"}]}],"totalBytesProcessed":"1024","jobComplete":true,"cacheHit":false})"};
    }
    return Reply{404, R"({"error":{"code":404,"message":"Not found","status":"NOT_FOUND"}})"};
  });
  GcpBootstrapClient client(server.transport(), [](double) {}, [] { return 0.0; }, GoogleEndpoints::allAt(server.root()));
  const auto rows = client.runQuery("my-proj", "tok", "SELECT issue_id, COUNT(*) AS events FROM t WHERE app = @app",
                                    {{"app", BqQueryParam::ofString("com.x")}}, GcpBootstrapClient::defaultMaximumBytesBilled,
                                    GcpBootstrapClient::defaultQueryTimeoutMs);
  EXPECT_EQ(rows, (std::vector<BqRow>{{{"issue_id", BqValue::ofString("a1b2")}, {"events", BqValue::ofInt(42)}}}));
  EXPECT_FALSE(client.datasetExists("my-proj", "firebase_crashlytics", "tok"));
}

TEST(GoogleLoopbackTests, FirebaseProjectCreationWaitsForItsOperation) {
  int polls = 0;
  LoopbackServer server([&polls](const LoopbackServer::Seen& seen) {
    if (seen.method == "POST" && seen.path == "/v1/projects") {
      return Reply{200, R"({"name":"operations/cp.123"})"};
    }
    if (seen.method == "GET" && seen.path == "/v1/operations/cp.123") {
      return ++polls < 2 ? Reply{200, R"({"name":"operations/cp.123","metadata":{}})"}
                         : Reply{200, R"({"name":"operations/cp.123","done":true,"response":{"projectId":"my-proj"}})"};
    }
    return Reply{403, R"({"error":{"code":403,"message":"denied","status":"PERMISSION_DENIED"}})"};
  });
  FirebaseProvisioningClient client(server.transport(), [](double) {}, GoogleEndpoints::allAt(server.root()));
  const JSONValue operation = client.createProject("tok", "my-proj", "My Proj");
  const JSONValue done = client.pollOperation("tok", *operation["name"]->stringValue(), client.resourceManagerBase(),
                                              FirebaseProvisioningClient::pollInterval, FirebaseProvisioningClient::pollTimeout);
  EXPECT_EQ(*(*done["response"])["projectId"], JSONValue("my-proj"));
  try {
    client.listAnalyticsAccounts("tok");
    FAIL();
  } catch (const FirebaseApiError& error) {
    EXPECT_EQ(error.apiStatus(), "PERMISSION_DENIED");
  }
}

TEST(GoogleLoopbackTests, AnalyticsDailyUsers) {
  LoopbackServer server([](const LoopbackServer::Seen& seen) {
    if (seen.path == "/v1beta/properties/4711:runReport") {
      return Reply{200, R"({"dimensionHeaders":[{"name":"date"}],"metricHeaders":[{"name":"activeUsers","type":"TYPE_INTEGER"}],
        "rows":[{"dimensionValues":[{"value":"20260310"}],"metricValues":[{"value":"12"}]},
                {"dimensionValues":[{"value":"20260309"}],"metricValues":[{"value":"9"}]}],
        "rowCount":2,"metadata":{"currencyCode":"USD","timeZone":"Europe/Berlin"},"kind":"analyticsData#runReport"})"};
    }
    return Reply{404, "{}"};
  });
  GaDataClient client(server.transport(), GoogleEndpoints::allAt(server.root()));
  EXPECT_EQ(client.dauSeries("4711", "my-proj", "tok", 2, false),
            (std::vector<GaDauPoint>{{"20260309", 9, std::nullopt}, {"20260310", 12, std::nullopt}}));
}

TEST(GoogleLoopbackTests, AdmobReportAndScopeFailure) {
  LoopbackServer server([](const LoopbackServer::Seen& seen) {
    if (seen.path == "/v1/accounts/pub-1/networkReport:generate") {
      return Reply{200, R"([{"header":{"dateRange":{"startDate":{"year":2026,"month":3,"day":1},"endDate":{"year":2026,"month":3,"day":1}},
          "localizationSettings":{"currencyCode":"USD"}}},
        {"row":{"dimensionValues":{"DATE":{"value":"20260301"},"APP":{"value":"ca-app-pub-1~2","displayLabel":"Tide"}},
                "metricValues":{"ESTIMATED_EARNINGS":{"microsValue":"1234567"},"IMPRESSIONS":{"integerValue":"300"},
                                "IMPRESSION_RPM":{"microsValue":"4115223"}}}},
        {"footer":{"matchingRowCount":"1"}}])"};
    }
    return Reply{403, R"({"error":{"code":403,"message":"Request had insufficient authentication scopes.","status":"PERMISSION_DENIED"}})",
                 "application/json", {{"WWW-Authenticate", R"(Bearer realm="https://accounts.google.com/", error="insufficient_scope")"}}};
  });
  AdmobClient client(server.transport(), [](double) {}, GoogleEndpoints::allAt(server.root()));
  const auto rows = client.networkReport("tok", "accounts/pub-1", CivilDay{2026, 3, 1}, CivilDay{2026, 3, 1}, {"DATE", "APP"},
                                         {"ESTIMATED_EARNINGS", "IMPRESSIONS", "IMPRESSION_RPM"});
  EXPECT_EQ(rows, (std::vector<AdmobRow>{{"2026-03-01", "ca-app-pub-1~2", 1.2346, 300, 4.1152, std::nullopt, std::nullopt}}));
  try {
    client.listAccounts("tok");
    FAIL();
  } catch (const AdmobError& error) {
    EXPECT_EQ(error.kind(), AdmobError::Kind::scope);
  }
}

}  // namespace
}  // namespace tw
