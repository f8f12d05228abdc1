// ship_ios_run: its argument checks and preview, and one confirmed run through the real socket
// against a loopback App Store Connect.
#include "BindingsFixture.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "TWDomain/Release/ShipIosPipeline.hpp"
#include "TWDomain/Signing/FastlaneScaffold.hpp"
#include "TWExecution/JobManager.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestCrypto.hpp"

namespace tw::testing {
namespace {

using testsupport::LoopbackServer;

class ShipIosToolTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    writeFile(home_ / "ca.pem", server_.certificatePEM());
    defaults_->set("endpoints", JSONValue::object({{"appStoreConnect", server_.root() + "/v1"},
                                                   {"trustedCertificatesFile", (home_ / "ca.pem").string()}}));
    const std::string keyPath =
        P8Keystore::writeKey("ABCDE12345", "issuer-0001", testsupport::generateP256().privatePEM, home_ / "asc-keys").path;
    writeConfig(", \"apple\": {\"ascApiKeyJsonGlob\": \"" + keyPath + "\"}");
    // An Android-shipping app whose iOS side is scaffolded and signed.
    addApp({"harbor", "com.tidewell.harbor", std::nullopt, std::nullopt});
    fs::copy(fs::path(TW_FIXTURES_DIR) / "ios-projects/flavoured_runner/ios", project() / "ios",
             fs::copy_options::recursive);
    writeFile(project() / "ios/fastlane/Appfile",
              "app_identifier(\"com.tidewell.flavoured\")\napple_id(\"dev@example.org\")\nteam_id(\"ABCDE12345\")\n");
    IosFastlaneScaffold::scaffold(project(), false);
  }
  fs::path project() const { return portfolio_ / "harbor"; }

  LoopbackServer server_{[](const LoopbackServer::Seen& seen) -> LoopbackServer::Reply {
    const std::string path = seen.path.substr(0, seen.path.find('?'));
    if (seen.method == "GET" && path == "/v1/bundleIds")
      return {200, R"({"data":[{"type":"bundleIds","id":"B1","attributes":{"identifier":"com.tidewell.flavoured"}}]})"};
    if (seen.method == "GET" && path == "/v1/apps") return {200, R"({"data":[]})"};
    return {404, R"({"errors":[{"status":"404","detail":"not found"}]})"};
  }};
};

TEST_F(ShipIosToolTest, ArgumentsAreCheckedAndAnUnconfirmedCallAnswersThePreview) {
  boot();
  EXPECT_EQ(callError("ship_ios_run", JSONValue::object({{"appId", "harbor"}, {"lane", "AppStore"}})).message,
            "testflight or app_store");
  const AgentError stage =
      callError("ship_ios_run", JSONValue::object({{"appId", "harbor"}, {"stages", JSONValue::array({"Deploy"})}}));
  EXPECT_EQ(stage.message, "unknown stage Deploy; known: scaffold, signing, ascApp, wiring, metadata, assets, "
                           "questionnaires, privacy, deploy");

  const AgentError preview =
      callError("ship_ios_run", JSONValue::object({{"appId", "harbor"}, {"lane", "app_store"}, {"deployArmed", "true"}}));
  ASSERT_EQ(preview.code, AgentError::Code::confirmRequired);
  const JSONValue& shown = preview.detail.at("preview");
  EXPECT_EQ(text(shown["lane"]), "ios_app_store");
  EXPECT_EQ(shown["canRun"]->boolValue(), true);
  ASSERT_EQ(shown["stages"]->arrayValue()->size(), 9u);
  const auto& plan = *shown["plan"]->arrayValue();
  ASSERT_GE(plan.size(), 3u);  // scaffold and signing are done; the store record is next
  EXPECT_EQ(text(plan[0]["step"]), "skip");
  EXPECT_EQ(text(plan[2]["stage"]), "ascApp");
  EXPECT_EQ(text(plan[2]["step"]).rfind("execute(detail: \"", 0), 0u);

  // A run already in flight for the app makes a confirmed call busy; the preview still answers.
  ASSERT_TRUE(services_->shipIosRuns->tryBegin("harbor"));
  const AgentError busy = callError("ship_ios_run", JSONValue::object({{"appId", "harbor"}, {"confirm", true}}));
  EXPECT_EQ(busy.code, AgentError::Code::busy);
  EXPECT_EQ(busy.detail.at("appId"), JSONValue("harbor"));
  EXPECT_EQ(callError("ship_ios_run", JSONValue::object({{"appId", "harbor"}})).code, AgentError::Code::confirmRequired);
  services_->shipIosRuns->end("harbor");
}

TEST_F(ShipIosToolTest, TheReadinessAuditIsAnAppAuditKind) {
  boot();
  const JSONValue readiness =
      call("app_audit", JSONValue::object({{"appId", "com.tidewell.harbor"}, {"kind", "ios_ship_readiness"}}));
  EXPECT_EQ(text(readiness["appId"]), "harbor");
  EXPECT_EQ(readiness["canRun"]->boolValue(), true);
  EXPECT_EQ(text(readiness["bundleId"]), "com.tidewell.flavoured");
  const auto& stages = *readiness["stages"]->arrayValue();
  ASSERT_EQ(stages.size(), 9u);
  EXPECT_EQ(text(stages[1]["status"]), "done");  // the configured key counts for signing
  EXPECT_EQ(text(stages[2]["stage"]), "ascApp");
  EXPECT_EQ(text(stages[2]["status"]), "auto");
}

TEST_F(ShipIosToolTest, AConfirmedRunThroughTheHelperRegistersTheBundleAndPausesForTheAppRecord) {
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  const BoundedProcess::Result started = tw({"call", "ship_ios_run", "--json", R"({"appId":"harbor","stages":["ascApp","ascApp"],"confirm":true})"});
  ASSERT_EQ(started.exitCode, 0) << started.stdoutData << started.stderrData;
  const JSONValue answer = JSONValue::parse(started.stdoutData);
  EXPECT_EQ(text(answer["lane"]), "ios_testflight");
  EXPECT_EQ(answer["stages"]->arrayValue()->size(), 1u);
  const std::string jobId = text(answer["jobId"]);

  // Follow the job to its end.
  if (auto events = services_->jobs->subscribe(jobId, 0))
    while (events->receive()) {
    }
  const BoundedProcess::Result logs = tw({"call", "job_logs", "--json", R"({"jobId":")" + jobId + R"("})"});
  ASSERT_EQ(logs.exitCode, 0) << logs.stdoutData << logs.stderrData;
  EXPECT_NE(logs.stdoutData.find("bundle id already registered (com.tidewell.flavoured)"), std::string::npos)
      << logs.stdoutData;
  EXPECT_NE(logs.stdoutData.find("Your turn — App Store Connect app"), std::string::npos) << logs.stdoutData;

  const std::optional<JobOutcome> outcome = services_->jobs->outcome(jobId);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->exitCode, 2);  // paused: the app record is the user's to create
  EXPECT_FALSE(services_->shipIosRuns->isRunning("harbor"));
}

}  // namespace
}  // namespace tw::testing
