#include "TWDomain/Health/SweepNotifications.hpp"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::TempDir;
using testsupport::writeText;

struct Posted {
  std::string title;
  std::string body;
  std::map<std::string, std::string> userInfo;
};

// A data root with the two aggregators' snapshots, and a notifier that records what it posts.
struct NotifyHarness {
  TempDir dir{"tw-notify"};
  bool enabled = true;
  std::vector<Posted> posted;

  Notifier notifier() {
    return Notifier{[this] { return std::make_pair(enabled, true); },
                    [this](const std::string& title, const std::string& body,
                           const std::map<std::string, std::string>& userInfo) {
                      posted.push_back({title, body, userInfo});
                    }};
  }

  void crashes(std::vector<std::string> issueIds, std::vector<AppCrashError> errors = {}) {
    PortfolioCrashSnapshot snapshot;
    snapshot.fetchedAt = std::chrono::system_clock::now();
    snapshot.status = AggregatorStatus::fresh;
    for (auto& id : issueIds) {
      AggregatedCrashItem item;
      item.appId = "app";
      item.appName = "App";
      item.crash.issueId = id;
      item.crash.title = "crash " + id;
      item.crash.platform = "ANDROID";
      snapshot.topCrashes.push_back(item);
    }
    snapshot.appErrors = std::move(errors);
    CrashAggregatorState::write(dir.path, snapshot);
  }

  void reviews(std::vector<std::pair<std::string, int>> android, std::vector<std::pair<std::string, int>> ios) {
    PortfolioReviewSnapshot snapshot;
    snapshot.fetchedAt = std::chrono::system_clock::now();
    snapshot.status = AggregatorStatus::fresh;
    AppReviewBucket bucket;
    bucket.appId = "app";
    auto fill = [](std::vector<ReviewInboxItem>& into, const std::vector<std::pair<std::string, int>>& reviews) {
      for (const auto& [id, rating] : reviews) {
        ReviewInboxItem review;
        review.reviewId = id;
        review.rating = rating;
        review.body = "text";
        into.push_back(review);
      }
    };
    fill(bucket.android, android);
    fill(bucket.ios, ios);
    snapshot.apps = {bucket};
    ReviewAggregatorState::save(snapshot, dir.path);
  }

  void run(bool crashSource, std::set<std::string> platforms) {
    SweepNotifications::run(notifier(), dir.path, SweepNotifications::SweepSources{crashSource, std::move(platforms)});
  }

  JSONValue state() const { return JSONValue::parse(readText(dir.path / "notify-state.json")); }
};

TEST(SweepNotificationsTest, FirstSweepRecordsSilentlyAndLaterSweepsAnnounceWhatIsNew) {
  NotifyHarness harness;
  harness.crashes({"c1"});
  harness.reviews({{"a1", 1}, {"a3", 3}}, {});
  harness.run(true, {"android"});
  EXPECT_TRUE(harness.posted.empty());
  EXPECT_EQ(harness.state(), JSONValue::parse(R"({"seen_crash_ids": ["c1"], "seen_low_star_review_ids": ["a1"],
                                                  "review_platforms": ["android"]})"));

  harness.crashes({"c1", "c2"});
  harness.reviews({{"a1", 1}, {"a2", 2}, {"a4", 3}, {"a5", 1}}, {});
  harness.run(true, {"android"});
  ASSERT_EQ(harness.posted.size(), 2u);
  EXPECT_EQ(harness.posted[0].title, "Tidewell — new crashes");
  EXPECT_EQ(harness.posted[0].body, "1 new crash across your portfolio");
  EXPECT_EQ(harness.posted[0].userInfo, (std::map<std::string, std::string>{{"kind", "sweep-crashes"}}));
  EXPECT_EQ(harness.posted[1].title, "Tidewell — new low-star reviews");
  EXPECT_EQ(harness.posted[1].body, "2 new 1–2★ reviews");
  EXPECT_EQ(harness.posted[1].userInfo, (std::map<std::string, std::string>{{"kind", "sweep-reviews"}}));

  // A store that joins is recorded silently first, then announced from the sweep after.
  harness.posted.clear();
  harness.reviews({{"a1", 1}, {"a2", 2}, {"a5", 1}}, {{"i1", 2}});
  harness.run(true, {"android", "ios"});
  EXPECT_TRUE(harness.posted.empty());
  EXPECT_EQ(*harness.state()["review_platforms"], JSONValue::parse(R"(["android", "ios"])"));
  harness.reviews({{"a1", 1}}, {{"i1", 2}, {"i2", 1}});
  harness.run(true, {"android", "ios"});
  ASSERT_EQ(harness.posted.size(), 1u);
  EXPECT_EQ(harness.posted[0].body, "1 new 1–2★ review");
  // Answered reviews leave the seen list when the source had no errors.
  EXPECT_EQ(*harness.state()["seen_low_star_review_ids"], JSONValue::parse(R"(["a1", "i1", "i2"])"));
}

