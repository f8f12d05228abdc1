#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include "TWDomain/Analytics/CrashAggregator.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::TempFolder;

const Instant crashSweepTime = *ISODate::parse("2025-03-01T06:00:00Z");

struct CrashProvisioningFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

CrashItem sweepRow(const std::string& platform, const std::string& issue, std::int64_t events) {
  CrashItem item;
  item.platform = platform;
  item.issueId = issue;
  item.title = issue;
  item.version = "2.0.0";
  item.eventCount = events;
  item.userCount = 1;
  return item;
}

CrashProvisionResult provisionedPlatforms(bool android, bool ios) {
  CrashProvisionResult result;
  result.status = CrashProvisionResult::Status::ok;
  result.firebaseProjectId = "proj-123";
  result.androidBundleId = "com.example.a";
  result.iosBundleId = "com.example.i";
  result.hasAndroidDataset = android;
  result.hasIosDataset = ios;
  return result;
}

struct CrashSweepFixture : ::testing::Test {
  TempFolder folder;
  std::vector<std::pair<std::string, std::string>> events;
  std::mutex eventsMutex;
  std::optional<std::string> keyPath = std::string("/keys/sa.json");
  std::vector<CrashAggregator::ScannedApp> apps{
      {"alpha", "/p/alpha"}, {"bravo", "/p/bravo"}, {"charlie", "/p/charlie"}, {"delta", "/p/delta"}};
  std::function<std::vector<CrashAggregator::ScannedApp>()> scan = [this] { return apps; };
  std::vector<CrashAggregator::FetchArgs> queries;
  std::mutex queriesMutex;

  CrashAggregator::Deps deps() {
    CrashAggregator::Deps deps;
    deps.scanApps = [this] { return scan(); };
    deps.serviceAccountPath = [this] { return keyPath; };
    deps.saEmailFromJson = [](const std::string& path) {
      if (path == "/keys/broken.json") throw std::runtime_error("not JSON");
      return std::string("sa@proj.iam.gserviceaccount.com");
    };
    deps.loadCrashlyticsSA = [](const std::string&) { return std::string("token-1"); };
    deps.ensureProvisioned = [](const std::string& appId, const std::filesystem::path&, const std::filesystem::path&,
                                const std::string& email, const std::string& token) {
      EXPECT_EQ(email, "sa@proj.iam.gserviceaccount.com");
      EXPECT_EQ(token, "token-1");
      if (appId == "alpha") return provisionedPlatforms(true, true);
      if (appId == "bravo") throw CrashProvisioningFailure("BigQuery said no");
      if (appId == "charlie") {
        CrashProvisionResult waiting;
        waiting.status = CrashProvisionResult::Status::awaitingFirstEvent;
        waiting.detail = "No crash yet";
        return waiting;
      }
      return provisionedPlatforms(false, false);
    };
    deps.fetchTopCrashes = [this](const CrashAggregator::FetchArgs& args) {
      {
        std::lock_guard lock(queriesMutex);
        queries.push_back(args);
      }
      if (args.platform == "ANDROID") throw std::runtime_error("HTTP 500");
      return std::vector<CrashItem>{sweepRow("IOS", "i-1", 3), sweepRow("IOS", "i-2", 9)};
    };
    deps.parsePubspecVersion = [](const std::filesystem::path&) { return std::optional<std::string>("2.0.0"); };
    deps.publishEvent = [this](const std::string& type, const std::string& ts) {
      std::lock_guard lock(eventsMutex);
      events.emplace_back(type, ts);
    };
    deps.now = [] { return crashSweepTime; };
    return deps;
  }
};

TEST_F(CrashSweepFixture, SweepRanksPortfolioAndKeepsPerAppErrorsInAppOrder) {
  CrashAggregator aggregator(deps());
  const CrashAggregatorResult result = aggregator.sweep(folder.root());
  EXPECT_EQ(result, (CrashAggregatorResult{2, 1, 3}));

  auto saved = CrashAggregatorState::read(folder.root());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, AggregatorStatus::fresh);
  EXPECT_EQ(saved->fetchedAt, crashSweepTime);
  EXPECT_EQ(saved->totalUrgentAll, 2);
  ASSERT_EQ(saved->topCrashes.size(), 2u);
  EXPECT_EQ(saved->topCrashes[0].crash.issueId, "i-2");
  EXPECT_TRUE(saved->topCrashes[0].isCurrentVersion);
  EXPECT_EQ(saved->topCrashes[0].urgencyScore, (100 + 9) * 10);

  ASSERT_EQ(saved->appErrors.size(), 3u);
  EXPECT_EQ(saved->appErrors[0].appId, "alpha");
  EXPECT_EQ(saved->appErrors[0].detail, "ANDROID query: runtime_error: HTTP 500");
  EXPECT_EQ(saved->appErrors[1].detail, "CrashProvisioningFailure: BigQuery said no");
  EXPECT_EQ(saved->appErrors[2].status, AppCrashError::Status::awaitingFirstEvent);
  EXPECT_EQ(saved->appErrors[2].detail, "No crash yet");

  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "crash-aggregator:snapshot-updated");
  EXPECT_EQ(events[0].second, "2025-03-01T06:00:00.000000+00:00");
  for (const auto& query : queries) {
    EXPECT_EQ(query.days, 7);
    EXPECT_EQ(query.currentVersion, "2.0.0");
    EXPECT_EQ(query.projectId, "proj-123");
  }
}

