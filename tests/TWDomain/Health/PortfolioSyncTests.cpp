#include "TWDomain/Health/PortfolioSync.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "TWCore/TWError.hpp"
#include "TWIntegrations/GooglePlay/PlayErrors.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::TempDir;
using testsupport::writeText;

Instant instantOf(std::string_view text) { return *ISODate::parse(text); }

// Collaborators that record every call in order, as "kind:argument" lines.
struct SyncHarness {
  TempDir dir{"tw-sweep"};
  std::vector<PortfolioSync::SweepApp> apps;
  bool play = true;
  bool asc = true;
  std::map<std::string, std::string> bundleIds;
  std::map<std::string, std::function<void()>> failures;  // keyed "play:<pkg>" / "asc:<bundle>"
  std::vector<std::string> calls;
  Instant clock = instantOf("2026-03-01T10:00:00Z");

  PortfolioSync::Deps deps() {
    PortfolioSync::Deps deps;
    deps.runtimeDir = dir.path / "runtime";
    deps.scanApps = [this] { return apps; };
    deps.playSync = [this](const std::string& pkg, bool force) { call("play:" + pkg, force); };
    deps.ascSync = [this](const std::string& bundle, bool force) { call("asc:" + bundle, force); };
    deps.readIosBundleId = [this](const fs::path& project) -> std::optional<std::string> {
      auto found = bundleIds.find(project.filename().string());
      if (found == bundleIds.end()) return std::nullopt;
      return found->second;
    };
    deps.invalidateScanner = [this] { calls.push_back("invalidate"); };
    deps.sleep = [this](double seconds) { calls.push_back("sleep:" + std::to_string(seconds).substr(0, 3)); };
    deps.now = [this] { return clock; };
    deps.playConfigured = [this] { return play; };
    deps.ascConfigured = [this] { return asc; };
    return deps;
  }

  void call(const std::string& key, bool force) {
    calls.push_back(key + (force ? "!" : ""));
    auto failure = failures.find(key);
    if (failure != failures.end()) failure->second();
  }

  void addApp(const std::string& id, std::optional<std::string> pkg, std::optional<std::string> bundle) {
    apps.push_back({id, std::move(pkg), dir.path / id});
    if (bundle) bundleIds[id] = *bundle;
  }

  fs::path stateFile() const { return dir.path / "runtime" / "sweep-state.json"; }
};

const std::function<bool()> neverCancel = [] { return false; };

TEST(PortfolioSyncTest, SweepsEachAppPlayThenAppStoreWithPausesAndRecordsFailures) {
  SyncHarness harness;
  harness.addApp("alpha", "com.alpha", "com.alpha.ios");
  harness.addApp("beta", "", "com.beta.ios");              // no Play step
  harness.addApp("gamma", "com.gamma", std::nullopt);      // no App Store step
  harness.failures["play:com.gamma"] = [] { throw TWError::ioFailed("Package not found: com.gamma"); };
  harness.failures["asc:com.beta.ios"] = [] { throw TWError::ioFailed("Package not found"); };
  harness.failures["play:com.alpha"] = [] { throw TWError::ioFailed("quota exceeded"); };
  PortfolioSync sync(harness.deps());
  testsupport::LogCapture log;

  const SweepResult result = sync.sweep(true, neverCancel, 0.5);

  EXPECT_EQ(harness.calls, (std::vector<std::string>{"play:com.alpha!", "sleep:0.5", "asc:com.alpha.ios!",
                                                     "sleep:0.5", "sleep:0.5", "asc:com.beta.ios!", "sleep:0.5",
                                                     "play:com.gamma!", "sleep:0.5", "invalidate"}));
  // A Play package that is not on Google Play is logged only; the same text from App Store
  // Connect is recorded.
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_EQ(result.errors[0], (SweepAppError{"alpha", "android", "TWError: quota exceeded"}));
  EXPECT_EQ(result.errors[1], (SweepAppError{"beta", "ios", "TWError: Package not found"}));
  EXPECT_FALSE(result.skipped);
  EXPECT_EQ(result.completed, 3);
  EXPECT_NE(log.text().find("portfolio_sync: play sync failed for gamma"), std::string::npos);

  const SweepProgress progress = sync.progressSnapshot();
  EXPECT_FALSE(progress.running);
  EXPECT_EQ(progress.completed, 3);
  EXPECT_EQ(progress.total, 3);
  EXPECT_FALSE(progress.currentAppId);
  EXPECT_EQ(progress.lastForce, true);
  EXPECT_EQ(progress.startedAtIso, "2026-03-01T10:00:00.000000+00:00");
  EXPECT_TRUE(progress.lastFinishedAtIso);

  const JSONValue state = JSONValue::parse(readText(harness.stateFile()));
  EXPECT_EQ(*state["last_sweep_at_iso"], JSONValue("2026-03-01T10:00:00.000000+00:00"));
  EXPECT_EQ(*state["last_force"], JSONValue(true));
  EXPECT_EQ(*state["last_completed"], JSONValue(3));
  EXPECT_EQ(*state["last_errors"], JSONValue(2));
  EXPECT_TRUE(state["last_duration_s"]->doubleValue());
  EXPECT_FALSE(PortfolioSync::shouldRunSweep(harness.dir.path / "runtime", harness.clock, 23.0));
}

