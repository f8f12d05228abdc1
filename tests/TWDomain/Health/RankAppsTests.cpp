#include "TWDomain/Health/RankApps.hpp"

#include <gtest/gtest.h>

#include "TWDomain/Health/PortfolioAggregates.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

AggregatedCrashItem crashFor(const std::string& appId, double urgency) {
  AggregatedCrashItem item;
  item.appId = appId;
  item.urgencyScore = urgency;
  return item;
}

AppReviewBucket bucketWith(const std::string& appId, std::size_t count) {
  AppReviewBucket bucket;
  bucket.appId = appId;
  bucket.android.resize(count);
  return bucket;
}

std::vector<std::string> slugsOf(const std::vector<RankApps::RankedApp>& ranked) {
  std::vector<std::string> slugs;
  for (const auto& app : ranked) slugs.push_back(app.slug);
  return slugs;
}

TEST(RankAppsTest, StandardScoresOrderTheApps) {
  EXPECT_TRUE(RankApps::rank({}).empty());

  RankApps::Inputs reviews;
  reviews.reviews = PortfolioReviewSnapshot{};
  reviews.reviews->apps = {bucketWith("quiet", 0), bucketWith("busy", 10), bucketWith("", 3)};
  const auto ranked = RankApps::rank(reviews);
  ASSERT_EQ(slugsOf(ranked), (std::vector<std::string>{"busy", "quiet"}));
  EXPECT_DOUBLE_EQ(ranked[0].score, 1.0);
  EXPECT_DOUBLE_EQ(ranked[1].score, -1.0);
  EXPECT_EQ(ranked[0].components.size(), 6u);
  EXPECT_EQ(ranked[0].components[1], (RankApps::Component{"unanswered_reviews", 10, 1, 1}));
  EXPECT_EQ(ranked[0].unansweredReviews, 10);
  EXPECT_EQ(RankApps::meanAndStandardDeviation({10, 0}), std::make_pair(5.0, 5.0));

  // Falling installs count against an app: the value is inverted.
  RankApps::Inputs installs;
  installs.playInsights = std::vector<RankApps::PlayRow>{{"growing", 100}, {"shrinking", -100}};
  const auto byInstalls = RankApps::rank(installs);
  EXPECT_EQ(slugsOf(byInstalls), (std::vector<std::string>{"shrinking", "growing"}));
  EXPECT_EQ(byInstalls[0].components[2].value, 100);
  EXPECT_EQ(byInstalls[0].netInstalls7d, -100);
}

TEST(RankAppsTest, RowsCombineAsTheMetricTableSays) {
  RankApps::Inputs inputs;
  inputs.crashes = PortfolioCrashSnapshot{};
  inputs.crashes->topCrashes = {crashFor("crashy", 2.5), crashFor("crashy", 1.5)};
  inputs.dau = std::vector<RankApps::DauRow>{{"crashy", 50, 40.0, "needsReauth"}, {"fresh", std::nullopt, std::nullopt, "ok"}};
  inputs.releaseAges = std::vector<ReleaseAgeAppSummary>{{"unreleased", std::nullopt, {}, {}, {}}};
  const auto ranked = RankApps::rank(inputs);
  // A single app per metric: z is 0 everywhere, so the first-seen order stands.
  ASSERT_EQ(slugsOf(ranked), (std::vector<std::string>{"crashy", "fresh", "unreleased"}));
  EXPECT_EQ(ranked[0].crashesUrgency, 4.0);
  EXPECT_EQ(ranked[0].components[0].value, 4.0);
  EXPECT_EQ(ranked[0].components[4].value, 0);  // not "ok": no daily-users value
  EXPECT_EQ(ranked[0].dauToday, 50);              // but the display field is shown
  EXPECT_EQ(ranked[1].components[4], (RankApps::Component{"dau_today", 0, 0, 1}));
  EXPECT_EQ(ranked[2].score, 0);
  const JSONValue json = ranked[2].json();
  EXPECT_EQ(json.objectValue()->size(), 9u);
  EXPECT_EQ(*json["last_release_age_days"], JSONValue());
}

TEST(PortfolioAggregatesTest, StatusLinesAndTheAgentSummary) {
  PortfolioAggregates aggregates;
  aggregates.admob = PortfolioAggregates::AdmobAnswer{"needsReauth", 1, 2, {}, {}, "EUR", {}};
  aggregates.insights = PortfolioAggregates::InsightsAnswer{"error", 5, 4.5, {}};
  aggregates.dau = PortfolioAggregates::DauAnswer{"partial", 10, 9.5, {}};
  aggregates.crashes = PortfolioCrashSnapshot{};
  aggregates.crashes->totalUrgent = 3;
  aggregates.crashes->totalUrgentAll = 7;
  EXPECT_EQ(aggregates.sourceErrors(), "Play: error");
  EXPECT_EQ(aggregates.notices(), "AdMob: Google sign-in needed · DAU: some apps aren't connected to Firebase yet");
  JSONValue json = aggregates.json();
  EXPECT_EQ(*json["revenue"], JSONValue());
  EXPECT_EQ(*json["dau"], JSONValue());
  EXPECT_EQ(*(*json["crashes"])["urgent"], JSONValue(7));
  EXPECT_EQ(*json["reviews"], JSONValue());

  aggregates.admob->status = "error";
  EXPECT_EQ(aggregates.sourceErrors(), "AdMob: error · Play: error");
  aggregates.admob->status = aggregates.insights->status = aggregates.dau->status = "ok";
  EXPECT_FALSE(aggregates.sourceErrors());
  EXPECT_FALSE(aggregates.notices());
  json = aggregates.json();
  EXPECT_EQ(*(*json["revenue"])["currency"], JSONValue("EUR"));
  EXPECT_EQ(*(*json["revenue"])["d7_vs_prior_pct"], JSONValue());
  EXPECT_EQ(*(*json["installs"])["avg_rating"], JSONValue(4.5));

  PortfolioAggregates many;
  many.reviews = PortfolioReviewSnapshot{};
  for (int i = 0; i < 12; ++i) many.reviews->apps.push_back(bucketWith("app" + std::to_string(i), i));
  EXPECT_EQ(many.json()["top_apps"]->arrayValue()->size(), 8u);
}

TEST(PortfolioAggregatesTest, CollectReadsTheSavedSnapshotsAndLeavesUnavailableSourcesOut) {
  testsupport::TempDir dir;
  PortfolioAggregates::Deps deps;
  deps.runtimeDir = dir.path;
  deps.jobsDir = dir.path / "jobs";
  deps.appIds = [] { return std::vector<std::string>{"a"}; };
  deps.dau = [] { return std::optional<PortfolioAggregates::DauAnswer>(PortfolioAggregates::DauAnswer{}); };
  const PortfolioAggregates aggregates = PortfolioAggregates::collect(deps);
  EXPECT_FALSE(aggregates.admob);
  EXPECT_TRUE(aggregates.dau);
  ASSERT_TRUE(aggregates.crashes);
  EXPECT_EQ(aggregates.crashes->status, AggregatorStatus::missing);  // never swept
  EXPECT_EQ(*(*aggregates.json()["crashes"])["urgent"], JSONValue(0));
  ASSERT_EQ(aggregates.releaseAges.size(), 1u);
  EXPECT_FALSE(aggregates.releaseAges[0].lastReleaseAgeDays);
}

}  // namespace
}  // namespace tw
