// Lane runs end to end with a fake `bundle` first on the lane's PATH: real child processes,
// real files, real locks and the real job engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "TWDomain/ProjectReader.hpp"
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

// The fake fastlane reads the lane's behaviour from <project>/fake-lane.sh and counts attempts.
constexpr const char* fakeBundle = R"(case "$1" in
  check) exit 0 ;;
  exec)
    n=$(cat ../attempts 2>/dev/null || echo 0); n=$((n+1)); echo $n > ../attempts
    echo "env SKIP_AAB=${TOVRIK_SKIP_BUILD_AAB:-} PKG=${SUPPLY_PACKAGE_NAME:-} LANG=$LANG SECRET=${FASTLANE_PASSWORD:-none}"
    echo "store TRACK=${TOVRIK_TRACK:-} CODE=${TOVRIK_VERSION_CODE:-} STATUS=${TOVRIK_RELEASE_STATUS:-} SKIP_CHANGELOGS=${TOVRIK_SKIP_UPLOAD_CHANGELOGS:-}"
    . ../fake-lane.sh ;;
esac
)";

struct RunnerFixture : ::testing::Test {
  testsupport::TempDir temp{"tw-lane"};
  fs::path project = temp.path / "apps/tide";
  fs::path bin = temp.path / "bin";
  std::shared_ptr<JobManager> jobs = std::make_shared<JobManager>();
  std::shared_ptr<LockManager> locks = std::make_shared<LockManager>(temp.path / "locks");
  std::mutex notifiedMutex;
  std::vector<std::string> notified;
  std::shared_ptr<FastlaneRunner> runner;

  void SetUp() override {
    fs::create_directories(temp.path / "locks");
    writeText(project / "pubspec.yaml", "name: tide\nversion: 1.2.3+41\n");
    writeText(project / "android/fastlane/Fastfile", "lane :internal do\nend\nlane :production do\nend\n");
    writeText(project / "android/Gemfile", "source 'https://rubygems.org'\ngem 'fastlane'\n");
    writeScript(bin / "bundle", fakeBundle);
    writeScript(bin / "flutter", "exit 0\n");
    runner = makeRunner(0.5, 0.05);
  }

  std::shared_ptr<FastlaneRunner> makeRunner(double cancelWait, double retrySleep, FastlaneRunner::Deps deps = {},
                                             std::optional<std::string> path = std::nullopt) {
    deps.notify = [this](const std::string& appId, const std::string& lane, const std::string& platform,
                         const std::string& status) {
      std::lock_guard lock(notifiedMutex);
      notified.push_back(appId + " " + lane + " " + platform + " " + status);
    };
    FastlaneRunner::Settings settings;
    settings.cancelWaitSeconds = cancelWait;
    settings.retrySleepSeconds = retrySleep;
    settings.drainGrace = std::chrono::milliseconds(2000);
    settings.rubyFolders = std::vector<std::string>{};
    FastlaneRunner::Environment environment{{"PATH", path.value_or(bin.string() + ":/usr/bin:/bin")},
                                            {"HOME", temp.path.string()},
                                            {"LANG", "de_DE.UTF-8"},
                                            {"FASTLANE_PASSWORD", "hunter2"},
                                            {"RUBYOPT", "-W0"}};
    return FastlaneRunner::make(jobs, locks, temp.path / "jobs", deps, environment, settings);
  }

  void lane(const std::string& body) { writeText(project / "fake-lane.sh", body); }

  LaneRun laneRun(const std::string& jobId, const std::string& laneName = "internal") {
    LaneRun run;
    run.jobId = jobId;
    run.projectRoot = project;
    run.appId = "tide";
    run.platform = "android";
    run.pkg = "com.example.tide";
    run.lane = laneName;
    return run;
  }

  std::string startJob(const std::string& laneName = "internal", const std::string& platform = "android") {
    const std::string jobId = jobs->create("deploy", {{"appId", "tide"}}).id;
    locks->acquire("tide", platform, jobId, laneName, static_cast<std::int32_t>(::getpid()));
    runner->reserve(jobId);
    return jobId;
  }