TEST(PortfolioSyncTest, SkippedSweepsEndWithTheirReasonAndWriteNoState) {
  {
    SyncHarness harness;
    PortfolioSync sync(harness.deps());
    const SweepResult result = sync.sweep(false, neverCancel, 0.5);
    EXPECT_EQ(result, (SweepResult{true, "no_apps", 0, {}}));
    EXPECT_EQ(harness.calls, std::vector<std::string>{"invalidate"});
    EXPECT_TRUE(sync.progressSnapshot().lastFinishedAtIso);
    EXPECT_FALSE(fs::exists(harness.stateFile()));
  }
  {
    SyncHarness harness;
    harness.play = harness.asc = false;
    for (const char* id : {"a", "b", "c"}) harness.addApp(id, std::string("pkg.") + id, std::string("ios.") + id);
    PortfolioSync sync(harness.deps());
    const SweepResult result = sync.sweep(false, neverCancel, 0.5);
    EXPECT_EQ(result, (SweepResult{true, "no_store_keys", 3, {}}));
    // Every pause is still taken: (2N - 1) of them.
    EXPECT_EQ(std::count(harness.calls.begin(), harness.calls.end(), "sleep:0.5"), 5);
    EXPECT_EQ(sync.progressSnapshot().completed, 3);
    EXPECT_FALSE(fs::exists(harness.stateFile()));
  }
}

TEST(PortfolioSyncTest, CancellationStopsBeforeTheNextAppAndKeepsTheErrorsSoFar) {
  SyncHarness harness;
  harness.asc = false;
  for (const char* id : {"a", "b", "c"}) harness.addApp(id, std::string("pkg.") + id, std::nullopt);
  harness.failures["play:pkg.a"] = [] { throw TWError::ioFailed("boom"); };
  PortfolioSync sync(harness.deps());
  int asked = 0;
  testsupport::LogCapture log;

  const SweepResult result = sync.sweep(false, [&] { return ++asked == 3; }, 0);

  EXPECT_EQ(result.reason, "cancelled");
  EXPECT_EQ(result.completed, 2);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].appId, "a");
  EXPECT_NE(log.text().find("portfolio_sync: cancelled after 2/3"), std::string::npos);
  EXPECT_FALSE(fs::exists(harness.stateFile()));

  // A store sync that ends with the cancellation error ends the sweep the same way.
  SyncHarness second;
  second.asc = false;
  second.addApp("a", "pkg.a", std::nullopt);
  second.addApp("b", "pkg.b", std::nullopt);
  second.failures["play:pkg.b"] = [] { throw SweepCancelled(); };
  PortfolioSync secondSync(second.deps());
  const SweepResult cancelled = secondSync.sweep(false, neverCancel, 0);
  EXPECT_EQ(cancelled, (SweepResult{true, "cancelled", 1, {}}));
  EXPECT_FALSE(secondSync.isRunning());
}

