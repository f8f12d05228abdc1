#include <gtest/gtest.h>

#include "TWCore/EventBus.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/Release/ShipIosStages.hpp"
#include "TWExecution/JobManager.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/TWDomain/Release/ShipIosProject.hpp"
#include "tests/support/FakeFlutter.hpp"

namespace tw {
namespace {

using IosShipAudit::Stage;
using IosShipAudit::Status;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

AgentError stageError(const std::function<void()>& run) {
  try {
    run();
  } catch (const AgentError& error) {
    return error;
  }
  ADD_FAILURE() << "the stage did not fail";
  return AgentError(AgentError::Code::internalError, "");
}

class ShipIosStagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeAndroidOnlyProject(project());
    app.id = "harbor";
    app.name = "harbor";
  }
  fs::path project() const { return dir.path(); }

  ShipIosStages frame(ShipIosStages::Deps deps, std::string lane = "ios_testflight") {
    return ShipIosStages(app, project(), std::move(deps), AgentContext::gui(), std::move(lane),
                         [this](const std::string& line) { lines.push_back(line); });
  }

  TempDir dir;
  AppSummary app;
  std::vector<std::string> lines;
};

TEST_F(ShipIosStagesTest, InputsComeFromSettingsAndTheCachedStoreStateOnly) {
  TWPrefs prefs;
  prefs.appleTeamId = "  TEAM123456 \n";
  prefs.appleIdEmail = "prefs@example.org";
  int asked = 0;
  auto cache = [&asked](const std::string&) -> std::optional<IosStoreState> {
    ++asked;
    IosStoreState state;
    state.appId = "6400000000";
    return state;
  };
  const auto noBundle = ShipIosStages::gatherInputs(app, project(), std::nullopt, prefs, cache);
  EXPECT_EQ(asked, 0);  // no bundle id and no Appfile: the store is not consulted
  EXPECT_FALSE(noBundle.ascKeyAvailable);
  EXPECT_FALSE(noBundle.pagesRepoConfigured);
  EXPECT_EQ(noBundle.prefillTeamId, "TEAM123456");
  EXPECT_EQ(noBundle.prefillAppleId, "prefs@example.org");
  EXPECT_EQ(noBundle.ascAppExists, std::nullopt);

  app.iosBundleId = "com.tidewell.harbor";
  TWConfig config = TWConfig::defaults();
  config.apple.defaultTeamId = "  ";
  config.apple.appleIdEmail = "config@example.org";
  const auto cached = ShipIosStages::gatherInputs(app, project(), config, prefs, cache);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(cached.ascAppExists, true);
  EXPECT_EQ(cached.testflightBuildExists, std::nullopt);  // probes never answer "no"
  EXPECT_EQ(cached.prefillTeamId, "TEAM123456");
  EXPECT_EQ(cached.prefillAppleId, "config@example.org");
}

TEST_F(ShipIosStagesTest, AStoredAnswerOutlivesLaterProbesUntilForgotten) {
  test::addIosScaffold(project());
  test::addSigning(project());
  TempDir keys;
  writeFile(keys / "key.json", "{}");
  bool cacheHasApp = false;
  ShipIosStages::Deps deps;
  deps.config = [&] {
    TWConfig config = TWConfig::defaults();
    config.apple.ascApiKeyJsonGlob = (keys / "key.json").string();
    return std::optional(config);
  };
  deps.ascCachedState = [&](const std::string&) -> std::optional<IosStoreState> {
    IosStoreState state;
    if (cacheHasApp) state.appId = "6400000000";
    return state;
  };
  deps.ascRegister = [](const std::string& keyPath, const std::string& bundleId, const std::string&, std::stop_token) {
    EXPECT_EQ(fs::path(keyPath).filename(), "key.json");
    return RegisterAscAppResult{bundleId, "B1", true, std::nullopt};
  };
  const ShipIosStages stages = frame(deps);
  EXPECT_EQ(stages.audit().state(Stage::ascApp)->status, Status::autoRun);
  stages.execute(Stage::ascApp, stages.audit(), {});
  EXPECT_EQ(lines, (std::vector<std::string>{"  bundle id already registered (com.tidewell.flavoured)",
                                             "  no ASC app record yet — create it on the ASC “New App” page"}));
  cacheHasApp = true;  // a fresh probe finds the app, but the stage's own answer stands
  EXPECT_EQ(stages.audit().state(Stage::ascApp)->status, Status::needsUser);
  stages.forgetMissingAscApp();
  EXPECT_EQ(stages.audit().state(Stage::ascApp)->status, Status::done);
  cacheHasApp = false;  // and a stored yes is never replaced
  EXPECT_EQ(stages.audit().state(Stage::ascApp)->status, Status::done);
}

