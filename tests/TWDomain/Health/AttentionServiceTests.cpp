#include "TWDomain/Health/AttentionService.hpp"

#include <gtest/gtest.h>

#include "TWCore/TWError.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeText;

Instant attentionNow() { return *ISODate::parse("2026-03-10T12:00:00Z"); }

AggregatedCrashItem crashOf(std::string appId, std::string issue, bool current, double urgency) {
  AggregatedCrashItem item;
  item.appId = std::move(appId);
  item.appName = "Crash-side name";
  item.crash.issueId = std::move(issue);
  item.crash.title = "NullPointerException";
  item.crash.subtitle = "MainActivity.kt";
  item.crash.version = "1.2.0";
  item.crash.eventCount = 40;
  item.crash.userCount = 7;
  item.crash.platform = "ANDROID";
  item.isCurrentVersion = current;
  item.urgencyScore = urgency;
  return item;
}

ReviewInboxItem reviewOf(std::string id, std::optional<std::int64_t> rating, std::string body,
                         std::optional<std::string> author = std::nullopt) {
  ReviewInboxItem review;
  review.reviewId = std::move(id);
  review.rating = rating;
  review.body = std::move(body);
  review.author = std::move(author);
  return review;
}

DeployRecord deployOf(std::string id, std::string appId, std::string lane, std::string status, Instant startedAt,
                      std::optional<Instant> finishedAt = std::nullopt) {
  DeployRecord record;
  record.id = std::move(id);
  record.appId = std::move(appId);
  record.lane = std::move(lane);
  record.status = std::move(status);
  record.startedAt = startedAt;
  record.finishedAt = finishedAt;
  return record;
}

// Every source empty and readable unless a test fills it.
struct AttentionHarness {
  TempDir dir{"tw-attention"};
  std::vector<AttentionService::ScannedApp> apps;
  std::optional<PortfolioCrashSnapshot> crashes;
  std::optional<PortfolioReviewSnapshot> reviews;
  std::function<std::optional<CertWatchdog::CertState>()> certs = [] { return std::nullopt; };
  std::function<std::vector<ReleaseAgeAppSummary>(const std::vector<std::string>&)> ages =
      [](const std::vector<std::string>&) { return std::vector<ReleaseAgeAppSummary>{}; };
  std::function<std::vector<DeployRecord>()> deploys = [] { return std::vector<DeployRecord>{}; };
  std::vector<std::string> agesAskedFor;

  PortfolioAttentionSnapshot snapshot() {
    AttentionService::Deps deps;
    deps.runtimeDir = dir.path;
    deps.crashSnapshot = [this] { return crashes; };
    deps.reviewSnapshot = [this] { return reviews; };
    deps.certState = [this] { return certs(); };
    deps.releaseAges = [this](const std::vector<std::string>& ids, Instant) {
      agesAskedFor = ids;
      return ages(ids);
    };
    deps.recentDeployRecords = [this] { return deploys(); };
    deps.scanApps = [this] { return apps; };
    deps.now = attentionNow;
    return AttentionService(deps).snapshot();
  }
};

std::vector<std::string> idsOf(const PortfolioAttentionSnapshot& snapshot) {
  std::vector<std::string> ids;
  for (const auto& item : snapshot.items) ids.push_back(item.id);
  return ids;
}