TEST(PortfolioSyncTest, ASecondSweepWhileOneRunsIsRefusedAndLeavesTheProgress) {
  SyncHarness harness;
  harness.addApp("a", "pkg.a", std::nullopt);
  PortfolioSync* syncPointer = nullptr;
  std::optional<SweepResult> inner;
  std::optional<SweepProgress> before;
  PortfolioSync::Deps deps = harness.deps();
  deps.playSync = [&](const std::string&, bool) {
    before = syncPointer->progressSnapshot();
    inner = syncPointer->sweep(true, neverCancel, 0);
    EXPECT_EQ(syncPointer->progressSnapshot(), *before);
  };
  PortfolioSync sync(deps);
  syncPointer = &sync;

  sync.sweep(false, neverCancel, 0);

  EXPECT_EQ(inner, (SweepResult{true, "already_running", 0, {}}));
  EXPECT_TRUE(before->running);
  EXPECT_EQ(before->currentAppId, "a");
  EXPECT_EQ(before->currentPlatform, "android");
}

TEST(PortfolioSyncTest, StateWriteFailureIsLoggedAndTheSweepStillCompletes) {
  SyncHarness harness;
  harness.addApp("a", "pkg.a", std::nullopt);
  writeText(harness.dir.path / "runtime", "a file where the folder should be");
  PortfolioSync sync(harness.deps());
  testsupport::LogCapture log;
  EXPECT_FALSE(sync.sweep(false, neverCancel, 0).skipped);
  EXPECT_NE(log.text().find("portfolio_sync: failed to persist sweep-state"), std::string::npos);
}

TEST(PortfolioSyncTest, DurationIsRoundedHalfAwayFromZero) {
  SyncHarness harness;
  PortfolioSync sync(harness.deps());
  sync.persistSweepState("2026-03-01T10:00:00.000000+00:00", false, 1, 0, 0.125);
  EXPECT_EQ(JSONValue::parse(readText(harness.stateFile()))["last_duration_s"]->doubleValue(), 0.13);
}

TEST(PortfolioSyncTest, ShouldRunSweepReadsOnlyAValidLastSweepTime) {
  const Instant now = instantOf("2026-03-02T10:00:00Z");
  struct Case {
    std::optional<std::string> file;
    bool due;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true},
      {"{}", true},
      {R"({"last_sweep_at_iso": ""})", true},
      {R"({"last_sweep_at_iso": 12})", true},
      {R"({"last_sweep_at_iso": "yesterday"})", true},
      {"[1]", true},
      {"{not json", true},
      {R"({"last_sweep_at_iso": "2026-03-01T11:01:00Z"})", false},          // 22 h 59 min
      {R"({"last_sweep_at_iso": "2026-03-01T11:00:00.000000+00:00"})", true},  // exactly 23 h
      {R"({"last_sweep_at_iso": "2026-03-03T10:00:00Z"})", false},          // in the future
  };
  for (const auto& testCase : cases) {
    TempDir dir;
    if (testCase.file) writeText(dir.path / "sweep-state.json", *testCase.file);
    EXPECT_EQ(PortfolioSync::shouldRunSweep(dir.path, now, 23.0), testCase.due) << testCase.file.value_or("(none)");
  }
  TempDir dir;
  writeText(dir.path / "sweep-state.json", "[]");
  testsupport::LogCapture log;
  PortfolioSync::shouldRunSweep(dir.path, now, 23.0);
  EXPECT_NE(log.text().find("portfolio_sync: sweep-state corrupt"), std::string::npos);
}

TEST(PortfolioSyncTest, ErrorMessagesNameTheTypeAndAreCutAt500Characters) {
  EXPECT_EQ(PortfolioSync::errorMessage(PlayPackageNotRegistered("com.x")).rfind("PlayPackageNotRegistered: ", 0), 0u);
  const std::string message = PortfolioSync::errorMessage(TWError::ioFailed(std::string(600, 'e')));
  EXPECT_EQ(message.size(), 500u);
  EXPECT_TRUE(PortfolioSync::isPlayPackageMissing(PlayPackageNotRegistered("com.x")));
  EXPECT_TRUE(PortfolioSync::isPlayPackageMissing(TWError::ioFailed("Google Play has no record of package x")));
  EXPECT_FALSE(PortfolioSync::isPlayPackageMissing(TWError::ioFailed("package not found")));

  EXPECT_EQ(SweepAppError::fromCodedJSON(SweepAppError{"a", "ios", "m"}.codedJSON()), (SweepAppError{"a", "ios", "m"}));
  EXPECT_THROW(SweepAppError::fromCodedJSON(JSONValue::object({{"app_id", "a"}, {"platform", "ios"}})),
               JSONDecodeError);
}

}  // namespace
}  // namespace tw