TEST_F(ShipIosStagesTest, StagesOnlyTheUserCanDoFailWithNeedsUser) {
  const ShipIosStages stages = frame({});
  const AgentError error = stageError([&] { stages.execute(Stage::wiring, stages.audit(), {}); });
  EXPECT_EQ(error.code, AgentError::Code::preconditionFailed);
  EXPECT_EQ(error.message, "iOS wiring needs you — see the row");
  EXPECT_EQ(error.detail.at("reason"), JSONValue("needs_user"));
}

TEST_F(ShipIosStagesTest, SigningWritesTheAppfileFromTrimmedSettingsOnce) {
  test::addIosScaffold(project());
  ShipIosStages::Deps deps;
  deps.prefs = [] {
    TWPrefs prefs;
    prefs.appleTeamId = "  ABCDE12345  ";
    return prefs;
  };
  deps.config = [] {
    TWConfig config = TWConfig::defaults();
    config.apple.appleIdEmail = "dev@example.org";
    return std::optional(config);
  };
  const ShipIosStages stages = frame(deps);
  stages.runSigning();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "  Appfile written (team ABCDE12345)");
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("  scaffolded: ", 0), 0u);
  const auto identity = Appfile::parse(project());
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(identity->teamId, "ABCDE12345");
  EXPECT_EQ(identity->appIdentifier, "com.tidewell.flavoured");

  lines.clear();
  stages.runSigning();  // everything in place: nothing written, nothing said
  EXPECT_TRUE(lines.empty());

  fs::remove(project() / "ios/fastlane/Appfile");
  const ShipIosStages unknown = frame({});
  EXPECT_EQ(stageError([&] { unknown.runSigning(); }).detail.at("integration"), JSONValue("apple_identity"));
}

TEST_F(ShipIosStagesTest, TheAscStageNeedsAKeyAndAnAppfile) {
  const ShipIosStages noConfig = frame({});
  const AgentError noKey = stageError([&] { noConfig.runAscApp({}); });
  EXPECT_EQ(noKey.code, AgentError::Code::notConfigured);
  EXPECT_EQ(noKey.message.rfind("No App Store Connect API key yet. In App Store Connect", 0), 0u) << noKey.message;

  ShipIosStages::Deps deps;
  deps.config = [] {
    TWConfig config = TWConfig::defaults();
    config.apple.ascApiKeyJsonGlob = "/nowhere/*.json";
    return std::optional(config);
  };
  const ShipIosStages typed = frame(deps);
  EXPECT_EQ(stageError([&] { typed.runAscApp({}); }).message,
            "No App Store Connect API key matches /nowhere/*.json — check it in Settings → Keys & credentials.");
}

TEST_F(ShipIosStagesTest, ScaffoldRefusesAPrefixUnderComExampleBeforeLookingForFlutter) {
  ShipIosStages::Deps deps;
  deps.config = [] {
    TWConfig config = TWConfig::defaults();
    config.flutter.org = "com.example";
    return std::optional(config);
  };
  const ShipIosStages stages = frame(deps);
  const AgentError error = stageError([&] { stages.runScaffold({}); });
  EXPECT_EQ(error.detail.at("reason"), JSONValue("bad_org"));
  EXPECT_EQ(error.message.rfind("The app ID prefix 'com.example' can't be used: ", 0), 0u) << error.message;
  EXPECT_TRUE(lines.empty());
}