TEST(AttentionServiceTest, ItemsFromEverySourceAreOrderedBySeverityThenUrgency) {
  AttentionHarness harness;
  harness.apps = {{"weather", "Weather Now"}, {"clock", "Tide Clock"}, {"weather", "Second Weather"}};
  harness.crashes = PortfolioCrashSnapshot{};
  harness.crashes->fetchedAt = attentionNow() - std::chrono::hours(1);
  harness.crashes->topCrashes = {crashOf("weather", "old", false, 5), crashOf("ghost", "cur", true, 3)};
  harness.reviews = PortfolioReviewSnapshot{};
  harness.reviews->apps = {{"clock", {reviewOf("r1", 1, "Broken", "Ann")}, {reviewOf("r2", 2, "meh")}, {}, {}}};
  harness.certs = [] {
    return CertWatchdog::CertState{1, "2026-03-10T00:00:00Z", {{"asc_api_key", "Key A", "/k.p8", {}, 10, "warning"}}};
  };
  harness.ages = [](const std::vector<std::string>&) {
    return std::vector<ReleaseAgeAppSummary>{{"clock", 45, attentionNow(), "2.0.0", "ios"}};
  };
  harness.deploys = [] {
    return std::vector<DeployRecord>{
        deployOf("job-1", "weather", "production", "failed", attentionNow() - std::chrono::hours(2))};
  };

  const PortfolioAttentionSnapshot snapshot = harness.snapshot();

  // Severity first; within one, the larger secondary (urgency, stars, days, recency) first.
  EXPECT_EQ(idsOf(snapshot), (std::vector<std::string>{"review:clock:r1", "crash:ghost:ANDROID:cur",
                                                       "failed_deploy:job-1", "cert:/k.p8", "review:clock:r2",
                                                       "crash:weather:ANDROID:old", "stale_release:clock"}))
      << snapshot.toJSON().encoded(true);
  EXPECT_EQ(snapshot.counts, (AttentionCounts{2, 4, 1, 7}));
  EXPECT_EQ(snapshot.sources.size(), 5u);
  EXPECT_EQ(snapshot.generatedAt, attentionNow());
  EXPECT_EQ(harness.agesAskedFor, (std::vector<std::string>{"weather", "clock", "weather"}));

  EXPECT_EQ(snapshot.items[0].title, "1★ review from Ann");
  EXPECT_EQ(snapshot.items[0].appName, "Tide Clock");
  const AttentionItem& crash = snapshot.items[1];
  EXPECT_EQ(crash.appName, "Crash-side name");  // not scanned: the crash record's name
  EXPECT_EQ(crash.subtitle, "40 events · 7 users · v1.2.0");
  EXPECT_EQ(crash.detail, "MainActivity.kt");
  EXPECT_EQ(crash.route, "/apps/ghost");
  const AttentionItem& deploy = snapshot.items[2];
  EXPECT_EQ(deploy.title, "Deploy failed · production");
  EXPECT_EQ(deploy.detail, "android");
  EXPECT_EQ(snapshot.items[3].route, "/system/settings");
  EXPECT_EQ(snapshot.items[4].title, "2★ review");
  EXPECT_EQ(snapshot.items[5].appName, "Weather Now");  // the first scanned name wins
  const AttentionItem& stale = snapshot.items[6];
  EXPECT_EQ(stale.severity, AttentionSeverity::info);
  EXPECT_EQ(stale.title, "No release in 45 days");
  EXPECT_EQ(stale.subtitle, "last: v2.0.0");
  EXPECT_EQ(stale.detail, "ios");

  const JSONValue json = snapshot.toJSON();
  EXPECT_EQ(*(*json["items"]->arrayValue())[6]["kind"], JSONValue("stale_release"));
  EXPECT_EQ(*(*(*json["sources"])["cert"])["fetchedAt"], JSONValue("2026-03-10T00:00:00Z"));
}

