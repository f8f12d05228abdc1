#include "BindingsFixture.hpp"
#include "CrashesGoogleServer.hpp"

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
  // The usage service is not part of the application yet.
  EXPECT_EQ(callError("analytics_get", JSONValue::object({{"kind", "dau_portfolio"}})).detail.at("reason"),
            JSONValue("not_implemented"));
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