// flutter create as a real child: its arguments, its error tail, its time limit.
TEST_F(ShipIosStagesTest, ScaffoldRunsFlutterCreateAndReportsHowItEnded) {
  TempDir tools;
  const fs::path flutter = testsupport::writeScript(tools / "flutter", R"SH(
echo "$*" > "$(dirname "$0")/args"
case "$(cat "$(dirname "$0")/mode")" in
  fail) i=1; while [ $i -le 30 ]; do echo "problem $i" >&2; i=$((i+1)); done; exit 1 ;;
  hang) exec sleep 30 ;;
esac
exit 0
)SH");
  ShipIosStages::Deps deps;
  deps.config = [] {
    TWConfig config = TWConfig::defaults();
    config.flutter.org = "com.tidewell";
    return std::optional(config);
  };
  deps.locator = testsupport::locatorFindingFlutter(flutter, tools / "home");
  // Runs that end get time to spare on a loaded machine; only the hanging one meets a short limit.
  ShipIosStages::Limits patient;
  patient.scaffoldTimeout = std::chrono::seconds(60);
  ShipIosStages::Limits hasty;
  hasty.scaffoldTimeout = std::chrono::milliseconds(300);
  const auto stagesWithin = [&](const ShipIosStages::Limits& limits) {
    return ShipIosStages(app, project(), deps, AgentContext::gui(), "ios_testflight",
                         [this](const std::string& line) { lines.push_back(line); }, limits);
  };
  const ShipIosStages stages = stagesWithin(patient);

  writeFile(tools / "mode", "ok");
  stages.runScaffold({});
  EXPECT_EQ(test::readFile(tools / "args"), "create --platforms ios --org com.tidewell --project-name harbor .\n");
  EXPECT_EQ(lines, std::vector<std::string>{
                       "  $ flutter create --platforms ios --org com.tidewell --project-name harbor .  (cwd harbor)"});

  writeFile(tools / "mode", "fail");
  const AgentError failed = stageError([&] { stages.runScaffold({}); });
  EXPECT_EQ(failed.code, AgentError::Code::upstreamFailed);
  std::string tail = "flutter create exited 1\n";
  for (int i = 11; i <= 30; ++i) tail += "problem " + std::to_string(i) + (i < 30 ? "\n" : "");
  EXPECT_EQ(failed.detail.at("detail"), JSONValue(tail));

  writeFile(tools / "mode", "hang");
  const ShipIosStages hanging = stagesWithin(hasty);
  EXPECT_EQ(stageError([&] { hanging.runScaffold({}); }).code, AgentError::Code::timeout);
}

TEST_F(ShipIosStagesTest, MetadataHandOffThatIsRefusedFailsTheStageAsItIs) {
  ShipIosStages::Deps deps;
  HandoffService::Request sent;
  deps.startHandoff = [&sent](const HandoffService::Request& request, const std::optional<AppSummary>&,
                              const fs::path&, const AgentContext&) -> HandoffService::Started {
    sent = request;
    throw std::runtime_error("Hand-off prompts is not available yet");
  };
  const ShipIosStages stages = frame(deps);
  try {
    stages.runMetadata("en-US", {});
    ADD_FAILURE() << "the stage went on without its hand-off";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Hand-off prompts is not available yet");
  }
  EXPECT_EQ(sent.feature, "metadata_writeback");
  EXPECT_EQ(sent.params.at("locale"), JSONValue("en-US"));
  EXPECT_TRUE(sent.inject && sent.openPanel && sent.restart && sent.evict);
  EXPECT_TRUE(lines.empty());
}

TEST_F(ShipIosStagesTest, MetadataWaitsForTheDoneMarkerAndTimesOut) {
  ShipIosStages::Deps deps;
  bool writeMarker = true;
  deps.startHandoff = [&](const HandoffService::Request&, const std::optional<AppSummary>&, const fs::path& root,
                          const AgentContext&) {
    if (writeMarker) writeFile(root / ".tovrik/metadata-gen/ios/en-US/all.done", "{}");
    HandoffService::Started started;
    started.prompt.skillCommand = "/kel-app-store-description";
    return started;
  };
  ShipIosStages::Limits limits;
  limits.metadataTimeout = std::chrono::milliseconds(50);
  limits.metadataPoll = std::chrono::milliseconds(10);
  const ShipIosStages stages(app, project(), deps, AgentContext::gui(), "ios_testflight",
                             [this](const std::string& line) { lines.push_back(line); }, limits);
  stages.runMetadata("en-US", {});
  EXPECT_EQ(lines, std::vector<std::string>{
                       "  sent /kel-app-store-description to the coding-agent panel — waiting for the files…"});
  fs::remove(project() / ".tovrik/metadata-gen/ios/en-US/all.done");
  writeMarker = false;
  const AgentError timeout = stageError([&] { stages.runMetadata("en-US", {}); });
  EXPECT_EQ(timeout.code, AgentError::Code::timeout);
}