TEST(AttentionServiceTest, CertificateItemsFollowTheirSeverityDaysAndIdKey) {
  AttentionHarness harness;
  harness.certs = [] {
    return CertWatchdog::CertState{1,
                                   "not a date",
                                   {{"provisioning_profile", "Dist", "/p/a.mobileprovision", {}, 75, "warning"},
                                    {"asc_api_key", "", "", {}, 10, "critical"},
                                    {"push_cert", "", std::nullopt, {}, std::nullopt, "critical"},
                                    {"mystery", "", std::nullopt, {}, 3, "ok"},
                                    {"mystery", "", std::nullopt, {}, 3, "warning"}}};
  };
  const PortfolioAttentionSnapshot snapshot = harness.snapshot();
  ASSERT_EQ(snapshot.items.size(), 4u);
  EXPECT_EQ(snapshot.items[0].id, "cert:Push certificate");
  EXPECT_EQ(snapshot.items[0].subtitle, "expiring soon · Push certificate");
  EXPECT_EQ(snapshot.items[0].sortKey, -6000);
  EXPECT_EQ(snapshot.items[1].id, "cert:ASC API key");
  EXPECT_EQ(snapshot.items[1].title, "ASC API key expiring");
  EXPECT_EQ(snapshot.items[1].subtitle, "10 days left · ASC API key");
  EXPECT_EQ(snapshot.items[1].sortKey, -5000);
  EXPECT_EQ(snapshot.items[2].id, "cert:certificate");
  EXPECT_EQ(snapshot.items[2].title, "Certificate expiring");
  EXPECT_EQ(snapshot.items[3].id, "cert:/p/a.mobileprovision");
  EXPECT_EQ(snapshot.items[3].sortKey, 1'000'000'000);
  EXPECT_EQ(snapshot.items[3].detail, "/p/a.mobileprovision");
  EXPECT_EQ(snapshot.sources.at("cert"), (AttentionSourceStatus{std::nullopt, false, true}));
}

TEST(AttentionServiceTest, ReviewsBelowThreeStarsBecomeOneLineExcerpts) {
  AttentionHarness harness;
  harness.reviews = PortfolioReviewSnapshot{};
  harness.reviews->apps = {{"app",
                            {reviewOf("five", 5, "x"), reviewOf("three", 3, "x"), reviewOf("none", std::nullopt, "x"),
                             reviewOf("exact", 2, std::string(120, 'a')), reviewOf("long", 2, std::string(121, 'b'))},
                            {reviewOf("blank", 1, " \n\t\u00a0 ", ""), reviewOf("spaced", 1, "  too \n\n many\u2003spaces ")},
                            {},
                            {}}};
  const PortfolioAttentionSnapshot snapshot = harness.snapshot();
  ASSERT_EQ(idsOf(snapshot), (std::vector<std::string>{"review:app:blank", "review:app:spaced", "review:app:exact",
                                                       "review:app:long"}));
  EXPECT_EQ(snapshot.items[0].subtitle, "");
  EXPECT_EQ(snapshot.items[0].title, "1★ review from ");  // an empty author is still an author
  EXPECT_FALSE(snapshot.items[0].appName);
  EXPECT_EQ(snapshot.items[1].subtitle, "too many spaces");
  EXPECT_EQ(snapshot.items[2].subtitle, std::string(120, 'a'));
  EXPECT_EQ(snapshot.items[3].subtitle, std::string(119, 'b') + "…");
}

TEST(AttentionServiceTest, SweepSourcesAreUnreadableOnlyWhenTheirFileExistsButDoesNotLoad) {
  AttentionHarness harness;
  EXPECT_EQ(harness.snapshot().sources.at("crash"), (AttentionSourceStatus{std::nullopt, false, true}));

  writeText(harness.dir.path / "crash-aggregator-state.json", R"({"schema_version": 2})");
  harness.reviews = PortfolioReviewSnapshot{};
  harness.reviews->fetchedAt = attentionNow() - std::chrono::seconds(90000);
  PortfolioAttentionSnapshot snapshot = harness.snapshot();
  EXPECT_EQ(snapshot.sources.at("crash"), (AttentionSourceStatus{std::nullopt, false, false}));
  EXPECT_EQ(snapshot.sources.at("review").stale, false);
  EXPECT_TRUE(snapshot.sources.at("review").ok);

  harness.reviews->fetchedAt = attentionNow() - std::chrono::seconds(90001);
  EXPECT_TRUE(harness.snapshot().sources.at("review").stale);
}

TEST(AttentionServiceTest, ThrowingSourcesAreMarkedAndLoggedWhileTheOthersGoOn) {
  AttentionHarness harness;
  harness.certs = []() -> std::optional<CertWatchdog::CertState> { throw TWError::ioFailed("cert boom"); };
  harness.ages = [](const std::vector<std::string>&) -> std::vector<ReleaseAgeAppSummary> {
    throw TWError::ioFailed("ages boom");
  };
  harness.deploys = []() -> std::vector<DeployRecord> { throw TWError::ioFailed("jobs boom"); };
  harness.crashes = PortfolioCrashSnapshot{};
  harness.crashes->topCrashes = {crashOf("a", "1", true, 1)};
  testsupport::LogCapture log;

  const PortfolioAttentionSnapshot snapshot = harness.snapshot();

  EXPECT_EQ(snapshot.items.size(), 1u);
  for (const char* key : {"cert", "stale_release", "failed_deploy"})
    EXPECT_EQ(snapshot.sources.at(key), (AttentionSourceStatus{std::nullopt, false, false})) << key;
  for (const char* line : {"attention: cert load failed: cert boom", "attention: release-age compute failed: ages boom",
                           "attention: deploy records load failed: jobs boom"})
    EXPECT_NE(log.text().find(line), std::string::npos) << line;
}

TEST(AttentionServiceTest, ReleaseAgeThresholds) {
  AttentionHarness harness;
  harness.ages = [](const std::vector<std::string>&) {
    return std::vector<ReleaseAgeAppSummary>{{"a29", 29, {}, {}, {}},
                                             {"a30", 30, {}, {}, {}},
                                             {"a59", 59, {}, {}, {}},
                                             {"a60", 60, {}, {}, {}},
                                             {"never", std::nullopt, {}, {}, {}}};
  };
  const PortfolioAttentionSnapshot snapshot = harness.snapshot();
  ASSERT_EQ(idsOf(snapshot), (std::vector<std::string>{"stale_release:a60", "stale_release:a59", "stale_release:a30"}));
  EXPECT_EQ(snapshot.items[0].severity, AttentionSeverity::warning);
  EXPECT_EQ(snapshot.items[1].severity, AttentionSeverity::info);
  EXPECT_FALSE(snapshot.items[2].subtitle);
  EXPECT_EQ(snapshot.sources.at("stale_release"), (AttentionSourceStatus{attentionNow(), false, true}));
}

TEST(AttentionServiceTest, OnlyAnAppsLatestReleaseDeployCountsAndOnlyWithinSevenDays) {
  AttentionHarness harness;
  const Instant now = attentionNow();
  const auto week = std::chrono::seconds(604800);
  harness.deploys = [&] {
    DeployRecord exited = deployOf("e", "exited", "beta", "failed", now - std::chrono::hours(3), now - week);
    exited.exitCode = 2;
    exited.platform = "ios";
    exited.summary = "signing failed";
    return std::vector<DeployRecord>{
        deployOf("ok-new", "shipped", "production", "succeeded", now - std::chrono::hours(1)),
        deployOf("meta", "exited", "metadata", "failed", now - std::chrono::hours(2)),  // not a release lane
        exited,
        deployOf("run", "running", "internal", "failed", now - std::chrono::hours(4)),  // never finished: its start
        deployOf("old-fail", "shipped", "production", "failed", now - std::chrono::hours(5)),
        deployOf("late", "late", "beta", "failed", now - week - std::chrono::hours(1), now - week - std::chrono::seconds(1)),
    };
  };
  harness.apps = {{"exited", "Exited App"}};
  const PortfolioAttentionSnapshot snapshot = harness.snapshot();
  ASSERT_EQ(idsOf(snapshot), (std::vector<std::string>{"failed_deploy:run", "failed_deploy:e"}));
  EXPECT_EQ(snapshot.items[0].occurredAt, now - std::chrono::hours(4));
  EXPECT_EQ(snapshot.items[0].appName, "running");  // not scanned: the app id
  EXPECT_EQ(snapshot.items[1].sortKey, 1'000'000'000);
  EXPECT_EQ(snapshot.items[1].detail, "ios · exit 2");
  EXPECT_EQ(snapshot.items[1].subtitle, "signing failed");
  EXPECT_EQ(snapshot.items[1].appName, "Exited App");
}

TEST(AttentionServiceTest, MoreThan200ItemsAreCutAndCounted) {
  AttentionHarness harness;
  harness.crashes = PortfolioCrashSnapshot{};
  for (int i = 0; i < 201; ++i) harness.crashes->topCrashes.push_back(crashOf("a", std::to_string(i), i % 2 == 0, i));
  testsupport::LogCapture log;
  const PortfolioAttentionSnapshot snapshot = harness.snapshot();
  EXPECT_EQ(snapshot.items.size(), 200u);
  EXPECT_EQ(snapshot.counts.total, 200);
  EXPECT_EQ(snapshot.counts.critical + snapshot.counts.warning + snapshot.counts.info, 200);
  EXPECT_EQ(snapshot.counts.critical, 101);
  EXPECT_NE(log.text().find("attention: truncating 201 items to 200"), std::string::npos);
}

TEST(ReleaseAgesTest, NewestSuccessfulReleasePerRequestedAppCountedInUtcDays) {
  const Instant started = *ISODate::parse("2026-03-01T10:00:00Z");
  const Instant finished = *ISODate::parse("2026-03-01T23:30:00Z");
  DeployRecord release = deployOf("r", "app", "production", "succeeded", started, finished);
  release.versionAfter = "1.4.0";
  const std::vector<DeployRecord> records = {
      deployOf("m", "app", "metadata", "succeeded", started + std::chrono::hours(1)),
      deployOf("f", "app", "production", "failed", started + std::chrono::minutes(30)),
      release,
  };
  const auto ages = ReleaseHistory::releaseAges(records, {"app", "other", "app"}, *ISODate::parse("2026-03-02T00:10:00Z"));
  ASSERT_EQ(ages.size(), 3u);
  EXPECT_EQ(ages[0], (ReleaseAgeAppSummary{"app", 1, finished, "1.4.0", "android"}));
  EXPECT_EQ(ages[1], (ReleaseAgeAppSummary{"other", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(ages[2], ages[0]);
  EXPECT_EQ(ReleaseHistory::ageInDays(*ISODate::parse("2026-03-02T00:01:00Z"), *ISODate::parse("2026-03-01T23:59:00Z")), -1);
}

}  // namespace
}  // namespace tw
