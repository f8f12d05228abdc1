#include "Tidewell/Container/LoginProbeWiring.hpp"

#include <sys/stat.h>

#include "ContainerFixture.hpp"

namespace tw::testing {
namespace {

class LoginWiringTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    store_ = std::make_shared<ConfigStore>(TWPaths(root_));
  }
  LoginProbeWiring::Inputs inputs(std::optional<std::string> loginPATH) {
    ToolLocator::Settings settings;
    settings.captureLoginShell = [loginPATH] {
      return std::optional<ToolLocator::LoginShellSnapshot>(ToolLocator::LoginShellSnapshot{loginPATH, {}, false});
    };
    settings.homebrewDirs = std::vector<std::string>{};
    LoginProbeWiring::Inputs given;
    given.configStore = store_;
    given.toolLocator = std::make_shared<ToolLocator>(settings);
    given.dataRoot = root_;
    return given;
  }
  fs::path script(const fs::path& file, const std::string& body) {
    writeFile(file, "#!/bin/sh\n" + body + "\n");
    ::chmod(file.c_str(), 0755);
    return file;
  }
  void config(const std::string& json) { writeFile(root_ / "config.json", json); }
  std::shared_ptr<ConfigStore> store_;
};

TEST_F(LoginWiringTest, NoEngineWithoutAReadableConfiguration) {
  config("{ broken");
  EXPECT_FALSE(LoginProbeWiring::makeEngine(inputs(std::nullopt)));
  EXPECT_FALSE(LoginProbeWiring::makeEngineFunction(inputs(std::nullopt))());
}

TEST_F(LoginWiringTest, ConfigurationValuesAndFileLocations) {
  auto unset = LoginProbeWiring::makeEngine(inputs(std::nullopt));
  ASSERT_TRUE(unset);
  EXPECT_EQ(unset->deps().playSAGlob, "");
  EXPECT_FALSE(unset->deps().playSAPath);
  EXPECT_FALSE(unset->deps().githubPagesRepo);
  EXPECT_EQ(unset->deps().probeTimeout, 30.0);
  // The tools' own files are named whether or not they exist.
  EXPECT_EQ(unset->deps().firebaseConfigURL, home_ / ".config/configstore/firebase-tools.json");
  EXPECT_EQ(unset->deps().codexAuthURL, home_ / ".codex/auth.json");
  EXPECT_EQ(unset->deps().ledgerURL, root_ / "state" / "login-ledger.json");

  const std::string glob = (home_ / "keys" / "play-*.json").string();
  writeFile(home_ / "keys" / "play-1.json", "{}");
  config("{\"serviceAccountJsonGlob\": \"" + glob + "\", \"githubPages\": {\"repo\": \"/site\", \"baseUrl\": \"https://x\"}, "
         "\"google\": {\"preferredAccount\": \"me@example.com\", \"serviceAccountJson\": \"/nowhere/not-checked.json\"}}");
  auto one = LoginProbeWiring::makeEngine(inputs(std::nullopt));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->deps().playSAPath, (home_ / "keys" / "play-1.json").string());
  EXPECT_EQ(one->deps().githubPagesRepo, "/site");
  EXPECT_EQ(one->deps().preferredAccount, "me@example.com");
  EXPECT_EQ(one->deps().googleSAConfiguredPath, "/nowhere/not-checked.json");  // not checked
  EXPECT_EQ(one->deps().adcReauthCommand(), GoogleCreds::plainLoginCommand());

  writeFile(home_ / "keys" / "play-2.json", "{}");
  auto two = LoginProbeWiring::makeEngine(inputs(std::nullopt));
  EXPECT_FALSE(two->deps().playSAPath);
  EXPECT_EQ(two->deps().playSAGlob, glob);
}

TEST_F(LoginWiringTest, LookupsAndCommandsUseTheLoginPath) {
  const fs::path login = home_ / "login-bin";
  script(login / "gh", "echo signed-out; echo 'not logged in' >&2; exit 1");
  auto engine = LoginProbeWiring::makeEngine(inputs(login.string()));
  ASSERT_TRUE(engine);
  // "gh" is no tool the locator knows: found through the login PATH alone.
  EXPECT_EQ(engine->deps().which("gh"), (login / "gh").string());
  EXPECT_FALSE(engine->deps().which("no-such-tool"));

  auto output = engine->deps().run({"gh"}, {});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->exitCode, 1);
  EXPECT_EQ(output->output, "signed-out\nnot logged in\n");  // standard output first

  const std::string processPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  auto path = engine->deps().run({"/bin/sh", "-c", "printf %s \"$PATH\""}, {});
  EXPECT_EQ(path->output, login.string() + (processPath.empty() ? "" : ":" + processPath));
  // The caller's PATH wins for that command.
  EXPECT_EQ(engine->deps().run({"/bin/sh", "-c", "printf %s \"$PATH\""}, {{"PATH", "/only"}})->output, "/only");
  EXPECT_FALSE(engine->deps().run({"/nowhere/tool"}, {}));

  // The sign-in report over the real command: gh present but signed out.
  LoginReport report = engine->run();
  auto github = std::find_if(report.items.begin(), report.items.end(), [](auto& item) { return item.id == "github"; });
  ASSERT_NE(github, report.items.end());
  EXPECT_EQ(github->signedOut, true);
  // No Pages repository: a missing GitHub login does not matter yet.
  EXPECT_EQ(github->state, LoginState::notSetUp);
  EXPECT_EQ(github->detail, "signed-out\nnot logged in");
}

TEST_F(LoginWiringTest, WithoutALoginPathCommandsKeepThisProcessPath) {
  auto engine = LoginProbeWiring::makeEngine(inputs(std::nullopt));
  ASSERT_TRUE(engine);
  EXPECT_FALSE(engine->deps().which("gh"));
  const std::string processPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  EXPECT_EQ(engine->deps().run({"/bin/sh", "-c", "printf %s \"$PATH\""}, {})->output, processPath);
}

TEST_F(LoginWiringTest, CertificateSweepFallsBackToTheLastSavedState) {
  LoginProbeWiring::Inputs given = inputs(std::nullopt);
  const CertState saved{1, "2026-01-01T00:00:00.000000+00:00", JSONValue::array({"old"})};
  std::vector<CertState> published;
  given.loadCertState = [&] { return std::optional<CertState>(saved); };
  given.publishCertState = [&](const CertState& state) { published.push_back(state); };

  given.scanAndSaveCertificates = [](Instant) -> JSONValue { throw std::runtime_error("disk full"); };
  EXPECT_EQ(LoginProbeWiring::certState(given), saved);
  EXPECT_TRUE(published.empty());

  given.scanAndSaveCertificates = [](Instant) { return JSONValue::array({"new"}); };
  auto fresh = LoginProbeWiring::certState(given);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->items, JSONValue::array({"new"}));
  EXPECT_TRUE(ISODate::parse(fresh->checkedAt));
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0], *fresh);
}

}  // namespace
}  // namespace tw::testing
