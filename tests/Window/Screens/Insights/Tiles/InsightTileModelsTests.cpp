// The portfolio tile models without a display: loading saved sweep snapshots (stale after 25
// hours, newest read wins), sweeps with their toasts, the attention and movers pulls, the
// aggregates behind the plan and digest sheets, and batch reply drafting with its run guard.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Tidewell/Window/Screens/Insights/Tiles/AttentionTileModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/InboxTileModels.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioAggregatesModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxBatchModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TopMoversTileModel.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/Window/Screens/Insights/Tiles/TileFixture.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

struct ToastSeen {
  ToastTone tone;
  std::string title;
  std::optional<std::string> detail;
};

class InboxTileModelTest : public ::testing::Test {
 protected:
  ReviewInboxTileModel::Deps deps() {
    ReviewInboxTileModel::Deps deps;
    deps.readSnapshot = [this] {
      ++reads;
      return stored;
    };
    deps.sweep = [this] {
      ++sweeps;
      if (sweepFailure) throw std::runtime_error(*sweepFailure);
    };
    deps.toast = [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
      toasts.push_back({tone, title, detail});
    };
    deps.now = [] { return tileNow(); };
    deps.offGui = work.runner();
    return deps;
  }

  PortfolioReviewSnapshot snapshot(std::optional<Instant> fetchedAt, AggregatorStatus status,
                                   std::vector<AppReviewBucket> apps = {}) {
    PortfolioReviewSnapshot made;
    made.fetchedAt = fetchedAt;
    made.status = status;
    made.apps = std::move(apps);
    for (const auto& app : made.apps) made.totalUnanswered += static_cast<std::int64_t>(app.android.size() + app.ios.size());
    return made;
  }

  HeldWork work;
  std::optional<PortfolioReviewSnapshot> stored;
  std::optional<std::string> sweepFailure;
  int reads = 0;
  int sweeps = 0;
  std::vector<ToastSeen> toasts;
};

TEST_F(InboxTileModelTest, ASnapshotTurnsStaleOnlyWhenFetchedMoreThanTwentyFiveHoursAgo) {
  struct Case {
    std::optional<std::chrono::seconds> age;
    AggregatorStatus stored;
    AggregatorStatus loaded;
  };
  const Case cases[] = {
      {90000s, AggregatorStatus::fresh, AggregatorStatus::fresh},
      {90001s, AggregatorStatus::fresh, AggregatorStatus::stale},
      {90001s, AggregatorStatus::missing, AggregatorStatus::stale},
      {std::nullopt, AggregatorStatus::fresh, AggregatorStatus::fresh},
      {-5s, AggregatorStatus::fetching, AggregatorStatus::fetching},
  };
  for (const Case& c : cases) {
    stored = snapshot(c.age ? std::optional<Instant>(tileNow() - *c.age) : std::nullopt, c.stored);
    ReviewInboxTileModel model(deps());
    EXPECT_TRUE(model.isLoading());
    model.load();
    ASSERT_TRUE(model.snapshot());
    EXPECT_EQ(model.snapshot()->status, c.loaded) << (c.age ? c.age->count() : -1);
    EXPECT_FALSE(model.isLoading());
  }
}

TEST_F(InboxTileModelTest, TheNewestReadWinsAndTheSkeletonNeverReturns) {
  ReviewInboxTileModel model(deps());
  work.hold = true;
  stored = snapshot(tileNow() - 10s, AggregatorStatus::fresh, {tileBucket("old", 1, 0)});
  model.load();
  stored = snapshot(tileNow() - 5s, AggregatorStatus::fresh, {tileBucket("new", 2, 0)});
  model.load();
  work.run(1);  // the newer read ends first
  ASSERT_TRUE(model.snapshot());
  EXPECT_EQ(model.snapshot()->apps.front().appId, "new");
  work.run(0);  // the older one ends last and is dropped
  EXPECT_EQ(model.snapshot()->apps.front().appId, "new");
  stored.reset();
  model.load();
  work.runAll();
  EXPECT_FALSE(model.snapshot());  // an unusable file drops what was held
  EXPECT_FALSE(model.isLoading());
}