TEST_F(CrashSweepFixture, WithoutServiceAccountAnEmptyFreshSnapshotReplacesTheOldOne) {
  CrashAggregator aggregator(deps());
  aggregator.sweep(folder.root());
  keyPath.reset();
  testsupport::LogCapture log;
  EXPECT_EQ(aggregator.startSweep(folder.root()).get(), CrashAggregatorResult{});
  // Crash reports are optional: not set up is information, never an error on every boot.
  const std::string text = log.text();
  EXPECT_NE(text.find("[info] crash_aggregator: no google.service_account_json configured"), std::string::npos) << text;
  EXPECT_EQ(text.find("[error]"), std::string::npos) << text;
  auto saved = CrashAggregatorState::read(folder.root());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->totalUrgent, 0);
  EXPECT_EQ(saved->totalUrgentAll, std::nullopt);
  EXPECT_TRUE(saved->topCrashes.empty());
  EXPECT_TRUE(saved->appErrors.empty());
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(CrashSweepFixture, UnreadableKeyFailsAndLeavesTheSavedSnapshot) {
  CrashAggregator aggregator(deps());
  aggregator.sweep(folder.root());
  const auto before = CrashAggregatorState::read(folder.root());
  keyPath = "/keys/broken.json";
  try {
    aggregator.sweep(folder.root());
    FAIL() << "sweep succeeded";
  } catch (const CrashAggregatorError& error) {
    EXPECT_STREQ(error.what(), "crash aggregator: service account unavailable — not JSON");
  }
  EXPECT_EQ(aggregator.startSweep(folder.root()).get(), std::nullopt);
  EXPECT_EQ(CrashAggregatorState::read(folder.root()), before);
  EXPECT_EQ(events.size(), 1u);
  keyPath = "/keys/sa.json";
  EXPECT_EQ(aggregator.sweep(folder.root()).totalUrgent, 2);
}

TEST_F(CrashSweepFixture, CallersArrivingDuringASweepShareOneFollowingSweep) {
  std::latch firstStarted(1);
  std::promise<void> releaseFirst;
  std::shared_future<void> released = releaseFirst.get_future().share();
  std::atomic<int> scans{0};
  scan = [&] {
    if (scans++ == 0) {
      firstStarted.count_down();
      released.wait();
    }
    return apps;
  };
  CrashAggregator aggregator(deps());
  auto first = std::async(std::launch::async, [&] { return aggregator.sweep(folder.root()); });
  firstStarted.wait();
  auto second = std::async(std::launch::async, [&] { return aggregator.sweep(folder.root()); });
  while (!aggregator.hasWaitingSweep()) std::this_thread::yield();
  auto third = std::async(std::launch::async, [&] { return aggregator.sweep(folder.root()); });
  auto fourth = std::async(std::launch::async, [&] { return aggregator.sweep(folder.root()); });
  releaseFirst.set_value();
  first.get();
  second.get();
  third.get();
  fourth.get();
  // The third and fourth callers joined the second's waiting sweep instead of queueing more.
  EXPECT_LE(scans.load(), 3);
  EXPECT_GE(scans.load(), 2);
}

TEST(CrashSnapshotLoading, MissingAndStaleness) {
  TempFolder folder;
  const PortfolioCrashSnapshot missing = CrashAggregator::loadSnapshot(folder.root(), crashSweepTime);
  EXPECT_EQ(missing.status, AggregatorStatus::missing);
  EXPECT_EQ(missing.fetchedAt, std::nullopt);
  EXPECT_TRUE(missing.topCrashes.empty());

  PortfolioCrashSnapshot saved;
  saved.status = AggregatorStatus::fresh;
  saved.fetchedAt = crashSweepTime;
  CrashAggregatorState::save(folder.root(), saved);
  EXPECT_EQ(CrashAggregator::loadSnapshot(folder.root(), crashSweepTime + std::chrono::seconds(90000)).status,
            AggregatorStatus::fresh);
  EXPECT_EQ(CrashAggregator::loadSnapshot(folder.root(), crashSweepTime + std::chrono::seconds(90001)).status,
            AggregatorStatus::stale);
}

}  // namespace
}  // namespace tw