  std::vector<JobEvent> events(const std::string& jobId) {
    std::vector<JobEvent> list;
    const std::optional<JobManager::Snapshot> snapshot = jobs->snapshot(jobId, 0);
    if (snapshot)
      for (const JobEnvelope& envelope : snapshot->events) list.push_back(envelope.event);
    return list;
  }

  // Each event as one short line: "status:spawned:2", "log:meta:<text>", "done:0", "error:<m>".
  std::vector<std::string> shape(const std::string& jobId) {
    std::vector<std::string> lines;
    for (const JobEvent& event : events(jobId)) {
      if (auto* status = event.as<JobEvent::Status>())
        lines.push_back("status:" + status->phase + (status->attempt ? ":" + std::to_string(*status->attempt) : ""));
      else if (auto* log = event.as<JobEvent::Log>())
        lines.push_back("log:" + toString(log->stream) + ":" + log->line);
      else if (auto* done = event.as<JobEvent::Done>())
        lines.push_back("done:" + std::to_string(done->exitCode));
      else if (auto* error = event.as<JobEvent::Error>())
        lines.push_back("error:" + error->message);
    }
    return lines;
  }

  JSONValue record(const std::string& jobId) {
    return JSONValue::parse(readText(temp.path / "jobs" / (jobId + ".json")));
  }

  int attempts() { return std::stoi("0" + readText(project / "attempts")); }
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::size_t indexOf(const std::vector<std::string>& lines, const std::string& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return i;
  return lines.size();
}

TEST_F(RunnerFixture, SuccessfulAndroidRunParsesOutputWritesRecordNotesAndReleasesTheLock) {
  lane("echo 'track: production' >&2; echo 'versionCode: 42'; echo \"versionName: '1.2.3'\"; sleep 0.3;"
       " echo 'release_status: completed'; exit 0\n");
  const std::string jobId = startJob();
  runner->run(laneRun(jobId));

  const std::vector<std::string> lines = shape(jobId);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "status:starting");
  const std::size_t echo = indexOf(lines, "log:meta:$ bundle exec fastlane internal  (cwd=");
  const std::size_t spawned = indexOf(lines, "status:spawned:1");
  EXPECT_LT(echo, spawned);
  EXPECT_TRUE(contains(lines, "log:stderr:track: production"));
  EXPECT_TRUE(contains(lines, "log:stdout:env SKIP_AAB= PKG=com.example.tide LANG=de_DE.UTF-8 SECRET=none"));
  EXPECT_EQ(lines.back(), "done:0");
  EXPECT_EQ(jobs->outcome(jobId)->exitCode, 0);

  const JSONValue saved = record(jobId);
  EXPECT_EQ(*saved["status"], JSONValue("succeeded"));
  EXPECT_EQ(*saved["exitCode"], JSONValue(0));
  EXPECT_EQ(*saved["aabVersionCode"], JSONValue(42));
  EXPECT_EQ(*saved["aabVersionName"], JSONValue("1.2.3"));
  EXPECT_EQ(*saved["track"], JSONValue("production"));
  EXPECT_EQ(*saved["releaseStatus"], JSONValue("completed"));
  EXPECT_EQ(*saved["summary"], JSONValue("release_status: completed"));
  EXPECT_EQ(*saved["publicAvailability"], JSONValue("unknown"));
  EXPECT_TRUE(saved["releaseReadiness"]->isNull());
  EXPECT_EQ(*saved["selectionSummary"], JSONValue("full upload (no subset selected)"));

