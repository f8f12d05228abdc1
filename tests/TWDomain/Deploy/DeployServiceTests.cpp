// The deploy start: its refusals in order, the job and lock it leaves, and a cancel that arrives
// before the lane has started.
#include <gtest/gtest.h>

#include "TWDomain/Deploy/DeployService.hpp"
#include "TWDomain/Deploy/VersionBumper.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeScript;
using testsupport::writeText;

struct DeployServiceFixture : ::testing::Test {
  testsupport::TempDir temp{"tw-deploy-service"};
  fs::path project = temp.path / "tide";
  fs::path bin = temp.path / "bin";
  std::shared_ptr<JobManager> jobs = std::make_shared<JobManager>();
  std::shared_ptr<LockManager> locks = std::make_shared<LockManager>(temp.path / "locks");
  std::shared_ptr<FastlaneRunner> runner;
  bool storeKey = true;
  std::unique_ptr<DeployService> service;

  void SetUp() override {
    fs::create_directories(temp.path / "locks");
    writeText(project / "pubspec.yaml", "name: tide\nversion: 1.2.3+41\n");
    writeText(project / "android/app/build.gradle", "android {\n  defaultConfig {\n    applicationId \"com.example.tide\"\n  }\n}\n");
    writeText(project / "android/fastlane/Fastfile",
              "lane :internal do\nend\nlane :production do\nend\nlane :build_aab do\nend\n");
    writeScript(bin / "bundle", "[ \"$1\" = exec ] || exit 0\necho 'versionCode: 43'\nexit 0\n");
    writeScript(bin / "flutter", "exit 0\n");
    FastlaneRunner::Settings settings;
    settings.rubyFolders = std::vector<std::string>{};
    runner = FastlaneRunner::make(jobs, locks, temp.path / "jobs", {},
                                  {{"PATH", bin.string() + ":/usr/bin:/bin"}, {"HOME", temp.path.string()}}, settings);
    DeployService::Collaborators collaborators;
    collaborators.storeKeyAvailable = [this](const std::string&, const fs::path&) { return storeKey; };
    service = std::make_unique<DeployService>(jobs, locks, runner, collaborators);
  }

  DeployRequest request(const std::string& lane) {
    DeployRequest request;
    request.platform = "android";
    request.lane = lane;
    return request;
  }
};

