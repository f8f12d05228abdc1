// The deploy-check tools over a booted portfolio: the preflight's coalescing and failing result,
// the export-compliance audit, the release status from cached state, the deploy lock section, and
// the refusals of terminal_run and credentials_play_key_use.
#include <sys/stat.h>

#include <atomic>

#include "BindingsFixture.hpp"
#include "TWDomain/DeployChecks/PreflightRunner.hpp"
#include "TWDomain/Reviews/ReviewAggregatorState.hpp"
#include "TWExecution/LockManager.hpp"
#include "Tidewell/Bindings/DeployCheckTools.hpp"

namespace tw::testing {
namespace {

class DeployCheckToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    addApp({"tides", "com.quay.tides", std::string("com.quay.tides"), std::nullopt});
    writeConfig();
    boot();
  }

  AgentBindings::detail::AppResolver resolver() const { return {services_->scanner, services_->configStore}; }

  JSONValue callHandler(const AgentBindings::Handler& handler, const std::string& tool, JSONValue arguments) {
    ToolCall toolCall;
    toolCall.descriptor = *CommandCatalog::descriptor(tool);
    toolCall.args = ToolArguments{std::move(arguments)};
    return handler(toolCall);
  }
};

TEST_F(DeployCheckToolsTest, PreflightWithoutTheScriptIsAFailingResultNotAnError) {
  // The test container ships no skills, so the Android preflight cannot find its script.
  const JSONValue result = call("deploy_preflight", JSONValue::object({{"appId", "tides"}, {"platform", "android"}}));
  EXPECT_EQ(*result["ok"], JSONValue(false));
  EXPECT_EQ(*result["pkg"], JSONValue("com.quay.tides"));
  const auto& checks = *result["checks"]->arrayValue();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(*checks[0]["name"], JSONValue("preflight runner"));
  EXPECT_NE(text(checks[0]["message"]).find("preflight_check.py not found at "), std::string::npos);
  EXPECT_EQ(*result["serviceAccountAvailable"], JSONValue(false));

  EXPECT_EQ(callError("deploy_preflight", JSONValue::object({{"appId", "tides"}, {"platform", "web"}})).code,
            AgentError::Code::badInput);
}

TEST_F(DeployCheckToolsTest, PreflightCallsShareOneRunAndOnlyABooleanForceDropsTheCache) {
  std::atomic<int> runs = 0;
  PreflightRunner::Deps deps;
  deps.ascKeyPath = [&] {
    ++runs;
    return std::optional<std::string>();
  };
  auto runner = std::make_shared<PreflightRunner>(deps, std::map<std::string, std::string>{});
  const AgentBindings::Handler handler =
      AgentBindings::deployPreflightHandler(resolver(), runner, std::make_shared<AgentBindings::PreflightFlight>());
  auto ask = [&](JSONValue force) {
    JSONValue arguments = JSONValue::object({{"appId", "tides"}, {"platform", "ios"}});
    if (!force.isNull()) arguments.set("force", std::move(force));
    return callHandler(handler, "deploy_preflight", std::move(arguments));
  };

  const JSONValue first = ask(JSONValue());
  const int perRun = runs.load();  // the iOS run asks for the key path more than once
  EXPECT_EQ(ask(JSONValue("true")), first);
  EXPECT_EQ(runs.load(), perRun) << "a text \"true\" is not a force";
  ask(JSONValue(true));
  EXPECT_EQ(runs.load(), 2 * perRun);
}

TEST_F(DeployCheckToolsTest, ExportComplianceAuditAndReleaseStatusFromCachedState) {
  writeFile(portfolio_ / "tides/ios/Runner/Info.plist",
            "<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleName</key>\n\t<string>tides</string>\n</dict>\n</plist>\n");
  writeFile(portfolio_ / "tides/ios/Podfile.lock", "PODS:\n  - OpenSSL-Universal (1.1)\n\nCOCOAPODS: 1.15.0\n");
  const JSONValue audit = call("app_audit", JSONValue::object({{"appId", "tides"}, {"kind", "export_compliance"}}));
  EXPECT_EQ(*audit["canRun"], JSONValue(true));
  EXPECT_EQ(*audit["canAutoApply"], JSONValue(false));
  EXPECT_EQ(text((*audit["blockingSignals"]->arrayValue())[0]["name"]), "OpenSSL-Universal");
  EXPECT_EQ(callError("app_audit", JSONValue::object({{"appId", "tides"}, {"kind", "nonsense"}})).code,
            AgentError::Code::badInput);

  // Nothing cached yet: the readiness says so instead of asking the store.
  const JSONValue status =
      call("release_status", JSONValue::object({{"appId", "tides"}, {"platform", "android"}, {"version", "1.0.0"},
                                                {"buildNumber", "1"}}));
  EXPECT_EQ(*status["phase"], JSONValue("unknown"));
  EXPECT_EQ(status["browserHandoff"]->arrayValue()->size(), 4u);
  EXPECT_EQ(callError("release_status", JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"version", "1.0"},
                                                           {"buildNumber", "1"}}))
                .code,
            AgentError::Code::badInput);
}

