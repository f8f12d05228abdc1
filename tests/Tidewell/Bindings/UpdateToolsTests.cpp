#include "BindingsFixture.hpp"
#include "tests/support/LoopbackServer.hpp"

namespace tw::testing {
namespace {

using testsupport::LoopbackServer;

// A release feed on a loopback server announcing build 42, version 2.1.
class UpdateToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    writeFile(home_ / "feed.pem", feed_.certificatePEM());
    defaults_->set("endpoints", JSONValue::object({{"updateFeed", feed_.root() + "/feed"},
                                                   {"trustedCertificatesFile", (home_ / "feed.pem").string()}}));
    addApp({"tides", "com.example.tides", "com.example.tides", std::nullopt});
    writeConfig();
  }

  void announce(const std::string& minimumOS) {
    std::lock_guard guard(mutex_);
    JSONValue record = JSONValue::object({{"version", "2.1"},
                                          {"build", 42},
                                          {"size", 1000},
                                          {"sha256", std::string(64, 'a')},
                                          {"publishedAt", "2026-01-02T03:04:05Z"},
                                          {"notes", JSONValue::object({{"de", "Schneller"}, {"en", "Faster"}})}});
    if (!minimumOS.empty()) record.set("minimumOS", minimumOS);
    record_ = record.encoded();
  }

  JSONValue twAnswer(const std::vector<std::string>& arguments) {
    const BoundedProcess::Result result = tw(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.stdoutData << result.stderrData;
    return JSONValue::parse(result.stdoutData);
  }

  std::mutex mutex_;
  std::string record_;
  LoopbackServer feed_{[this](const LoopbackServer::Seen& seen) -> LoopbackServer::Reply {
    std::lock_guard guard(mutex_);
    if (seen.path != "/feed/latest.json") return {404, "{}"};
    return record_.empty() ? LoopbackServer::Reply{204} : LoopbackServer::Reply{200, record_};
  }};
};

TEST_F(UpdateToolsTest, StatusCheckAndInstallThroughTheSocket) {
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  const JSONValue before = twAnswer({"system", "update", "status"});
  EXPECT_EQ(*before["latest"], JSONValue());
  EXPECT_EQ(before["lastCheckedAt"], nullptr);
  EXPECT_EQ(*before["phase"], JSONValue("idle"));
  EXPECT_EQ(*(*before["installed"])["version"], JSONValue(TW_VERSION));

  announce("");
  const JSONValue checked = twAnswer({"system", "update", "check"});
  EXPECT_EQ(*(*checked["latest"])["version"], JSONValue("2.1"));
  EXPECT_EQ(*(*checked["latest"])["notes"], JSONValue("Faster"));
  EXPECT_EQ(*(*checked["latest"])["sizeBytes"], JSONValue(1000));
  EXPECT_EQ(*checked["updateAvailable"], JSONValue(true));
  EXPECT_NE(checked["lastCheckedAt"], nullptr);

  const BoundedProcess::Result unconfirmed = tw({"system", "update", "install"});
  EXPECT_NE(unconfirmed.exitCode, 0);
  EXPECT_NE((unconfirmed.stdoutData + unconfirmed.stderrData).find("confirm"), std::string::npos)
      << unconfirmed.stdoutData << unconfirmed.stderrData;
  EXPECT_EQ(services_->updater->phase().kind, AppUpdater::Phase::Kind::idle);
}

TEST_F(UpdateToolsTest, InstallRefusesWhatThisCopyCannotTakeSafely) {
  boot();
  const AgentError upToDate = callError("system_update", JSONValue::object({{"action", "install"}}));
  EXPECT_EQ(upToDate.detail.at("reason"), JSONValue("up_to_date"));
  EXPECT_EQ(std::string(upToDate.what()),
            "no newer Tidewell release is published for this computer \u2014 system_update status says why");

  announce("9999");
  const JSONValue blocked = call("system_update", JSONValue::object({{"action", "check"}}));
  EXPECT_EQ(*blocked["needsNewerMacOS"], JSONValue(true));
  EXPECT_EQ(*blocked["updateAvailable"], JSONValue(false));
  EXPECT_EQ(callError("system_update", JSONValue::object({{"action", "install"}, {"confirm", true}})).detail.at("reason"),
            JSONValue("up_to_date"));

  announce("");
  call("system_update", JSONValue::object({{"action", "check"}}));
  const AgentError preview = callError("system_update", JSONValue::object({{"action", "install"}}));
  EXPECT_EQ(preview.code, AgentError::Code::confirmRequired);
  // This build carries no release key: it refuses before downloading anything.
  EXPECT_EQ(*call("system_update", JSONValue::object({{"action", "install"}, {"confirm", true}}))["started"], JSONValue(true));
  const JSONValue status = call("system_update", JSONValue::object({{"action", "status"}}));
  EXPECT_EQ(*status["phase"], JSONValue("failed"));
  EXPECT_EQ(text(status["error"]),
            "This copy of Tidewell has no release key, so it can't check an update. Download the new version yourself.");
  EXPECT_EQ(feed_.seen().size(), 2u);
}

TEST_F(UpdateToolsTest, AStagedUpdateIsInstalledWithoutANewerRelease) {
  writeFile(root_ / "updates" / "staged" / "Tidewell.app" / "Info.json", "{}");
  writeFile(root_ / "updates" / "staged" / "staged.json",
            R"({"build": 42, "stagedAt": "2026-01-02T03:04:05Z", "version": "2.1"})");
  boot();
  services_->startUpdater(false);
  const JSONValue status = call("system_update", JSONValue::object({{"action", "status"}}));
  EXPECT_EQ(*status["phase"], JSONValue("ready"));
  EXPECT_EQ(*status["stagedVersion"], JSONValue("2.1"));
  const AgentError preview = callError("system_update", JSONValue::object({{"action", "install"}}));
  EXPECT_EQ(preview.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(*preview.detail.at("preview")["version"], JSONValue("2.1"));
  EXPECT_TRUE(feed_.seen().empty());
}

TEST_F(UpdateToolsTest, ParityReportThroughTheSocket) {
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");
  writeFile(root_ / "caches" / "play-cache" / "com.example.tides.json",
            R"({"pkg":"com.example.tides","tracks":[{"track":"production","releases":[{"status":"completed","versionCodes":[7]}]}]})");

  const JSONValue report = twAnswer({"config", "import-legacy", "parity_report", "--app-id", "tides"});
  EXPECT_EQ(*report["appId"], JSONValue("tides"));
  ASSERT_EQ(report["sections"]->arrayValue()->size(), 4u);
  const JSONValue& play = (*report["sections"]->arrayValue())[0];
  EXPECT_EQ(*play["name"], JSONValue("Play store state"));
  EXPECT_EQ(*(*play["rows"]->arrayValue())[1]["tw"], JSONValue("completed v7"));

  registry_.emplace(AgentBindings::registerAll(*services_, {}));
  EXPECT_EQ(callError("config_import_legacy", JSONValue::object({{"action", "parity_report"}})).message,
            "appId is required");
}

}  // namespace
}  // namespace tw::testing
