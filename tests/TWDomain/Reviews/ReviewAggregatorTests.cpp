#include "TWDomain/Reviews/ReviewAggregator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../DomainTestSupport.hpp"
#include "TWDomain/Handoffs/CSReviewInbox.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"
#include "TWIntegrations/GooglePlay/PlayErrors.hpp"
#include "tests/support/ChildProcess.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

Instant at(std::string_view text) { return *ISODate::parse(text); }

PlayUnansweredReview playReview(std::string id, std::optional<std::int64_t> stars, std::optional<std::string> comment) {
  PlayUnansweredReview review;
  review.reviewId = std::move(id);
  review.starRating = stars;
  review.comment = std::move(comment);
  return review;
}

class ReviewAggregatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    deps_.scanApps = [this] { return apps_; };
    deps_.playCredsAvailable = [] { return true; };
    deps_.ascKeyPath = [this] { return std::optional<std::string>((dir_.path() / "key.p8").string()); };
    deps_.readApplicationId = [](const fs::path& project) { return std::optional<std::string>(project.filename().string()); };
    deps_.readIosBundleId = [](const fs::path& project) { return std::optional<std::string>(project.filename().string()); };
    deps_.publishEvent = [this](const std::string& type, const std::string&) {
      std::lock_guard lock(mutex_);
      events_.push_back(type);
    };
    deps_.now = [] { return at("2025-03-01T10:00:00Z"); };
    deps_.listUnansweredAscReviews = [](const std::string&) { return std::vector<AscCustomerReview>{}; };
    test::writeFile(dir_.path() / "key.p8", "key");
  }
  fs::path stateDir() const { return dir_.path() / "data"; }
  void addApp(const std::string& id) {
    fs::create_directories(dir_.path() / id);
    apps_.push_back({id, dir_.path() / id});
  }

  test::TempDir dir_;
  ReviewAggregator::Deps deps_;
  std::vector<ReviewAggregator::ScannedApp> apps_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST_F(ReviewAggregatorTest, BucketsFollowThePortfolioOrderWithAtMostFourFetchesAtOnce) {
  for (int i = 0; i < 10; ++i) addApp("app" + std::to_string(i));
  std::atomic<int> inFlight{0};
  std::atomic<int> peak{0};
  std::atomic<int> finished{0};
  deps_.listUnansweredPlayReviews = [&](const std::string& package) {
    const int now = ++inFlight;
    for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    // Each fetch holds its slot until four run at once (or only the last few are left), so a
    // fifth fetch started early would show in the peak.
    testsupport::eventually([&] { return inFlight >= 4 || finished >= 6; }, 300);
    --inFlight;
    ++finished;
    return std::vector<PlayUnansweredReview>{playReview("r" + package, 0, std::nullopt)};
  };
  ReviewAggregator aggregator(deps_);
  const ReviewAggregatorResult result = aggregator.sweep(stateDir());
  EXPECT_EQ(result, (ReviewAggregatorResult{10, 10, 0}));
  EXPECT_LE(peak.load(), 4);
  const auto stored = ReviewAggregatorState::load(stateDir());
  ASSERT_TRUE(stored);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(stored->apps[i].appId, "app" + std::to_string(i));
  EXPECT_EQ(stored->apps[0].android[0].rating, std::nullopt);
  EXPECT_EQ(events_, (std::vector<std::string>{"review-aggregator:snapshot-updated"}));
}