TEST(SweepNotificationsTest, NothingIsReadOrWrittenWhenNotificationsAreOff) {
  NotifyHarness harness;
  harness.enabled = false;
  harness.crashes({"c1"});
  harness.run(true, {"android"});
  EXPECT_FALSE(fs::exists(harness.dir.path / "notify-state.json"));

  harness.enabled = true;
  NotifyHarness empty;
  empty.run(false, {});
  EXPECT_EQ(empty.state(), JSONValue::object());
}

TEST(SweepNotificationsTest, SeenCrashIdsOnlyGrowWhileTheCrashSideHasErrors) {
  struct Case {
    AppCrashError::Status status;
    std::optional<std::string> detail;
    JSONValue stored;
  };
  const std::vector<Case> cases = {
      {AppCrashError::Status::error, "No Firebase project found in .firebaserc / google-services.json",
       JSONValue::parse(R"(["c2"])")},
      {AppCrashError::Status::needsCrashlyticsExport, std::nullopt, JSONValue::parse(R"(["c2"])")},
      {AppCrashError::Status::needsReauth, std::nullopt, JSONValue::parse(R"(["c1", "c2"])")},
      {AppCrashError::Status::error, std::nullopt, JSONValue::parse(R"(["c1", "c2"])")},
  };
  for (const auto& testCase : cases) {
    NotifyHarness harness;
    writeText(harness.dir.path / "notify-state.json", R"({"seen_crash_ids": ["c1"]})");
    harness.crashes({"c2"}, {{"app", "App", testCase.status, testCase.detail}});
    harness.run(true, {});
    EXPECT_EQ(*harness.state()["seen_crash_ids"], testCase.stored) << toString(testCase.status);
    EXPECT_EQ(harness.posted.size(), 1u);
  }
}

TEST(SweepNotificationsTest, UnwatchedOrDamagedStateKeysAreHandledAsTheRulesSay) {
  NotifyHarness harness;
  harness.crashes({"c1", "c2"});
  // Crashes not watched: the seen list is carried over untouched.
  writeText(harness.dir.path / "notify-state.json", R"({"seen_crash_ids": ["old"], "extra": 1})");
  harness.run(false, {});
  EXPECT_EQ(harness.state(), JSONValue::parse(R"({"seen_crash_ids": ["old"]})"));

  // A key that is not a list counts as present with no ids: everything is announced.
  writeText(harness.dir.path / "notify-state.json", R"({"seen_crash_ids": 5})");
  harness.run(true, {});
  ASSERT_EQ(harness.posted.size(), 1u);
  EXPECT_EQ(harness.posted[0].body, "2 new crashes across your portfolio");
  EXPECT_EQ(*harness.state()["seen_crash_ids"], JSONValue::parse(R"(["c1", "c2"])"));

  // Seen reviews without stored platforms compare both stores.
  harness.posted.clear();
  harness.reviews({{"a1", 1}}, {{"i1", 1}});
  writeText(harness.dir.path / "notify-state.json", R"({"seen_low_star_review_ids": []})");
  harness.run(false, {"ios"});
  ASSERT_EQ(harness.posted.size(), 1u);
  EXPECT_EQ(harness.posted[0].body, "1 new 1–2★ review");

  // A damaged file is a first run.
  harness.posted.clear();
  writeText(harness.dir.path / "notify-state.json", "[not an object");
  harness.run(true, {"android", "ios"});
  EXPECT_TRUE(harness.posted.empty());
}

TEST(SweepNotificationsTest, AStateThatCannotBeWrittenIsLogged) {
  NotifyHarness harness;
  const fs::path blocked = harness.dir.path / "file";
  writeText(blocked, "x");
  testsupport::LogCapture log;
  SweepNotifications::run(harness.notifier(), blocked / "root", SweepNotifications::SweepSources{true, {}});
  EXPECT_NE(log.text().find("run_sweep_notifications failed to persist state: "), std::string::npos);
}

}  // namespace
}  // namespace tw
