// The container with the real agent surface: the gateway on its socket, reached by the `tw`
// helper as an agent or a person on the command line would.
#include "BindingsFixture.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "Tidewell/Bindings/AgentSurfaceHost.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestPaths.hpp"

extern char** environ;

namespace tw::testing {
namespace {

class SurfaceHostTest : public BindingsTest {
 protected:
  AppServices& bootWithSurface() {
    AppServices::Environment environment;
    environment.main = queue_;
    environment.userDefaults = defaults_.get();
    environment.resourcesFolder = home_ / "resources";
    environment.executableDirectory = home_ / "bin";
    environment.syncSkills = false;
    environment.gatewayHost = makeAgentSurfaceHost();
    services_ = AppServices::make(TWPaths(root_), environment);
    services_->boot();
    return *services_;
  }

  void TearDown() override {
    if (services_) {
      if (auto gateway = services_->agentGateway()) gateway->stop();
    }
    BindingsTest::TearDown();
  }

  BoundedProcess::Result tw(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{std::string(TW_BINARY_DIR) + "/tw/tw"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string_view text(*entry);
      const auto equals = text.find('=');
      if (equals != std::string_view::npos)
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    environment["TW_SOCKET"] = services_->paths.agentSocket().string();
    return BoundedProcess::run(argv, std::nullopt, environment, 120);
  }
};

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

}  // namespace
}  // namespace tw::testing