  const auto state = ProjectReader::readProjectState(project);
  const JSONValue& android = state.at("android");
  EXPECT_EQ(*(*android["notes"])["aab_version_code"], JSONValue(42));
  EXPECT_EQ(*(*android["notes"])["track"], JSONValue("production"));
  EXPECT_FALSE(locks->holder("tide", "android"));
  EXPECT_EQ(notified, std::vector<std::string>{"tide internal android succeeded"});
  const std::string log = readText(temp.path / "jobs" / (jobId + ".log"));
  EXPECT_NE(log.find("versionCode: 42\n"), std::string::npos);
  EXPECT_NE(log.find("$ bundle exec fastlane internal"), std::string::npos);
}

TEST_F(RunnerFixture, EditExpiredIsRetriedOnceAndOnlyOnce) {
  struct Case {
    const char* name;
    const char* laneBody;
    int attempts;
    std::string status;
    bool hint;
  };
  const Case cases[] = {
      {"retry succeeds", "if [ $n = 1 ]; then echo 'This edit has expired.'; exit 1; fi; exit 0\n", 2, "succeeded", false},
      {"both fail", "echo 'Google Api Error: This edit has expired'; exit 1\n", 2, "failed", true},
      {"retry fails otherwise", "if [ $n = 1 ]; then echo 'This edit has expired'; fi; exit 1\n", 2, "failed", false},
      {"expired but exit 0", "echo 'This edit has expired'; exit 0\n", 1, "succeeded", false},
      {"other failure", "echo 'something else'; exit 1\n", 1, "failed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(project / "attempts");
    lane(c.laneBody);
    const std::string jobId = startJob();
    runner->run(laneRun(jobId));
    const std::vector<std::string> lines = shape(jobId);
    EXPECT_EQ(attempts(), c.attempts);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "status:retrying"), c.attempts - 1);
    if (c.attempts == 2) {
      EXPECT_LT(indexOf(lines, "status:retrying"), indexOf(lines, "log:meta:$ bundle exec fastlane internal  (retry 2/2)"));
      EXPECT_LT(indexOf(lines, "log:meta:$ bundle exec fastlane internal  (retry 2/2)"), indexOf(lines, "status:spawned:2"));
    }
    EXPECT_EQ(*record(jobId)["status"], JSONValue(c.status));
    EXPECT_EQ(indexOf(lines, "log:meta:hint: Google Play edit expired. Retry failed too.") < lines.size(), c.hint);
    EXPECT_FALSE(locks->holder("tide", "android"));
  }
}

TEST_F(RunnerFixture, CancelKillsTheGroupOfALaneThatIgnoresTerm) {
  lane("trap '' TERM; echo started; (trap '' TERM; sleep 30) & while true; do sleep 0.1; done\n");
  const std::string jobId = startJob();
  std::thread thread([&] { runner->run(laneRun(jobId)); });
  // Wait on one snapshot: two reads could disagree and end the wait before the lane starts.
  while (!contains(shape(jobId), "log:stdout:started"))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(runner->cancel(jobId));
  thread.join();

  const std::vector<std::string> lines = shape(jobId);
  EXPECT_EQ(lines.back(), "error:cancelled");
  EXPECT_FALSE(contains(lines, "done:-1"));
  const JSONValue saved = record(jobId);
  EXPECT_EQ(*saved["status"], JSONValue("cancelled"));
  EXPECT_EQ(*saved["exitCode"], JSONValue(-9));
  EXPECT_FALSE(locks->holder("tide", "android"));
  EXPECT_TRUE(notified.empty());
}