TEST_F(InboxTileModelTest, ASweepToastsRunsOnceAtATimeAndReloadsEvenWhenItFails) {
  ReviewInboxTileModel model(deps());
  work.hold = true;
  sweepFailure = "Play credentials missing";
  model.sweep();
  model.sweep();  // ignored while the first runs
  EXPECT_TRUE(model.sweeping());
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].tone, ToastTone::info);
  EXPECT_EQ(toasts[0].title, "Sweep started");
  EXPECT_EQ(toasts[0].detail, "Re-fetching unanswered reviews across all apps…");
  stored = snapshot(tileNow(), AggregatorStatus::fresh, {tileBucket("kept", 1, 0)});
  work.run();  // the sweep
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[1].tone, ToastTone::err);
  EXPECT_EQ(toasts[1].title, "Review sweep failed");
  EXPECT_EQ(toasts[1].detail, "Play credentials missing");
  EXPECT_TRUE(model.sweeping());  // until its reload is back
  work.run();
  EXPECT_FALSE(model.sweeping());
  EXPECT_EQ(sweeps, 1);
  ASSERT_TRUE(model.snapshot());
  EXPECT_EQ(model.snapshot()->apps.front().appId, "kept");
}

TEST_F(InboxTileModelTest, ReviewCountsTakeTheStoredTotalAndCountAnAppWithTwoErrorsOnce) {
  stored = snapshot(tileNow(), AggregatorStatus::fresh,
                    {tileBucket("a", 0, 0, "403", "401"), tileBucket("b", 2, 1), tileBucket("c", 0, 0, std::nullopt, "x")});
  stored->totalUnanswered = 0;
  ReviewInboxTileModel model(deps());
  model.load();
  EXPECT_EQ(model.appCount(), 3);
  EXPECT_EQ(model.erroredCount(), 2);
  EXPECT_EQ(model.snapshot()->totalUnanswered, 0);
  EXPECT_TRUE(model.interactive());
  stored = snapshot(tileNow(), AggregatorStatus::fresh);
  model.load();
  EXPECT_FALSE(model.interactive());
}

TEST(CrashInboxTileModel, UrgentFallsBackToTheListedCountAndAppsAreDistinct) {
  HeldWork work;
  PortfolioCrashSnapshot saved;
  saved.fetchedAt = tileNow();
  saved.status = AggregatorStatus::fresh;
  saved.totalUrgent = 3;
  saved.topCrashes = {tileCrash("a", "1"), tileCrash("a", "2"), tileCrash("b", "3"), tileCrash("b", "4"),
                      tileCrash("a", "5")};
  CrashInboxTileModel::Deps deps;
  deps.readSnapshot = [&saved] { return std::optional<PortfolioCrashSnapshot>(saved); };
  deps.sweep = [] {};
  deps.toast = [](ToastTone, const std::string&, const std::optional<std::string>&) {};
  deps.now = [] { return tileNow(); };
  deps.offGui = work.runner();
  CrashInboxTileModel model(deps);
  model.load();
  EXPECT_EQ(model.urgent(), 3);
  EXPECT_EQ(model.appCount(), 2);
  saved.totalUrgentAll = 0;
  model.load();
  EXPECT_EQ(model.urgent(), 0);
  EXPECT_EQ(model.crashCount(), 5);
  saved.topCrashes.clear();
  saved.appErrors = {AppCrashError{"x", "X", AppCrashError::Status::error, std::nullopt}};
  model.load();
  EXPECT_TRUE(model.interactive());
  EXPECT_EQ(model.appCount(), 0);
}

TEST(AttentionTileModel, AnEqualSnapshotTellsNoOneAndAnOlderReadIsDropped) {
  HeldWork work;
  PortfolioAttentionSnapshot next;
  next.generatedAt = tileNow();
  AttentionTileModel model({[&next] { return next; }, work.runner()});
  int changes = 0;
  model.addObserver([&changes] { ++changes; });
  model.load();
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(model.interactive());  // no items
  model.load();
  EXPECT_EQ(changes, 1);
  work.hold = true;
  next.items.push_back(AttentionItem{});
  next.counts.total = 1;
  model.load();
  next.items.clear();
  next.counts.total = 0;
  next.generatedAt = tileNow() + 1s;
  model.load();
  work.run(1);
  work.run(0);
  EXPECT_EQ(model.snapshot()->generatedAt, tileNow() + 1s);
  model.setOpen(true);
  model.setOpen(true);
  EXPECT_EQ(changes, 3);
}

