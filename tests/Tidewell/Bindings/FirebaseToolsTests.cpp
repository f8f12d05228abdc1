#include "BindingsFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testing {
namespace {

using FirebaseToolsTest = BindingsTest;

TEST_F(FirebaseToolsTest, ViewIsCheckedFirstAndAppStateReadsTheProject) {
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
  writeFile(portfolio_ / "weather_now" / "lib" / "main.dart", "void main() async { await Firebase.initializeApp(); }\n");
  writeConfig();
  boot();
  for (const JSONValue& arguments : {JSONValue::object({{"view", "APP_STATE"}}), JSONValue::object({{"view", "nope"}})}) {
    const AgentError error = callError("firebase_get", arguments);
    EXPECT_EQ(error.code, AgentError::Code::badInput);
    EXPECT_EQ(error.message, "cli_status | projects | analytics_accounts | app_state");
  }
  EXPECT_EQ(callError("firebase_get", JSONValue::object({{"view", "app_state"}})).message, "appId is required");
  const JSONValue state = call("firebase_get", JSONValue::object({{"view", "app_state"}, {"appId", "weather_now"}}));
  EXPECT_EQ(state["hasMainDartFirebaseInit"]->boolValue(), true) << state.encoded();
  EXPECT_EQ(state["androidPackage"]->stringValue(), "com.example.weather");
  EXPECT_TRUE(state["firebaseProjectId"]->isNull());
  // app_get's firebase section is the same value.
  const JSONValue app =
      call("app_get", JSONValue::object({{"appId", "weather_now"}, {"include", JSONValue::array({"firebase"})}}));
  ASSERT_NE(app["firebase"], nullptr) << app.encoded();
  EXPECT_EQ(*app["firebase"], state);
}

TEST_F(FirebaseToolsTest, ProjectAddChecksTheIdConfirmsAndReportsThroughItsJob) {
  // No sign-in on this machine: the job's call to Google fails before any request.
  testsupport::ScopedEnv credentials("GOOGLE_APPLICATION_CREDENTIALS", (home_ / "missing-adc.json").string());
  writeConfig();
  boot();
  const AgentError invalid = callError("firebase_project_add",
                                       JSONValue::object({{"projectId", "../../v1/evil"}, {"locationId", "us-central"}}));
  EXPECT_EQ(invalid.code, AgentError::Code::badInput);
  EXPECT_EQ(invalid.detail.at("field"), JSONValue("projectId"));

  const AgentError unconfirmed = callError(
      "firebase_project_add", JSONValue::object({{"projectId", "my-app-123"}, {"locationId", "us-central"}, {"confirm", "true"}}));
  EXPECT_EQ(unconfirmed.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(unconfirmed.detail.at("preview"),
            JSONValue::object({{"enables", "Firebase on the GCP project"}, {"projectId", "my-app-123"}, {"locationId", "us-central"}}));

  const JSONValue started = call("firebase_project_add",
                                 JSONValue::object({{"projectId", "my-app-123"}, {"locationId", "us-central"}, {"confirm", true}}));
  EXPECT_EQ(text(started["projectId"]), "my-app-123");
  const std::string jobId = text(started["jobId"]);
  JSONValue waited = JSONValue::object({{"nextSeq", 0}, {"done", false}});
  for (int round = 0; round < 40 && *waited["done"] == JSONValue(false); ++round)
    waited = call("job_wait", JSONValue::object({{"jobId", jobId}, {"afterSeq", *waited["nextSeq"]}, {"timeoutSec", 15}}));
  const auto outcome = services_->jobs->outcome(jobId);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->errorMessage.value_or("").rfind("gcp: ", 0), 0u) << outcome->errorMessage.value_or("");
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(FirebaseToolsTest, ProvisionChecksPlatformsAndConfirmsThenRunsAsAJob) {
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});  // android only
  writeConfig();
  boot();
  auto provision = [](JSONValue platforms, bool confirm) {
    JSONValue arguments = JSONValue::object(
        {{"appId", "weather_now"}, {"firebaseProjectId", "weather-prod"}, {"platforms", std::move(platforms)}});
    if (confirm) arguments.set("confirm", true);
    return arguments;
  };
  EXPECT_EQ(callError("firebase_provision", provision(JSONValue::array({1, true}), false)).message, "android and/or ios");
  EXPECT_EQ(callError("firebase_provision", provision(JSONValue::array({"ios"}), false)).message,
            R"(requested platforms not present in project: ["ios"]. Available: ["android"].)");
  JSONValue invalidId = provision(JSONValue::array({"android"}), true);
  invalidId.set("firebaseProjectId", "--project=evil");
  EXPECT_EQ(callError("firebase_provision", invalidId).detail.at("field"), JSONValue("projectId"));

  const AgentError unconfirmed = callError("firebase_provision", provision(JSONValue::array({"android", "android"}), false));
  EXPECT_EQ(unconfirmed.code, AgentError::Code::confirmRequired);
  EXPECT_EQ((*unconfirmed.detail.at("preview").objectValue()).at("platforms"), JSONValue::array({"android"}));

  // No flutterfire on this machine's search path: the job ends with the runner's error.
  const JSONValue started = call("firebase_provision", provision(JSONValue::array({"android"}), true));
  const std::string jobId = text(started["jobId"]);
  JSONValue waited = JSONValue::object({{"nextSeq", 0}, {"done", false}});
  for (int round = 0; round < 40 && *waited["done"] == JSONValue(false); ++round)
    waited = call("job_wait", JSONValue::object({{"jobId", jobId}, {"afterSeq", *waited["nextSeq"]}, {"timeoutSec", 15}}));
  const auto outcome = services_->jobs->outcome(jobId);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->errorMessage, "flutterfire CLI not found");
}

}  // namespace
}  // namespace tw::testing