TEST_F(RunnerFixture, CancelDuringTheRetryPauseNeverStartsFastlaneAgain) {
  runner = makeRunner(0.5, 30);
  lane("echo 'This edit has expired'; exit 1\n");
  const std::string jobId = startJob();
  std::thread thread([&] { runner->run(laneRun(jobId)); });
  while (!contains(shape(jobId), "status:retrying")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(runner->cancel(jobId));
  thread.join();

  EXPECT_EQ(attempts(), 1);
  EXPECT_EQ(shape(jobId).back(), "error:cancelled before fastlane spawned");
  EXPECT_EQ(*record(jobId)["status"], JSONValue("cancelled"));
}

TEST_F(RunnerFixture, CancelBeforeTheLaneStartsIsHonoured) {
  lane("exit 0\n");
  const std::string jobId = startJob();
  EXPECT_TRUE(runner->cancel(jobId));
  runner->run(laneRun(jobId));
  EXPECT_EQ(attempts(), 0);
  EXPECT_EQ(shape(jobId).back(), "error:cancelled before fastlane spawned");
  EXPECT_TRUE(record(jobId)["exitCode"]->isNull());
}

TEST_F(RunnerFixture, RefusalsBeforeTheSpawnFailTheJobAndReleaseTheLock) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string lastEvent;
  };
  const Case cases[] = {
      {"missing Fastfile", [&] { fs::remove(project / "android/fastlane/Fastfile"); }, "done:-1"},
      {"no bundle",
       [&] {
         fs::remove(bin / "bundle");
         fs::remove(project / "android/Gemfile");
       },
       "error:could not spawn bundle/fastlane: bundle not found on PATH"},
      {"no bundle for the Gemfile", [&] { fs::remove(bin / "bundle"); }, "error:`bundle` not found on PATH."},
      {"no flutter", [&] { fs::remove(bin / "flutter"); }, "error:lane `internal` builds with Flutter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Only the fake tools: Debian's own bundle must not stand in for a missing one.
    runner = makeRunner(0.5, 0.05, {}, bin.string());
    lane("exit 0\n");
    c.arrange();
    const std::string jobId = startJob();
    runner->run(laneRun(jobId));
    const std::vector<std::string> lines = shape(jobId);
    EXPECT_EQ(lines.back().rfind(c.lastEvent, 0), 0u) << lines.back();
    EXPECT_EQ(*record(jobId)["status"], JSONValue("failed"));
    EXPECT_FALSE(locks->holder("tide", "android"));
  }
}

TEST_F(RunnerFixture, BundleInstallKeepsOnlyTheTailAndACancelStopsIt) {
  writeScript(bin / "bundle", R"(case "$1" in
  check) echo "Could not find gem 'rake'"; exit 1 ;;
  install) i=0; while [ $i -lt 25 ]; do i=$((i+1)); echo "line $i"; done; exit 5 ;;
esac
)");
  BundlePreflightResult result = runner->bundlePreflight("job1", project / "android",
                                                         {{"PATH", bin.string() + ":/usr/bin:/bin"}});
  EXPECT_FALSE(result.healthy);
  EXPECT_TRUE(result.ranInstall);
  ASSERT_EQ(result.lines.size(), 22u);
  EXPECT_EQ(result.lines[1], "TW: bundle install FAILED (exit 5):");
  EXPECT_EQ(result.lines[2], "  line 6");
  EXPECT_EQ(result.lines.back(), "  line 25");

  writeScript(bin / "bundle", R"(case "$1" in
  check) exit 1 ;;
  install) trap '' TERM; touch ../installing; while true; do sleep 0.1; done ;;
esac
)");
  lane("exit 0\n");
  const std::string jobId = startJob();
  std::thread thread([&] { runner->run(laneRun(jobId)); });
  while (!fs::exists(project / "installing")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(runner->cancel(jobId));
  thread.join();
  EXPECT_EQ(shape(jobId).back(), "error:cancelled before fastlane spawned");
  EXPECT_EQ(attempts(), 0);
}

