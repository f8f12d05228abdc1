// analytics_get end to end: the real `tidewell` executable headless, the real `tw` helper over the
// agent socket, and a loopback Google serving the token exchange, BigQuery and GA4.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../../tw/TwRunner.hpp"
#include "ThroughTwFixture.hpp"
#include "../Bindings/CrashesGoogleServer.hpp"
#include "tests/support/ChildProcess.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

class AnalyticsThroughTwTest : public ThroughTwFixture {
 protected:
  AnalyticsThroughTwTest() : ThroughTwFixture("tw-analytics") {}
};

TEST_F(AnalyticsThroughTwTest, AnalyticsAndFirebaseToolsAnswerThroughTheSocket) {
  CrashesGoogleServer google;
  const fs::path project = home_ / "apps" / "weather_now";
  fs::create_directories(project / "android" / "app");
  std::ofstream(project / "pubspec.yaml") << "name: weather_now\nversion: 1.2.3+9\n";
  std::ofstream(project / "android" / "app" / "build.gradle")
      << "android {\n  defaultConfig {\n    applicationId \"com.example.weather\"\n  }\n}\n";
  google.writeCrashFiles(root_, home_ / "sa.json", "weather_now");
  google.writeUsageFile(root_, "weather_now");
  std::ofstream(root_ / "config.json") << JSONValue::object({{"portfolioRoots", JSONValue::array({JSONValue::object(
                                                                  {{"path", (home_ / "apps").string()}, {"label", "Apps"}})})},
                                                              {"google", JSONValue::object({{"serviceAccountJson",
                                                                                             (home_ / "sa.json").string()}})}})
                                              .encoded();
  fs::create_directories(home_ / "config" / "Tidewell");
  std::ofstream(home_ / "config" / "Tidewell" / "defaults.json")
      << JSONValue::object({{"endpoints", google.endpoints(home_ / "ca.pem")}}).encoded();

  const pid_t pid = startTidewell();
  ASSERT_TRUE(agentSocketAnswers());

  const TwResult result =
      runTw({"call", "analytics_get", "--json", R"({"kind":"crashes","appId":"weather_now","days":3})"}, environment());
  EXPECT_EQ(result.status, 0) << result.err;
  const JSONValue answer = JSONValue::parse(result.out);
  ASSERT_NE(answer["status"], nullptr) << result.out;
  EXPECT_EQ(*answer["status"], JSONValue("ok")) << result.out;
  ASSERT_NE(answer["crashes"], nullptr) << result.out;
  const JSONValue::Array& crashes = *answer["crashes"]->arrayValue();
  ASSERT_EQ(crashes.size(), 2u);
  // No row is of the current version 1.2.3 but the second: it comes first.
  EXPECT_EQ(*crashes[0]["issue_id"], JSONValue("new-issue"));
  EXPECT_EQ(*crashes[1]["event_count"], JSONValue(40));
  EXPECT_EQ(google.queries(), 1);

  const TwResult usage = runTw({"call", "analytics_get", "--json", R"({"kind":"dau","appId":"weather_now"})"}, environment());
  EXPECT_EQ(usage.status, 0) << usage.err;
  const JSONValue dau = JSONValue::parse(usage.out);
  EXPECT_EQ(dau["total"] ? dau["total"]->intValue() : std::nullopt, 225) << usage.out;

  // Two of the new tools: a bucket address of the wrong form is a status, and the app's wiring.
  const TwResult bucket =
      runTw({"call", "play_insights_provision", "--json", R"({"bucketUri":"gs://not-a-reports-bucket"})"}, environment());
  EXPECT_EQ(bucket.status, 0) << bucket.err;
  EXPECT_EQ(JSONValue::parse(bucket.out)["status"]->stringValue(), "bad_uri") << bucket.out;
  const TwResult wiring =
      runTw({"call", "firebase_get", "--json", R"({"view":"app_state","appId":"weather_now"})"}, environment());
  EXPECT_EQ(wiring.status, 0) << wiring.err;
  EXPECT_EQ(JSONValue::parse(wiring.out)["androidPackage"]->stringValue(), "com.example.weather") << wiring.out;

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(testsupport::waitExit(pid), 0);
}

}  // namespace
}  // namespace tw::testing