// The deploy stage over a real job manager: only a clean end lets the run go on.
TEST_F(ShipIosStagesTest, DeployCountsOnlyACleanJobAsDone) {
  auto jobs = std::make_shared<JobManager>();
  struct Case {
    const char* label;
    std::function<void(const std::string&)> finish;  // none: the job id is unknown to the manager
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"done 0", [&](const std::string& id) { jobs->append(id, JobEvent::done(0)); }, std::nullopt},
      {"done 1", [&](const std::string& id) { jobs->append(id, JobEvent::done(1)); },
       "fastlane failed: fastlane exited 1 — see the deploy console"},
      {"error", [&](const std::string& id) { jobs->append(id, JobEvent::error("upload refused")); },
       "fastlane failed: upload refused"},
      {"unknown job", nullptr, "fastlane failed: the deploy job 000000000000 ended without a result — see the deploy console"},
  };
  for (const Case& c : cases) {
    lines.clear();
    ShipIosStages::Deps deps;
    deps.jobs = jobs;
    deps.bus = std::make_shared<EventBus>();
    DeployRequest asked;
    std::vector<std::string> hooked;
    deps.startDeploy = [&](const std::string& appId, const fs::path&, const DeployRequest& request) {
      asked = request;
      if (!c.finish) return DeployService::Started{"000000000000", request.lane, appId, "ios"};
      const std::string id = jobs->create("deploy").id;
      c.finish(id);
      return DeployService::Started{id, request.lane, appId, "ios"};
    };
    deps.onDeployStarted = [&hooked](const std::string& id) { hooked.push_back(id); };
    const ShipIosStages stages = frame(deps, "ios_app_store");
    std::optional<std::string> failure;
    try {
      stages.runDeploy({});
    } catch (const AgentError& error) {
      failure = error.message;
    }
    EXPECT_EQ(failure, c.error) << c.label;
    EXPECT_EQ(asked.lane, "ios_app_store");
    EXPECT_TRUE(asked.bumpVersion);
    EXPECT_EQ(hooked.size(), 1u) << c.label;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("▸ ios_app_store started — job ", 0), 0u);
    EXPECT_EQ(lines.back() == "  fastlane finished cleanly", !c.error) << c.label;
  }
}

TEST_F(ShipIosStagesTest, QuestionnairesWithReadyAnswersSkipTheHandOff) {
  test::addIosScaffold(project());
  writeFile(project() / "ios-answers.json", R"({
    "privacy_labels": {"collects": false}, "content_rights": {"third_party": false},
    "age_rating": {"asc": {"violenceRealistic": "NONE"}, "violence_realistic": "FREQUENT"},
    "export_compliance": {"uses_encryption": false}})");
  ShipIosStages::Deps deps;
  deps.startHandoff = [](const HandoffService::Request&, const std::optional<AppSummary>&, const fs::path&,
                         const AgentContext&) -> HandoffService::Started {
    ADD_FAILURE() << "no hand-off for ready answers";
    return {};
  };
  deps.submitAgeRating = [](const fs::path&, const std::string&, const AgeRatingDeclaration&) -> AgeRatingSubmitResponse {
    ADD_FAILURE() << "disagreeing answers are never submitted";
    return {};
  };
  const ShipIosStages stages = frame(deps);
  stages.runQuestionnaires({});
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("  ⚠ age rating not submitted: the answers (violence_realistic) disagree"),
            std::string::npos)
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(),
            "  note: App Privacy labels are entered on the ASC site (/kel-asc-questionnaires-browser can drive it)");
}

}  // namespace
}  // namespace tw