TEST_F(RunnerFixture, StorePreflightsPickTheTrackTheVersionCodeAndTheDraftStatus) {
  PlayState state;
  state.tracks = {TrackInfo{"beta", {ReleaseInfo{{40, 42}, "completed", std::nullopt, {}}}},
                  TrackInfo{"production", {ReleaseInfo{{39}, "draft", std::nullopt, {}}}}};
  bool playFails = false;
  FastlaneRunner::Deps deps;
  deps.playSync = [&](const std::string& package) {
    if (playFails) throw std::runtime_error("Play unreachable");
    EXPECT_EQ(package, "com.example.tide");
    return state;
  };
  writeText(project / "android/fastlane/Fastfile", "lane :metadata_only do\nend\nlane :production do\nend\n");
  lane("exit 0\n");
  runner = makeRunner(0.5, 0.05, deps);

  auto runLane = [&](const std::string& laneName) {
    const std::string jobId = startJob(laneName);
    LaneRun run = laneRun(jobId, laneName);
    run.rollout = 0.5;
    runner->run(run);
    return jobId;
  };
  std::string jobId = runLane("metadata_only");
  EXPECT_TRUE(contains(shape(jobId), "log:stdout:store TRACK=production CODE=39 STATUS= SKIP_CHANGELOGS="));
  EXPECT_EQ(*record(jobId)["status"], JSONValue("succeeded"));

  state.tracks.pop_back();
  jobId = runLane("metadata_only");
  EXPECT_TRUE(contains(shape(jobId), "log:stdout:store TRACK=beta CODE=42 STATUS= SKIP_CHANGELOGS="));

  jobId = runLane("production");
  EXPECT_TRUE(contains(shape(jobId), "log:stdout:store TRACK= CODE= STATUS=draft SKIP_CHANGELOGS="));
  EXPECT_EQ(*record(jobId)["releaseStatus"], JSONValue("draft"));
  EXPECT_EQ(*record(jobId)["track"], JSONValue("production"));

  playFails = true;
  jobId = runLane("metadata_only");
  EXPECT_TRUE(contains(shape(jobId), "log:stdout:store TRACK= CODE= STATUS= SKIP_CHANGELOGS=1"));

  playFails = false;
  state.tracks.clear();
  fs::remove(project / "attempts");
  jobId = runLane("metadata_only");
  EXPECT_EQ(shape(jobId).back().rfind("error:metadata_only can't run for com.example.tide", 0), 0u);
  EXPECT_EQ(attempts(), 0);
  EXPECT_TRUE(record(jobId)["exitCode"]->isNull());
}

TEST_F(RunnerFixture, PinnedSubmissionsAndBuildOverridesAreCheckedBeforeFastlane) {
  writeText(project / "ios/fastlane/Fastfile", "lane :ios_promote_to_production do\nend\n");
  lane("exit 0\n");
  const std::string jobId = startJob("ios_promote_to_production", "ios");
  LaneRun run = laneRun(jobId, "ios_promote_to_production");
  run.platform = "ios";
  run.submitVersion = "2.1.0";
  run.submitBuildNumber = "57";
  runner->run(run);
  EXPECT_EQ(shape(jobId).back(), "error:Cannot pin submission: iOS bundle ID is unavailable.");

  const std::string second = startJob("ios_promote_to_production", "ios");
  run = laneRun(second, "ios_promote_to_production");
  run.platform = "ios";
  run.iosBuildName = "1.4.0";
  runner->run(run);
  EXPECT_EQ(shape(second).back().rfind("error:iOS build override requested but ios/fastlane/Fastfile has no", 0), 0u);
  EXPECT_EQ(attempts(), 0);
}

TEST_F(RunnerFixture, AndroidGradleChecksRunBeforeFastlaneAndLeaveExplicitMinificationAlone) {
  lane("exit 0\n");
  struct Case {
    const char* label;
    const char* release;
    const char* expected;
  };
  const Case cases[] = {
      {"explicit minify", "minifyEnabled true",
       "log:meta:TW: R8 minification is explicitly enabled for the android release build \u2014 left as-is."},
      {"no minify setting", "signingConfig signingConfigs.debug", "log:meta:TW auto-patched android gradle: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeText(project / "android/app/build.gradle",
              std::string("android {\n    buildTypes {\n        release {\n            ") + c.release +
                  "\n        }\n    }\n}\n");
    const std::string jobId = startJob();
    runner->run(laneRun(jobId));
    const std::vector<std::string> lines = shape(jobId);
    const std::size_t gradle = indexOf(lines, c.expected);
    EXPECT_LT(gradle, indexOf(lines, "status:spawned:1")) << testing::PrintToString(lines);
    EXPECT_EQ(lines.back(), "done:0");
  }
  // Without google-services.json no Firebase plugin is added to the build.
  EXPECT_EQ(readText(project / "android/app/build.gradle").find("google-services"), std::string::npos);
}

