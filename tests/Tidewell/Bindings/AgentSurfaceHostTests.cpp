// The container with the real agent surface: the gateway on its socket, reached by the `tw`
// helper as an agent or a person on the command line would.
#include "BindingsFixture.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestImages.hpp"

namespace tw::testing {
namespace {

class SurfaceHostTest : public BindingsTest {};

TEST_F(SurfaceHostTest, TheHelperReadsStatusAndPortfolioThroughTheSocket) {
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
  writeConfig();
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  const BoundedProcess::Result status = tw({"system", "get"});
  ASSERT_EQ(status.exitCode, 0) << status.stderrData;
  const JSONValue system = JSONValue::parse(status.stdoutData);
  EXPECT_EQ(*system["phase"], JSONValue("ready"));
  EXPECT_EQ(*(*system["socket"])["listening"], JSONValue(true));
  EXPECT_EQ(*(*system["socket"])["path"], JSONValue(services_->paths.agentSocket().string()));

  const BoundedProcess::Result list = tw({"portfolio", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.stderrData;
  const JSONValue portfolio = JSONValue::parse(list.stdoutData);
  EXPECT_EQ(*portfolio["total"], JSONValue(1));
  EXPECT_EQ(*(*portfolio["apps"]->arrayValue())[0]["id"], JSONValue("weather_now"));

  const BoundedProcess::Result events = tw({"events", "wait", "--timeoutSec", "0"});
  ASSERT_EQ(events.exitCode, 0) << events.stderrData;
  EXPECT_NE(JSONValue::parse(events.stdoutData)["launch"], nullptr);
}

TEST_F(SurfaceHostTest, DeployChecksAnswerThroughTheSocket) {
  addApp({"tides", "com.quay.tides", std::string("com.quay.tides"), std::nullopt});
  writeConfig();
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  // The iOS preflight runs in-process: no fastlane files and no key make it fail, check by check.
  // Named by its package, the app still runs (and is cached) under its own id.
  const BoundedProcess::Result preflight =
      tw({"deploy", "preflight", "--appId", "com.quay.tides", "--platform", "ios"});
  ASSERT_EQ(preflight.exitCode, 0) << preflight.stderrData;
  const JSONValue result = JSONValue::parse(preflight.stdoutData);
  EXPECT_EQ(*result["appId"], JSONValue("tides"));
  EXPECT_EQ(*result["pkg"], JSONValue("com.quay.tides"));
  EXPECT_EQ(*result["ok"], JSONValue(false));
  const auto& checks = *result["checks"]->arrayValue();
  ASSERT_GE(checks.size(), 3u);
  EXPECT_EQ(*checks[0]["name"], JSONValue("iOS folder present"));
  EXPECT_EQ(*checks[1]["name"], JSONValue("Bundle ID: com.quay.tides"));
  EXPECT_EQ(*checks[2]["name"], JSONValue("iOS Fastfile"));
  EXPECT_EQ(*checks[2]["ok"], JSONValue(false));
  EXPECT_EQ(*result["rawStdout"], JSONValue());

  // What a person approves in the terminal must be what runs: no hidden control characters.
  const BoundedProcess::Result refused =
      tw({"terminal", "run", "--command", "echo hi\x1b[2K; ls"});
  EXPECT_EQ(refused.exitCode, AgentError::exitCode(AgentError::Code::badInput));
  EXPECT_NE(refused.stderrData.find("a shell command"), std::string::npos) << refused.stderrData;
}

TEST_F(SurfaceHostTest, TheHelperUploadsReadsAndPublishesStoreImagesThroughTheSocket) {
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
  writeConfig();
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");
  const fs::path shot = portfolio_ / "weather_now" / "design" / "hero.png";
  writeFile(shot, testsupport::pngOfSize(400, 800));

  const BoundedProcess::Result upload =
      tw({"assets", "upload", "--appId", "weather_now", "--platform", "android", "--slot", "phoneScreenshots",
          "--files", shot.string(), "--index", "2", "--locale", "de-DE"});
  ASSERT_EQ(upload.exitCode, 0) << upload.stderrData << upload.stdoutData;
  const JSONValue saved = JSONValue::parse(upload.stdoutData);
  EXPECT_EQ(*(*saved["saved"]->arrayValue())[0]["filename"], JSONValue("2_de-DE.png"));

  const BoundedProcess::Result read =
      tw({"assets", "get", "--appId", "weather_now", "--platform", "android", "--include", "source"});
  ASSERT_EQ(read.exitCode, 0) << read.stderrData;
  const JSONValue listing = JSONValue::parse(read.stdoutData);
  EXPECT_EQ((*listing["source"])["phoneScreenshots"]->arrayValue()->size(), 1u);
  EXPECT_EQ(listing["specs"], nullptr);

  const BoundedProcess::Result publish =
      tw({"assets", "publish", "--appId", "weather_now", "--platform", "android", "--locale", "de-DE"});
  ASSERT_EQ(publish.exitCode, 0) << publish.stderrData;
  EXPECT_EQ(*JSONValue::parse(publish.stdoutData)["copied"], JSONValue(1));
  EXPECT_TRUE(fs::exists(portfolio_ / "weather_now/android/fastlane/metadata/android/de-DE/images/phoneScreenshots/1.png"));

  const BoundedProcess::Result refused =
      tw({"assets", "delete", "--appId", "weather_now", "--platform", "android", "--slot", "phoneScreenshots",
          "--locale", "de-DE"});
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE((refused.stdoutData + refused.stderrData).find("confirm"), std::string::npos)
      << refused.stdoutData << refused.stderrData;
}

}  // namespace
// Fake sign-in tools first on the login shell's PATH, answering as signed-in tools do.
void installFakeSignInTools(const fs::path& home) {
  const fs::path bin = home / "fake-bin";
  testsupport::writeScript(bin / "claude", "echo '{\"loggedIn\": true, \"email\": \"dev@example.com\"}'\n");
  testsupport::writeScript(bin / "codex", "echo 'Logged in using ChatGPT'\n");
  testsupport::writeScript(bin / "gh", "echo 'Logged in to github.com account octo (keyring)'\n");
  testsupport::writeScript(bin / "firebase", "exit 0\n");
  BindingsTest::writeFile(home / ".config/configstore/firebase-tools.json",
                          R"({"user": {"email": "dev@example.com"}, "tokens": {"refresh_token": "r"}})");
  for (const char* profile : {".profile", ".bash_profile"})
    BindingsTest::writeFile(home / profile, "export PATH=\"" + bin.string() + ":$PATH\"\n");
}

TEST_F(SurfaceHostTest, LoginStatusAnswersThroughTheSocketWithEveryLoginInOrder) {
  installFakeSignInTools(home_);
  writeConfig();
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  const BoundedProcess::Result answer = tw({"system", "logins", "--refresh"});
  ASSERT_EQ(answer.exitCode, 0) << answer.stderrData << answer.stdoutData;
  const JSONValue logins = JSONValue::parse(answer.stdoutData);
  std::vector<std::string> ids;
  std::map<std::string, JSONValue> byID;
  for (const JSONValue& item : *logins["items"]->arrayValue()) {
    ids.push_back(*item["id"]->stringPointer());
    byID[ids.back()] = item;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"google_adc", "play_sa", "asc_key", "apple_signing", "firebase_cli",
                                            "claude_cli", "codex_cli", "github"}));
  EXPECT_EQ(*byID["claude_cli"]["summary"], JSONValue("signed in as dev@example.com"));
  EXPECT_EQ(*byID["codex_cli"]["state"], JSONValue("ok"));
  EXPECT_EQ(*byID["firebase_cli"]["state"], JSONValue("ok"));
  EXPECT_EQ(*byID["github"]["summary"], JSONValue("signed in as octo"));
  // No keychain on this platform and no signing sweep yet.
  EXPECT_EQ(*byID["apple_signing"]["summary"], JSONValue("signing sweep not available yet"));
  EXPECT_TRUE(fs::exists(services_->paths.stateDirectory() / "login-status.json"));

  // The doctor and the roots tool answer through the same socket.
  const BoundedProcess::Result doctor = tw({"call", "doctor", "--json", R"({"action": "get"})"});
  ASSERT_EQ(doctor.exitCode, 0) << doctor.stderrData << doctor.stdoutData;
  EXPECT_NE(JSONValue::parse(doctor.stdoutData)["report"], nullptr);
  fs::create_directories(home_ / "more-apps");
  const BoundedProcess::Result roots = tw(
      {"call", "portfolio_roots", "--json", R"({"action": "add", "path": ")" + (home_ / "more-apps").string() + R"("})"});
  ASSERT_EQ(roots.exitCode, 0) << roots.stderrData << roots.stdoutData;
  EXPECT_EQ(JSONValue::parse(roots.stdoutData)["roots"]->arrayValue()->size(), 2u);
}

}  // namespace tw::testing