TEST_F(ReviewAggregatorTest, StoreFailuresAreRecordedRedactedAndHandledReviewsLeftOut) {
  addApp("handled");
  addApp("failing");
  addApp("quiet");
  CSReviewInbox(dir_.path() / "handled")
      .appendHistory({{"platform", "android"},
                      {"results", JSONValue::array({JSONValue::object({{"reviewId", "done"}, {"ok", true}})})}});
  deps_.listUnansweredPlayReviews = [](const std::string& package) -> std::vector<PlayUnansweredReview> {
    if (package == "handled") return {playReview("done", 5, "Great")};
    if (package == "quiet") throw PlayPackageNotRegistered(package);
    throw std::runtime_error("HTTP 500 Authorization: Bearer ya29.secret-token-value");
  };
  deps_.listUnansweredAscReviews = [](const std::string& bundle) -> std::vector<AscCustomerReview> {
    if (bundle == "quiet") throw AscBundleIdNotRegistered(bundle);
    if (bundle != "failing") return {};
    AscCustomerReview review;
    review.id = "a1";
    review.title = "Title only";
    review.body = "";
    review.rating = 6;
    return {review, review};
  };
  ReviewAggregator aggregator(deps_);
  EXPECT_EQ(aggregator.sweep(stateDir()), (ReviewAggregatorResult{2, 1, 1}));
  const auto stored = *ReviewAggregatorState::load(stateDir());
  ASSERT_EQ(stored.apps.size(), 1u);
  const AppReviewBucket& bucket = stored.apps[0];
  EXPECT_EQ(bucket.appId, "failing");
  ASSERT_TRUE(bucket.androidError);
  EXPECT_EQ(bucket.androidError->rfind("runtime_error: HTTP 500", 0), 0u) << *bucket.androidError;
  EXPECT_EQ(bucket.androidError->find("ya29.secret-token-value"), std::string::npos);
  EXPECT_EQ(bucket.ios[0].body, "Title only");
  EXPECT_EQ(bucket.ios[0].rating, std::nullopt);
}

TEST_F(ReviewAggregatorTest, ACallWhileOneRunsAndOneWaitsJoinsTheWaitingSweep) {
  addApp("only");
  std::atomic<int> sweeps{0};
  std::atomic<bool> release{false};
  deps_.scanApps = [&] {
    ++sweeps;
    testsupport::eventually([&] { return release.load(); });
    return apps_;
  };
  deps_.listUnansweredPlayReviews = [](const std::string&) { return std::vector<PlayUnansweredReview>{}; };
  ReviewAggregator aggregator(deps_);
  std::jthread first([&] { aggregator.sweep(stateDir()); });
  ASSERT_TRUE(testsupport::eventually([&] { return sweeps == 1; }));
  std::vector<std::jthread> later;
  for (int i = 0; i < 3; ++i) later.emplace_back([&] { aggregator.sweep(stateDir()); });
  release = true;
  first.join();
  later.clear();
  EXPECT_LE(sweeps.load(), 3);
  EXPECT_GE(sweeps.load(), 2);
}

TEST_F(ReviewAggregatorTest, CurrentSnapshotMarksOldSnapshotsStale) {
  EXPECT_EQ(ReviewAggregator::currentSnapshot(stateDir(), at("2025-03-01T00:00:00Z")).status, AggregatorStatus::missing);
  PortfolioReviewSnapshot snapshot;
  snapshot.status = AggregatorStatus::fresh;
  snapshot.fetchedAt = at("2025-03-01T00:00:00Z");
  ReviewAggregatorState::saveLocked(snapshot, stateDir());
  EXPECT_EQ(ReviewAggregator::currentSnapshot(stateDir(), at("2025-03-02T01:00:00Z")).status, AggregatorStatus::fresh);
  EXPECT_EQ(ReviewAggregator::currentSnapshot(stateDir(), at("2025-03-02T01:00:01Z")).status, AggregatorStatus::stale);
}