TEST_F(RunnerFixture, ASuccessfulAppStoreRunChecksScreenshotsUploadsDsymsThenWaitsForProcessing) {
  writeText(project / "ios/fastlane/Fastfile", "lane :ios_app_store do\nend\n");
  writeText(project / "ios/Runner.xcodeproj/project.pbxproj",
            "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.example.tide;\n};\n");
  FastlaneRunner::Deps deps;
  deps.screenshotOrderAfterDeploy = [](const std::string& bundleId) {
    return std::vector<std::string>{"order fine for " + bundleId};
  };
  deps.dsymInlineUpload = [](const std::string&, const fs::path&,
                             const std::function<void(const std::string&, const std::string&)>& line) {
    line("dsym relayed", "stderr");
  };
  deps.ascSync = [](const std::string&) -> IosStoreState { throw std::runtime_error("no key"); };
  runner = makeRunner(0.5, 0.05, deps);
  lane("echo uploaded; exit 0\n");
  const std::string jobId = startJob("ios_app_store", "ios");
  LaneRun run = laneRun(jobId, "ios_app_store");
  run.platform = "ios";
  run.waitForProcessingSeconds = 1;
  runner->run(run);

  const std::vector<std::string> lines = shape(jobId);
  const std::size_t order = indexOf(lines, "log:meta:order fine for com.example.tide");
  const std::size_t dsym = indexOf(lines, "log:stderr:dsym relayed");
  const std::size_t processing = indexOf(lines, "status:processing");
  EXPECT_LT(indexOf(lines, "log:meta:screenshots: checking the order on App Store Connect"), order);
  EXPECT_LT(order, dsym);
  EXPECT_LT(dsym, processing);
  EXPECT_LT(processing, indexOf(lines, "log:meta:Processing verification unavailable: no key"));
  EXPECT_EQ(lines.back(), "done:0");
  EXPECT_EQ(*record(jobId)["status"], JSONValue("succeeded"));
  EXPECT_FALSE(locks->holder("tide", "ios"));
}

TEST_F(RunnerFixture, UnsafeJobIdsNeverNameAFile) {
  lane("exit 0\n");
  LaneRun run = laneRun("../../escape");
  runner->run(run);
  EXPECT_FALSE(fs::exists(temp.path.parent_path() / "escape.log"));
  EXPECT_FALSE(fs::exists(temp.path.parent_path() / "escape.json"));
  EXPECT_THROW(runner->logURL("a/b"), std::invalid_argument);
  EXPECT_EQ(runner->logURL("abc123").filename(), "abc123.log");
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Debian's own Ruby and Bundler, when the set-up script installed them: an empty bundle checks
// healthy without any install and without the network.
TEST(RealBundler, AnEmptyGemfileChecksHealthy) {
  if (!std::filesystem::exists("/usr/bin/bundle")) GTEST_SKIP() << "ruby-bundler is not installed";
  testsupport::TempDir temp{"tw-real-bundler"};
  testsupport::writeText(temp.path / "android/Gemfile", "source 'https://rubygems.org'\n");
  auto runner = FastlaneRunner::make(std::make_shared<JobManager>(), std::make_shared<LockManager>(temp.path / "locks"),
                                     temp.path / "jobs", {}, {}, {});
  const BundlePreflightResult result = runner->bundlePreflight(
      "job1", temp.path / "android", {{"PATH", "/usr/bin:/bin"}, {"HOME", temp.path.string()}});
  EXPECT_TRUE(result.healthy) << (result.error ? *result.error : "");
  EXPECT_FALSE(result.ranInstall);
}

}  // namespace
}  // namespace tw