TEST(TopMoversTileModel, AppearingPullsOnlyWithoutAnAnswerOrAfterAFailureAndRefreshIgnoresARunningPull) {
  HeldWork work;
  PlayInsightsPortfolioResponse answer;
  int pulls = 0;
  TopMoversTileModel model({[&] {
                              ++pulls;
                              return answer;
                            },
                            work.runner()});
  const std::pair<PlayInsightsStatus, bool> statuses[] = {
      {PlayInsightsStatus::ok, false},          {PlayInsightsStatus::noData, false},
      {PlayInsightsStatus::needsProvisioning, true}, {PlayInsightsStatus::needsPermission, true},
      {PlayInsightsStatus::badUri, true},       {PlayInsightsStatus::error, true}};
  for (const auto& status : statuses) {
    answer.status = status.first;
    model.refresh();
    const int before = pulls;
    model.appeared();
    EXPECT_EQ(pulls - before, status.second ? 1 : 0) << toString(status.first);
    EXPECT_EQ(model.needsRepull(), status.second);
  }
  work.hold = true;
  model.refresh();
  model.refresh();
  EXPECT_EQ(work.jobs.size(), 1u);
  EXPECT_TRUE(model.isLoading());
  work.runAll();
  EXPECT_FALSE(model.isLoading());
}

TEST(PortfolioAggregatesModel, LoadsClearTheErrorLineAtOnceAndKeepTheNotesUntilTheyEnd) {
  HeldWork work;
  PortfolioAggregates next;
  next.admob = PortfolioAggregates::AdmobAnswer{};
  next.admob->status = "error";
  next.insights = PortfolioAggregates::InsightsAnswer{};
  next.insights->status = "error";
  next.dau = PortfolioAggregates::DauAnswer{};
  next.dau->status = "partial";
  PortfolioAggregatesModel model({[&next] { return next; }, [](const std::string&, const JSONValue&) {}, work.runner()});
  EXPECT_TRUE(model.isLoading());
  EXPECT_FALSE(model.loaded());
  model.load();
  EXPECT_FALSE(model.isLoading());
  EXPECT_EQ(model.metricError(), "AdMob: error \u00b7 Play: error");
  EXPECT_EQ(model.metricNotes(), "DAU: some apps aren't connected to Firebase yet");
  work.hold = true;
  next.dau->status = "ok";
  model.load();
  EXPECT_TRUE(model.isLoading());
  EXPECT_FALSE(model.metricError());
  EXPECT_EQ(model.metricNotes(), "DAU: some apps aren't connected to Firebase yet");
  work.runAll();
  EXPECT_FALSE(model.metricNotes());
}

TEST(PortfolioAggregatesModel, RefusedHandOffsReadAsTheSkillCodeTheRootSentenceOrTheMessage) {
  const auto text = [](auto error) { return PortfolioAggregatesModel::handoffFailureText(std::make_exception_ptr(error)); };
  EXPECT_EQ(text(AgentError::notConfigured("/kel-plan-this-week is missing", "skill")), "skill-missing");
  EXPECT_EQ(text(AgentError::notConfigured("no root", "portfolio_root")), "No portfolio root configured.");
  EXPECT_EQ(text(AgentError::notConfigured("no key", "play")), "no key");
  EXPECT_EQ(text(AgentError::conflict("a plan_this_week handoff is already pending for _portfolio", "handoff_pending")),
            "a plan_this_week handoff is already pending for _portfolio");
  EXPECT_EQ(text(std::runtime_error("socket closed")), "socket closed");

  HeldWork work;
  PortfolioAggregatesModel model({[] { return PortfolioAggregates{}; },
                                  [](const std::string& feature, const JSONValue& payload) {
                                    if (feature != "weekly_digest" || !payload["summary"])
                                      throw AgentError::notConfigured("missing", "skill");
                                  },
                                  work.runner()});
  std::optional<std::optional<std::string>> outcome;
  model.handoff("plan_this_week", JSONValue::object({{"ranked_apps", JSONValue::array()}}),
                [&outcome](std::optional<std::string> failure) { outcome = failure; });
  EXPECT_EQ(outcome, std::optional<std::optional<std::string>>(std::string("skill-missing")));
  model.handoff("weekly_digest", JSONValue::object({{"summary", JSONValue::object()}}),
                [&outcome](std::optional<std::string> failure) { outcome = failure; });
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(*outcome);
}

class ReviewInboxBatchModelTest : public ::testing::Test {
 protected:
  std::unique_ptr<ReviewInboxBatchModel> make(std::vector<AppReviewBucket> apps) {
    ReviewInboxBatchModel::Deps deps;
    deps.fetchBatch = [this](const std::vector<std::string>& ids, const std::string& platform, std::stop_token) {
      fetched.push_back({ids, platform});
      std::vector<BatchFetchResult> results;
      for (const auto& id : ids) {
        const auto pending = this->pending.find(id);
        if (pending == this->pending.end()) {
          results.push_back({id, false, 0, "unknown app id: " + id});
        } else {
          results.push_back({id, true, pending->second, std::nullopt});
        }
      }
      return results;
    };
    deps.draftBatch = [this](const std::vector<std::string>& ids, std::stop_token) {
      drafted.push_back(ids);
      std::vector<BatchDraftResult> results;
      for (const auto& id : ids) results.push_back({id, true, std::nullopt});
      return results;
    };
    deps.appRoot = [](const std::string& id) -> std::optional<std::filesystem::path> {
      if (id == "ghost") return std::nullopt;
      return std::filesystem::path("/projects") / id;
    };
    deps.openPanel = [this](const std::string& id, const std::filesystem::path&) { panels.push_back(id); };
    deps.agentName = [] { return std::string("Codex"); };
    deps.offGui = work.runner();
    PortfolioReviewSnapshot snapshot;
    snapshot.apps = std::move(apps);
    return std::make_unique<ReviewInboxBatchModel>(deps, snapshot);
  }