TEST_F(DeployCheckToolsTest, DeployLockSectionTellsAnUnreadableLockFromNoLock) {
  const JSONValue free = call("app_get", JSONValue::object({{"appId", "tides"}, {"include", JSONValue::array({"deploy_lock"})}}));
  EXPECT_TRUE((*free["deployLock"])["android"]->isNull());

  const fs::path lock = services_->locks->lockURL("tides", "android");
  fs::create_directories(lock);  // there, but no lock record can be read from it
  const JSONValue unreadable =
      call("app_get", JSONValue::object({{"appId", "tides"}, {"include", JSONValue::array({"deploy_lock"})}}));
  EXPECT_EQ(*(*(*unreadable["deployLock"])["android"])["unreadable"], JSONValue(true));
  EXPECT_TRUE((*unreadable["deployLock"])["ios"]->isNull());
}

TEST_F(DeployCheckToolsTest, TerminalRunRefusesHiddenCharactersAndReportsAClosedTerminal) {
  std::vector<fs::path> opened;
  bool canOpen = true;
  const AgentBindings::Handler handler = AgentBindings::terminalRunHandler(services_->paths, [&](const fs::path& script) {
    opened.push_back(script);
    return canOpen;
  });
  const std::pair<std::string, std::string> refused[] = {
      {"command", "ls\x1b[2K"},
      {"command", std::string("ls\0rm", 5)},
      {"label", "Tidy\rup"},
      // A right-to-left override shows "ls #\u202e; rm -rf ~" with its tail reversed.
      {"command", "ls #\u202e; rm -rf ~"},
      {"label", "Tidy \u2067up"}};
  for (const auto& [field, value] : refused) {
    JSONValue arguments = JSONValue::object({{"command", "ls"}});
    arguments.set(field, value);
    try {
      callHandler(handler, "terminal_run", arguments);
      ADD_FAILURE() << field << " accepted";
    } catch (const AgentError& error) {
      EXPECT_EQ(error.code, AgentError::Code::badInput) << field;
    }
  }
  EXPECT_TRUE(opened.empty());

  const JSONValue answer = callHandler(handler, "terminal_run", JSONValue::object({{"command", "flutter doctor\n\tls"}}));
  EXPECT_EQ(*answer["opened"], JSONValue(true));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(readFile(opened[0]).find("flutter doctor"), std::string::npos);

  canOpen = false;
  try {
    callHandler(handler, "terminal_run", JSONValue::object({{"command", "ls"}}));
    ADD_FAILURE() << "a closed terminal answered";
  } catch (const AgentError& error) {
    EXPECT_EQ(error.code, AgentError::Code::preconditionFailed);
  }
}

TEST_F(DeployCheckToolsTest, PlayKeyOutsideTheUsersFilesIsRefused) {
  const fs::path outside = fs::path("/tmp") / ("tw-key-" + std::to_string(::getpid()) + ".json");
  writeFile(outside, "{\"type\": \"service_account\", \"client_email\": \"ci@tides.iam.gserviceaccount.com\"}");
  const AgentError refused = callError("credentials_play_key_use", JSONValue::object({{"path", outside.string()}}));
  fs::remove(outside);
  EXPECT_EQ(refused.code, AgentError::Code::badInput);

  const fs::path inside = home_ / "Downloads/play.json";
  writeFile(inside, "{\"type\": \"service_account\", \"client_email\": \"ci@tides.iam.gserviceaccount.com\"}");
  const AgentError confirm = callError("credentials_play_key_use", JSONValue::object({{"path", inside.string()}}));
  EXPECT_EQ(confirm.code, AgentError::Code::confirmRequired);
}

TEST_F(DeployCheckToolsTest, PortfolioGetAnswersTheStoredReviewSnapshot) {
  const JSONValue missing = call("portfolio_get", JSONValue::object({{"include", JSONValue::array({"reviews_snapshot"})}}));
  EXPECT_EQ((*missing["reviewsSnapshot"])["status"]->stringValue(), "missing");

  PortfolioReviewSnapshot snapshot;
  snapshot.fetchedAt = std::chrono::system_clock::now();
  snapshot.status = AggregatorStatus::fresh;
  snapshot.totalUnanswered = 0;
  snapshot.apps.push_back({"tides", {}, {}, std::nullopt, std::string("no key")});
  ReviewAggregatorState::save(snapshot, root_);

  const JSONValue stored = call("portfolio_get", JSONValue::object({{"include", JSONValue::array({"reviews_snapshot"})}}));
  const JSONValue* section = stored["reviewsSnapshot"];
  ASSERT_TRUE(section);
  EXPECT_EQ((*section)["status"]->stringValue(), "fresh");
  EXPECT_EQ((*(*section)["apps"]->arrayValue()->at(0)["iosError"]).stringValue(), "no key");
  EXPECT_FALSE(stored["crashesSnapshot"]);
}

TEST_F(DeployCheckToolsTest, DataSafetyDetectAuditReadsTheProject) {
  const JSONValue profile =
      call("app_audit", JSONValue::object({{"appId", "com.quay.tides"}, {"kind", "data_safety_detect"}}));
  EXPECT_EQ(*profile["appId"], JSONValue("tides"));
  EXPECT_EQ(*profile["pkg"], JSONValue("com.quay.tides"));
  EXPECT_EQ(profile["parseFailures"]->arrayValue()->at(0), JSONValue("pubspec.yaml (no parseable dependencies map)"));
}

}  // namespace
}  // namespace tw::testing