TEST_F(DeployServiceFixture, RefusalsComeInTheirOrderAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(DeployRequest&)> change;
    DeployStartError::Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {"wait above bound", [](DeployRequest& r) { r.waitForProcessingSeconds = 3601; },
       DeployStartError::Kind::iosBuildOverrideInvalid, "iOS build override: processing wait must be between 0 and 3600 seconds"},
      {"negative wait", [](DeployRequest& r) { r.waitForProcessingSeconds = -1; },
       DeployStartError::Kind::iosBuildOverrideInvalid, "iOS build override: processing wait must be between 0 and 3600 seconds"},
      {"custom version", [](DeployRequest& r) { r.customVersion = " 1.2 "; }, DeployStartError::Kind::customVersionFormat, ""},
      {"rollout range", [](DeployRequest& r) { r.rollout = 1.5; }, DeployStartError::Kind::rolloutOutOfRange, ""},
      {"override on android", [](DeployRequest& r) { r.iosBuildName = "1.2.3"; },
       DeployStartError::Kind::iosBuildOverrideInvalid, "iOS build override: only iOS lanes take one"},
      {"unknown lane", [](DeployRequest& r) { r.lane = "beta"; }, DeployStartError::Kind::unknownLane,
       "unknown android lane 'beta' \u2014 available: internal, production, build_aab"},
      {"production without rollout", [](DeployRequest& r) { r.lane = "production"; },
       DeployStartError::Kind::rolloutRequired, ""},
      {"selection without contract", [](DeployRequest& r) { r.selection = UploadSelection{}; },
       DeployStartError::Kind::fastfileContractMissing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeployRequest r = request("internal");
    c.change(r);
    try {
      service->start("tide", project, r);
      ADD_FAILURE() << "started";
    } catch (const DeployStartError& error) {
      EXPECT_EQ(error.kind, c.kind) << error.what();
      if (!c.message.empty()) EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  storeKey = false;
  EXPECT_THROW(service->start("tide", project, request("internal")), DeployStartError);
  EXPECT_TRUE(jobs->summaries().empty());
  EXPECT_FALSE(locks->holder("tide", "android"));
}

TEST_F(DeployServiceFixture, StartRunsTheLaneAndALockHeldRefusesASecondStart) {
  storeKey = false;  // build_aab needs no store key
  const DeployService::Started started = service->start("tide", project, request("build_aab"));
  EXPECT_EQ(started.lane, "build_aab");
  EXPECT_EQ(jobs->summary(started.jobId)->meta.at("platform"), "android");
  try {
    service->start("tide", project, request("build_aab"));
    ADD_FAILURE() << "second start";
  } catch (const DeployStartError& error) {
    EXPECT_EQ(error.kind, DeployStartError::Kind::lockHeld);
  }
  runner->waitUntilIdle();
  EXPECT_EQ(jobs->outcome(started.jobId)->exitCode, 0);
  EXPECT_FALSE(locks->holder("tide", "android"));
  EXPECT_NE(readText(temp.path / "jobs" / (started.jobId + ".json")).find("\"pkg\" : \"com.example.tide\""), std::string::npos);
}

TEST_F(DeployServiceFixture, APreflightPassesOrIsSkippedBeforeAnyStart) {
  storeKey = false;
  std::vector<bool> verdicts;
  int asked = 0;
  DeployService::Collaborators collaborators;
  collaborators.storeKeyAvailable = [](const std::string&, const fs::path&) { return false; };
  collaborators.preflightPasses = [&](const std::string& appId, const std::string& platform, const fs::path& root) {
    EXPECT_EQ(appId, "tide");
    EXPECT_EQ(platform, "android");
    EXPECT_EQ(root, project);
    return verdicts.at(static_cast<std::size_t>(asked++));
  };
  DeployService guarded(jobs, locks, runner, collaborators);
  verdicts = {false, true};
  try {
    guarded.start("tide", project, request("build_aab"));
    ADD_FAILURE() << "started with a failing preflight";
  } catch (const DeployStartError& error) {
    EXPECT_EQ(error.kind, DeployStartError::Kind::preflightFailing);
    EXPECT_EQ(std::string(error.what()), "preflight is failing — fix it or pass skipPreflight");
  }
  EXPECT_TRUE(jobs->summaries().empty());
  EXPECT_FALSE(locks->holder("tide", "android"));

  DeployRequest skipping = request("build_aab");
  skipping.skipPreflight = true;
  const DeployService::Started skipped = guarded.start("tide", project, skipping);
  EXPECT_EQ(asked, 1) << "a skip asks nothing";
  runner->waitUntilIdle();
  const DeployService::Started passed = guarded.start("tide", project, request("build_aab"));
  EXPECT_EQ(asked, 2);
  runner->waitUntilIdle();
  EXPECT_EQ(jobs->outcome(skipped.jobId)->exitCode, 0);
  EXPECT_EQ(jobs->outcome(passed.jobId)->exitCode, 0);
}

TEST_F(DeployServiceFixture, ABumpFailureReleasesTheLockAndFailsTheJob) {
  writeText(project / "pubspec.yaml", "name: tide\n");
  DeployRequest r = request("internal");
  r.bumpVersion = true;
  EXPECT_THROW(service->start("tide", project, r), VersionBumpError);
  EXPECT_FALSE(locks->holder("tide", "android"));
  ASSERT_EQ(jobs->recentOutcomes(1).size(), 1u);
  EXPECT_EQ(jobs->recentOutcomes(1).front().errorMessage->rfind("version bump: ", 0), 0u);
}

TEST_F(DeployServiceFixture, ACancelThroughTheJobBeforeTheSpawnEndsTheRunWithoutFastlane) {
  // The Bundler check is slow enough for the cancel to arrive first.
  writeText(project / "android/Gemfile", "source 'https://rubygems.org'\n");
  writeScript(bin / "bundle", "[ \"$1\" = check ] && sleep 1\n[ \"$1\" = exec ] && touch ../spawned\nexit 0\n");
  const DeployService::Started started = service->start("tide", project, request("internal"));
  EXPECT_TRUE(jobs->cancel(started.jobId));
  runner->waitUntilIdle();
  EXPECT_FALSE(fs::exists(project / "spawned"));
  EXPECT_EQ(jobs->outcome(started.jobId)->errorMessage, "cancelled before fastlane spawned");
  EXPECT_FALSE(locks->holder("tide", "android"));
}

}  // namespace
}  // namespace tw