  HeldWork work;
  std::map<std::string, std::int64_t> pending;
  std::vector<std::pair<std::vector<std::string>, std::string>> fetched;
  std::vector<std::vector<std::string>> drafted;
  std::vector<std::string> panels;
};

TEST_F(ReviewInboxBatchModelTest, OffersAppsWithReviewsOnEitherStoreAllTickedAndDraftsOnlyFetchedPendingOnes) {
  auto model = make({tileBucket("empty", 0, 0, "403"), tileBucket("ios-only", 0, 2), tileBucket("both", 1, 1),
                     tileBucket("zero", 1, 0), tileBucket("broken", 3, 0)});
  ASSERT_EQ(model->apps().size(), 4u);
  EXPECT_EQ(model->checkedAppIds(), (std::vector<std::string>{"ios-only", "both", "zero", "broken"}));
  pending = {{"ios-only", 0}, {"both", 2}, {"zero", 0}};
  model->fetchCounts();
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].second, "android");
  EXPECT_EQ(model->draftableAppIds(), std::vector<std::string>{"both"});
  EXPECT_FALSE(model->fetchResults().at("broken").ok);
  model->setChecked("both", false);
  EXPECT_TRUE(model->draftableAppIds().empty());
  EXPECT_TRUE(model->fetchResults().at("both").ok);
  model->setChecked("both", true);
  model->draftReplies();
  ASSERT_EQ(drafted.size(), 1u);
  EXPECT_EQ(drafted[0], std::vector<std::string>{"both"});
  EXPECT_TRUE(model->draftResults().at("both").ok);
  model->fetchCounts();
  EXPECT_TRUE(model->draftResults().empty());
  for (const auto& id : std::vector<std::string>{"ios-only", "both", "zero", "broken"}) model->setChecked(id, false);
  model->fetchCounts();
  EXPECT_EQ(fetched.size(), 2u);
}

TEST_F(ReviewInboxBatchModelTest, ACancelledOrSupersededRunLandsNothingAndRunsNeverOverlap) {
  auto model = make({tileBucket("a", 1, 0), tileBucket("b", 1, 0)});
  pending = {{"a", 1}, {"b", 2}};
  work.hold = true;
  model->fetchCounts();
  model->fetchCounts();
  model->draftReplies();
  EXPECT_EQ(work.jobs.size(), 1u);
  model->cancel();
  EXPECT_FALSE(model->isFetching());
  work.runAll();
  EXPECT_TRUE(model->fetchResults().empty());

  model->fetchCounts();
  work.runAll();
  EXPECT_EQ(model->draftableAppIds().size(), 2u);
  model->draftReplies();
  EXPECT_TRUE(model->isDrafting());
  model->selectPlatform("ios");  // refused while a run is going
  EXPECT_EQ(model->platform(), "android");
  model->cancel();
  EXPECT_EQ(model->fetchResults().size(), 2u);  // the same apps can be drafted again
  model->fetchCounts();  // a new run starts while the abandoned draft still finishes
  work.run(0);           // the abandoned draft returns: dropped
  EXPECT_TRUE(model->draftResults().empty());
  EXPECT_TRUE(model->isFetching());
  work.run(0);
  EXPECT_FALSE(model->isFetching());
  EXPECT_EQ(model->fetchResults().size(), 2u);

  model->selectPlatform("android");
  EXPECT_EQ(model->fetchResults().size(), 2u);
  model->selectPlatform("ios");
  EXPECT_TRUE(model->fetchResults().empty());
  EXPECT_EQ(model->checkedAppIds().size(), 2u);
}

TEST_F(ReviewInboxBatchModelTest, OpeningAPanelNeedsTheAppInTheLastScan) {
  auto model = make({tileBucket("a", 1, 0)});
  model->openAgentPanel("ghost");
  model->openAgentPanel("a");
  EXPECT_EQ(panels, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace tw::testing
