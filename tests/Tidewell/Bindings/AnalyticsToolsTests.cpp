#include "BindingsFixture.hpp"
#include "CrashesGoogleServer.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testing {
namespace {

class AnalyticsToolsTest : public BindingsTest {
 protected:
  void bootWithGoogle() {
    addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
    writeFile(portfolio_ / "weather_now" / "pubspec.yaml", "name: weather_now\nversion: 1.1.0+7\n");
    google_.writeCrashFiles(root_, home_ / "sa.json", "weather_now");
    defaults_->set("endpoints", google_.endpoints(home_ / "ca.pem"));
    writeConfig(", \"google\": {\"serviceAccountJson\": \"" + (home_ / "sa.json").string() + "\"}");
    boot();
  }

  CrashesGoogleServer google_;
};

TEST_F(AnalyticsToolsTest, CrashesComeFromBigQueryCurrentVersionFirstAndAreCached) {
  bootWithGoogle();
  const JSONValue answer = call("analytics_get", JSONValue::object({{"kind", "crashes"}, {"appId", "weather_now"}}));
  EXPECT_EQ(text(answer["status"]), "ok") << answer.encoded();
  EXPECT_EQ(text(answer["current_version"]), "1.1.0");
  EXPECT_EQ(text(answer["firebase_project_id"]), "weather-prod");
  const JSONValue::Array& crashes = *answer["crashes"]->arrayValue();
  ASSERT_EQ(crashes.size(), 2u);
  EXPECT_EQ(text(crashes[0]["issue_id"]), "old-issue");
  EXPECT_EQ(text(crashes[0]["subtitle"]), "Weather.kt:88");
  EXPECT_EQ(text(crashes[0]["latest_at"]), "2025-02-27T00:00:00.000000+00:00");
  EXPECT_EQ(text(crashes[1]["title"]), "new-issue");
  EXPECT_EQ(answer["detail"], nullptr);

  // The query went out as the service account, with the window as a bound parameter.
  bool sawQuery = false;
  for (const auto& seen : google_.seen()) {
    if (seen.path.find("/queries") == std::string::npos) continue;
    sawQuery = true;
    EXPECT_EQ(seen.headers.at("authorization"), std::string("Bearer ") + CrashesGoogleServer::bearer);
    EXPECT_EQ(seen.headers.at("x-goog-user-project"), "weather-prod");
    const JSONValue body = JSONValue::parse(seen.body);
    EXPECT_EQ(body.encoded().find("weather-prod.firebase_crashlytics.com_example_weather_ANDROID") != std::string::npos, true);
    EXPECT_EQ(text((*(*body["queryParameters"]->arrayValue())[0]["parameterValue"])["value"]), "7");
  }
  EXPECT_TRUE(sawQuery);

  call("analytics_get", JSONValue::object({{"kind", "crashes"}, {"appId", "weather_now"}, {"days", 7.0}}));
  EXPECT_EQ(google_.queries(), 1);
  call("analytics_get", JSONValue::object({{"kind", "crashes"}, {"appId", "weather_now"}, {"force", true}}));
  EXPECT_EQ(google_.queries(), 2);
  call("analytics_get", JSONValue::object({{"kind", "crashes"}, {"appId", "weather_now"}, {"days", 1000}}));
  EXPECT_EQ(google_.queries(), 3);
}

TEST_F(AnalyticsToolsTest, ArgumentsAreCheckedBeforeAnyService) {
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
  writeConfig();
  boot();
  struct Case {
    JSONValue arguments;
    std::string message;
    std::string field;
  };
  const Case cases[] = {
      {JSONValue::object({{"kind", "dau"}, {"appId", "   "}}), "appId is required for dau", "appId"},
      {JSONValue::object({{"kind", "DAU"}}), "unknown analytics kind DAU", "kind"},
      {JSONValue::object({{"kind", "retention"}, {"appId", "weather_now"}, {"metric", "14"}}), "1 | 7 | 30", "metric"},
      {JSONValue::object({{"kind", " "}}), "kind is required", "kind"},
  };
  for (const Case& entry : cases) {
    const AgentError error = callError("analytics_get", entry.arguments);
    EXPECT_EQ(error.code, AgentError::Code::badInput) << entry.message;
    EXPECT_EQ(error.message, entry.message);
    EXPECT_EQ(error.detail.at("field"), JSONValue(entry.field)) << entry.message;
  }
  EXPECT_EQ(callError("analytics_get", JSONValue::object({{"kind", "crashes"}, {"appId", "nope"}})).code,
            AgentError::Code::notFound);
}

TEST_F(AnalyticsToolsTest, DailyActiveUsersComeFromGA4SplitByPlatformAndAreCached) {
  google_.writeUsageFile(root_, "weather_now");
  bootWithGoogle();
  const JSONValue answer = call("analytics_get", JSONValue::object({{"kind", "dau"}, {"appId", "weather_now"}}));
  EXPECT_EQ(answer.encoded(),
            R"({"avg":112.5,"detail":null,"firebaseProjectId":"weather-prod","lastFinalizedDate":"20250301",)"
            R"("propertyId":"4242","series":[{"android":100,"date":"20250301","users":105},)"
            R"({"android":80,"date":"20250302","ios":40,"users":120}],"status":"ok","total":225})");
  for (const auto& seen : google_.seen()) {
    if (seen.path.find(":runReport") == std::string::npos) continue;
    EXPECT_EQ(seen.headers.at("x-goog-user-project"), "weather-prod");
    const JSONValue body = JSONValue::parse(seen.body);
    EXPECT_EQ(text((*body["dateRanges"]->arrayValue())[0]["startDate"]), "29daysAgo");
  }
  call("analytics_get", JSONValue::object({{"kind", "dau"}, {"appId", "weather_now"}}));
  EXPECT_EQ(google_.usageReports(), 1);
  call("analytics_get", JSONValue::object({{"kind", "retention"}, {"appId", "weather_now"}, {"force", true}}));
  call("analytics_get", JSONValue::object({{"kind", "dau"}, {"appId", "weather_now"}}));
  EXPECT_EQ(google_.usageReports(), 3);  // force emptied the usage caches

  // The portfolio bypasses the cache and rounds through the same rules.
  const JSONValue portfolio = call("analytics_get", JSONValue::object({{"kind", "dau_portfolio"}, {"days", 0}}));
  EXPECT_EQ(text(portfolio["status"]), "ok") << portfolio.encoded();
  EXPECT_EQ(portfolio["totalDauToday"]->intValue(), 120);
  EXPECT_EQ(portfolio["perApp"]->arrayValue()->at(0).encoded(),
            R"({"app_id":"weather_now","app_name":"weather_now","dau_avg_30d":112.5,"dau_today":120,"status":"ok"})");
  EXPECT_EQ(google_.usageReports(), 4);
}

TEST_F(AnalyticsToolsTest, WithoutServiceAccountCrashesAnswerAStatusNotAnError) {
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
  writeConfig();
  boot();
  const JSONValue answer = call("analytics_get", JSONValue::object({{"kind", "crashes"}, {"appId", "weather_now"}}));
  EXPECT_EQ(text(answer["status"]), "error");
  EXPECT_NE(text(answer["detail"]).find("No service account configured for Crashlytics"), std::string::npos);
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(AnalyticsToolsTest, RevenueComesFromTheAdmobReportsOfTheLinkedApp) {
  testsupport::ScopedEnv credentials("GOOGLE_APPLICATION_CREDENTIALS", (home_ / "adc.json").string());
  google_.writeUserCredentials(home_ / "adc.json");
  writeFile(portfolio_ / "weather_now" / "android/app/src/main/AndroidManifest.xml",
            "<meta-data android:name=\"com.google.android.gms.ads.APPLICATION_ID\" android:value=\"ca-app-pub-1~100\"/>");
  bootWithGoogle();
  const JSONValue portfolio = call("analytics_get", JSONValue::object({{"kind", "admob_portfolio"}, {"days", 7}}));
  EXPECT_EQ(text(portfolio["status"]), "ok") << portfolio.encoded();
  EXPECT_EQ(portfolio["totalToday"]->doubleValue(), 2.5);
  EXPECT_EQ(portfolio["mediationAvailable"]->boolValue(), false);  // the mediation report is refused
  EXPECT_EQ(portfolio["series"]->arrayValue()->size(), 7u);
  EXPECT_EQ(text((*portfolio["topEarners"]->arrayValue())[0]["appID"]), "weather_now");
  const JSONValue app = call("analytics_get", JSONValue::object({{"kind", "admob"}, {"appId", "weather_now"}}));
  EXPECT_EQ(text(app["status"]), "ok") << app.encoded();
  EXPECT_EQ(app["ecpmToday"]->doubleValue(), 25.0);
  EXPECT_EQ(google_.revenueReports(), 2);  // past days and today once each; the app's answer came from the cache
  EXPECT_TRUE(std::filesystem::exists(root_ / "admob-state.json"));
}

TEST_F(AnalyticsToolsTest, AdmobKindsAnswerStatusesWithoutASignIn) {
  testsupport::ScopedEnv credentials("GOOGLE_APPLICATION_CREDENTIALS", (home_ / "missing-adc.json").string());
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
  writeFile(portfolio_ / "weather_now" / "android/app/src/main/AndroidManifest.xml",
            "<meta-data android:name=\"com.google.android.gms.ads.APPLICATION_ID\" android:value=\"ca-app-pub-1~2\"/>");
  writeConfig();
  boot();
  EXPECT_EQ(text(call("analytics_get", JSONValue::object({{"kind", "admob_status"}}))["status"]), "needs_reauth");
  const JSONValue diagnosis = call("analytics_get", JSONValue::object({{"kind", "admob_diagnose"}}));
  EXPECT_EQ(diagnosis["hasRequiredAdmobScope"]->boolValue(), false);
  const JSONValue app =
      call("analytics_get", JSONValue::object({{"kind", "admob"}, {"appId", "weather_now"}, {"days", 500}}));
  EXPECT_EQ(text(app["status"]), "needs_reauth") << app.encoded();
  EXPECT_EQ(text(app["admobAppID"]), "ca-app-pub-1~2");
  EXPECT_EQ(text(call("analytics_get", JSONValue::object({{"kind", "admob_portfolio"}}))["status"]), "needs_reauth");
}

TEST_F(AnalyticsToolsTest, PlayInsightsProvisionChecksThePrefixAndAnswersStatuses) {
  writeConfig();
  boot();
  for (const char* uri : {"GS://pubsite_prod_1234567890", "https://storage.googleapis.com/x"}) {
    const AgentError error = callError("play_insights_provision", JSONValue::object({{"bucketUri", uri}}));
    EXPECT_EQ(error.code, AgentError::Code::badInput) << uri;
    EXPECT_EQ(error.message, "a gs://\u2026 bucket URI");
  }
  EXPECT_EQ(text(call("play_insights_provision", JSONValue::object({{"bucketUri", "gs://"}}))["status"]), "bad_uri");
  const JSONValue noKey =
      call("play_insights_provision", JSONValue::object({{"bucketUri", " gs://pubsite_prod_1234567890\n"}}));
  EXPECT_EQ(noKey.encoded(),
            R"({"bucketUri":"gs://pubsite_prod_1234567890","detail":"SA JSON not found: None",)"
            R"("developerAccountId":"1234567890","status":"auth_failed"})");
  EXPECT_FALSE(std::filesystem::exists(root_ / "play-insights-state.json"));

  // Without a link the Play views say so, in analytics_get and in portfolio_get's movers.
  EXPECT_EQ(text(call("analytics_get", JSONValue::object({{"kind", "play_insights_portfolio"}}))["status"]),
            "needs_provisioning");
  const JSONValue portfolio =
      call("portfolio_get", JSONValue::object({{"include", JSONValue::array({"top_movers", "crashes_snapshot"})}}));
  EXPECT_EQ(text((*portfolio["topMovers"])["status"]), "needs_provisioning");
  ASSERT_NE(portfolio["crashesSnapshot"], nullptr);
  EXPECT_EQ((*portfolio["crashesSnapshot"])["error"], nullptr) << portfolio.encoded();
}

}  // namespace
}  // namespace tw::testing