TEST(ReviewAggregatorStateTest, ReadingRulesAndTheWrittenForm) {
  test::TempDir dir;
  const auto loads = [&](const std::string& text) {
    test::writeFile(dir.path() / "review-aggregator-state.json", text);
    return ReviewAggregatorState::load(dir.path()).has_value();
  };
  const std::string good = R"({"schema_version":1,"fetchedAt":null,"status":"fresh","totalUnanswered":1,"extra":1,
    "apps":[{"appId":"a","android":[{"reviewId":"r","body":"","rating":null}]}]})";
  EXPECT_TRUE(loads(good));
  for (const std::string& bad :
       {std::string(R"({"schema_version":2,"status":"fresh","totalUnanswered":0})"),
        std::string(R"({"schema_version":"1","status":"fresh","totalUnanswered":0})"),
        std::string(R"({"schema_version":1,"status":"unknown","totalUnanswered":0})"),
        std::string(R"({"schema_version":1,"status":"fresh","totalUnanswered":-1})"),
        std::string(R"({"schema_version":1,"status":"fresh","totalUnanswered":0,"fetchedAt":"yesterday"})"),
        std::string(R"({"schema_version":1,"status":"fresh","totalUnanswered":0,"apps":[{"appId":""}]})"),
        std::string(R"({"schema_version":1,"status":"fresh","totalUnanswered":0,"apps":[{"appId":"a","ios":[{"reviewId":"r","body":"","rating":6}]}]})")})
    EXPECT_FALSE(loads(bad)) << bad;

  PortfolioReviewSnapshot snapshot;
  snapshot.status = AggregatorStatus::fresh;
  snapshot.apps.push_back({"a", {{"r1", {}, {}, {}, "https://x/y", {}}}, {}, {}, {}});
  ReviewAggregatorState::save(snapshot, dir.path());
  EXPECT_EQ(test::readFile(dir.path() / "review-aggregator-state.json"),
            R"({"apps":[{"android":[{"author":null,"body":"https://x/y","locale":null,"rating":null,"reviewId":"r1",)"
            R"("variations":[]}],"androidError":null,"appId":"a","ios":[],"iosError":null}],"fetchedAt":null,)"
            R"("schema_version":1,"status":"fresh","totalUnanswered":0})");
}

TEST(ReviewAggregatorStateTest, ReconcileDropsAnsweredReviewsUnderTheLock) {
  test::TempDir dir;
  PortfolioReviewSnapshot snapshot;
  snapshot.status = AggregatorStatus::fresh;
  snapshot.totalUnanswered = 3;
  snapshot.apps.push_back({"a", {{"p1", {}, {}, {}, "", {}}}, {}, {}, {}});
  snapshot.apps.push_back({"b", {{"p2", {}, {}, {}, "", {}}}, {{"i1", {}, {}, {}, "", {}}}, {}, {}});
  ReviewAggregatorState::saveLocked(snapshot, dir.path());

  std::vector<std::string> events;
  const auto publish = [&](const std::string& type, const std::string&) { events.push_back(type); };
  ReviewAggregatorState::reconcileAfterSubmit(dir.path(), "a", "android", {{"p1", false}}, publish);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(ReviewAggregatorState::reconcile(dir.path(), "a", "android", {"nope"}));
  ReviewAggregatorState::reconcileAfterSubmit(dir.path(), "a", "android", {{"p1", true}}, publish);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(ReviewAggregatorState::reconcile(dir.path(), "b", "Android", {"i1", "p2"}));
  const auto stored = *ReviewAggregatorState::load(dir.path());
  ASSERT_EQ(stored.apps.size(), 1u);
  EXPECT_EQ(stored.apps[0].android.size(), 1u);
  EXPECT_TRUE(stored.apps[0].ios.empty());
  EXPECT_EQ(stored.totalUnanswered, 1);
}

// A sweep's save and reconciliations take the same lock: the file ends as if they ran in turn.
TEST(ReviewAggregatorStateTest, SweepAgainstReconcileUnderTheLock) {
  test::TempDir dir;
  PortfolioReviewSnapshot snapshot;
  snapshot.status = AggregatorStatus::fresh;
  for (int i = 0; i < 50; ++i) snapshot.apps.push_back({"a", {{"r" + std::to_string(i), {}, {}, {}, "", {}}}, {}, {}, {}});
  ReviewAggregatorState::saveLocked(snapshot, dir.path());
  std::vector<std::jthread> threads;
  for (int i = 0; i < 50; ++i)
    threads.emplace_back([&, i] { ReviewAggregatorState::reconcile(dir.path(), "a", "android", {"r" + std::to_string(i)}); });
  threads.clear();
  const auto stored = ReviewAggregatorState::load(dir.path());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->apps.empty());
  EXPECT_EQ(stored->totalUnanswered, 0);
}

}  // namespace
}  // namespace tw
