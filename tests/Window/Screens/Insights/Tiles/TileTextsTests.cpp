// The tiles' texts and colours from the services' records: the plan table's cells, the digest's
// figures, the movers' signed forms and picks, the attention chips, the crash inbox's groups and
// counts, review stars, the snapshot age and the placeholders' bars.
#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Insights/Tiles/TileSkeletons.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"
#include "tests/Window/Screens/Insights/Tiles/TileFixture.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;
namespace T = TileTexts;

TEST(TileTexts, PlanCellsFollowTheirSignsAndDashAbsentFigures) {
  RankApps::RankedApp app;
  app.slug = "shop";
  app.score = 1.23456;
  const auto cells = [&app](std::optional<std::string> currency = std::nullopt) { return T::planRow(app, 12, currency); };
  EXPECT_EQ(cells()[0], (TileCell{"12", TileTone::tertiary}));
  EXPECT_EQ(cells()[2].text, "1.23");
  for (int column : {3, 4, 5, 6, 7}) EXPECT_EQ(cells()[static_cast<std::size_t>(column)].text, "\u2014") << column;

  const std::pair<double, TileCell> crashes[] = {{3.0, {"3", TileTone::red}}, {2.5, {"2.5", TileTone::red}},
                                                  {0.0, {"0", TileTone::tertiary}}};
  for (const auto& c : crashes) {
    app.crashesUrgency = c.first;
    EXPECT_EQ(cells()[3], c.second);
  }
  const std::pair<std::int64_t, TileCell> installs[] = {{12, {"+12", TileTone::green}}, {0, {"0", TileTone::green}},
                                                         {-4, {"-4", TileTone::red}}};
  for (const auto& c : installs) {
    app.netInstalls7d = c.first;
    EXPECT_EQ(cells()[4], c.second);
  }
  app.unansweredReviews = 0;
  EXPECT_EQ(cells()[5], (TileCell{"0", TileTone::tertiary}));
  app.unansweredReviews = 5;
  EXPECT_EQ(cells()[5], (TileCell{"5", TileTone::orange}));
  app.admobRevenue30d = 12.5;
  EXPECT_EQ(cells()[6].text, "$12.50");
  EXPECT_EQ(cells("EUR")[6].text, "\u20ac12.50");
  const std::pair<std::int64_t, const char*> dau[] = {{999, "999"}, {1000, "1.0K"}, {12345, "12.3K"}, {1500000, "1.5M"}};
  for (const auto& c : dau) EXPECT_EQ(T::planDau(c.first), c.second);
}

TEST(TileTexts, DigestFiguresDashSourcesThatAreNotOkButCountSnapshotsWhateverTheirAge) {
  PortfolioAggregates aggregates;
  auto figure = [&aggregates](std::size_t row) { return T::digestFigures(aggregates)[row].second; };
  EXPECT_EQ(figure(0), "\u2014");
  EXPECT_EQ(figure(4), "\u2014");
  EXPECT_EQ(figure(6), "0");
  aggregates.admob = PortfolioAggregates::AdmobAnswer{};
  aggregates.admob->currency = "USD";
  aggregates.admob->total7d = 1234.5;
  EXPECT_EQ(figure(0), "$1234.50 (\u2014 vs prior)");
  const std::pair<double, const char*> changes[] = {{0, "0%"}, {12.0, "+12%"}, {12.34, "+12.3%"}, {-5.5, "-5.5%"}};
  for (const auto& c : changes) {
    aggregates.admob->total7dVsPriorPct = c.first;
    EXPECT_EQ(figure(0), std::string("$1234.50 (") + c.second + " vs prior)");
  }
  aggregates.admob->status = "needsReauth";
  EXPECT_EQ(figure(0), "\u2014");
  EXPECT_EQ(figure(1), "\u2014");
  aggregates.dau = PortfolioAggregates::DauAnswer{"partial", 120, 98.5, {}};
  EXPECT_EQ(figure(3), "\u2014");
  aggregates.dau->status = "ok";
  EXPECT_EQ(figure(3), "120 / 98.5");
  aggregates.dau->totalDauAvg30d = 98.0;
  EXPECT_EQ(figure(3), "120 / 98");
  aggregates.crashes = PortfolioCrashSnapshot{};
  aggregates.crashes->status = AggregatorStatus::stale;
  aggregates.crashes->totalUrgent = 4;
  aggregates.reviews = PortfolioReviewSnapshot{};
  EXPECT_EQ(figure(4), "0");
  EXPECT_EQ(figure(5), "4");
  aggregates.crashes->totalUrgentAll = 9;
  EXPECT_EQ(figure(5), "9");
  EXPECT_EQ(T::numberText(1.0 / 0.0), "inf");
}

TEST(TileTexts, MoverNumbersUseTheRealMinusAndTheUnitOfTheCount) {
  EXPECT_EQ(T::signedCompactCount(1234), "+1.2K");
  EXPECT_EQ(T::signedCompactCount(-87), "\u221287");
  EXPECT_EQ(T::signedCompactCount(-1500), "\u22121.5K");
  EXPECT_EQ(T::signedCompactCount(999950), "+1000.0K");
  EXPECT_EQ(T::signedCompactCount(0), "0");
  EXPECT_EQ(T::signedCompactCount(INT64_MIN).substr(0, 3), "\u2212");
  EXPECT_EQ(T::signedCount(-1500), "\u22121,500");
  EXPECT_EQ(T::signedCount(1234567), "+1,234,567");
  EXPECT_EQ(T::signedPercent("%.0f", 12.3), "+12%");
  EXPECT_EQ(T::signedPercent("%.1f", 0), "+0.0%");
  EXPECT_EQ(T::signedPercent("%.1f", -4.24), "\u22124.2%");
}

TEST(TileTexts, MoversSkipAppsWithoutBothDaysAndBreakTiesByListOrder) {
  const auto app = [](std::string id, std::optional<std::int64_t> today, std::optional<std::int64_t> yesterday) {
    PlayInsightsAppSummary made;
    made.appID = id;
    made.appName = id;
    made.installsToday = today;
    made.installsYesterday = yesterday;
    return made;
  };
  const std::vector<PlayInsightsAppSummary> perApp = {app("up1", 15, 5),  app("flat", 3, 3),   app("down1", 0, 4),
                                                       app("up2", 20, 10), app("half", 9, std::nullopt),
                                                       app("down2", 1, 5)};
  const T::MoverPick pick = T::tileMovers(perApp);
  ASSERT_TRUE(pick.gainer && pick.loser);
  EXPECT_EQ(pick.gainer->app.appID, "up1");
  EXPECT_EQ(pick.loser->app.appID, "down2");
  const T::MoverLists lists = T::modalMovers(perApp);
  ASSERT_EQ(lists.gainers.size(), 2u);
  EXPECT_EQ(lists.gainers[0].app.appID, "up1");
  ASSERT_EQ(lists.losers.size(), 2u);
  EXPECT_EQ(lists.losers[0].app.appID, "down1");
  EXPECT_FALSE(T::tileMovers({app("flat", 2, 2)}).gainer);
  EXPECT_FALSE(T::tileMovers({app("up", 3, 1)}).loser);

  PlayInsightsPortfolioResponse answer;
  const std::tuple<PlayInsightsStatus, std::optional<std::string>, const char*> lines[] = {
      {PlayInsightsStatus::noData, std::nullopt, "no Play data yet"},
      {PlayInsightsStatus::needsPermission, std::nullopt, "Play bucket permission missing"},
      {PlayInsightsStatus::needsProvisioning, std::nullopt, "no Play bucket linked yet"},
      {PlayInsightsStatus::badUri, std::nullopt, "bad_uri"},
      {PlayInsightsStatus::badUri, std::string("gs:// only"), "gs:// only"},
      {PlayInsightsStatus::error, std::nullopt, "error"}};
  for (const auto& line : lines) {
    answer.status = std::get<0>(line);
    answer.detail = std::get<1>(line);
    EXPECT_EQ(T::moversStatusLine(answer), std::get<2>(line));
  }
}

TEST(TileTexts, AttentionChipsNameDegradedSourcesInKeyOrderAndTheTotalTakesTheWorstSeverity) {
  std::map<std::string, AttentionSourceStatus> sources;
  for (const char* key : {"stale_release", "review", "failed_deploy", "crash", "cert"}) sources[key].ok = false;
  sources["review"].ok = true;
  sources["review"].stale = true;
  sources["fresh"] = AttentionSourceStatus{};
  sources["mystery"].ok = false;
  EXPECT_EQ(T::attentionSourceChips(sources),
            (std::vector<std::string>{"\u26a0 certs unavailable", "\u26a0 crashes unavailable", "\u26a0 deploys unavailable",
                                      "\u26a0 mystery unavailable", "\u26a0 reviews stale",
                                      "\u26a0 release age unavailable"}));
  EXPECT_EQ(T::attentionTotalTone({0, 0, 3, 3}), TileTone::primary);
  EXPECT_EQ(T::attentionTotalTone({1, 2, 0, 3}), TileTone::red);
  EXPECT_EQ(T::attentionTotalTone({0, 2, 1, 3}), TileTone::orange);
  PortfolioAttentionSnapshot snapshot;
  snapshot.generatedAt = tileNow() - 300s;
  snapshot.items.resize(1);
  EXPECT_EQ(T::attentionSummary(snapshot, tileNow()), "1 item \u00b7 5m ago");
  snapshot.items.resize(2);
  EXPECT_EQ(T::attentionSummary(snapshot, tileNow()), "2 items \u00b7 5m ago");
  EXPECT_EQ(T::attentionKindLabel(AttentionKind::staleRelease), "stale release");
}

TEST(TileTexts, CrashInboxGroupsErrorsByRawStatusAndCountsWithGrouping) {
  const auto error = [](std::string id, AppCrashError::Status status) {
    return AppCrashError{std::move(id), "name", status, std::nullopt};
  };
  const auto groups = T::crashErrorGroups({error("a", AppCrashError::Status::needsReauth),
                                           error("b", AppCrashError::Status::error),
                                           error("c", AppCrashError::Status::needsReauth)});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, AppCrashError::Status::error);
  EXPECT_EQ(groups[1].second.size(), 2u);
  EXPECT_EQ(groups[1].second[1].appId, "c");
  EXPECT_EQ(T::crashStatusLabel(AppCrashError::Status::needsReauth), "need re-auth");
  EXPECT_EQ(T::crashVisibleCount(10, false), 10u);
  EXPECT_EQ(T::crashVisibleCount(11, false), 10u);
  EXPECT_EQ(T::crashVisibleCount(11, true), 11u);

  PortfolioCrashSnapshot snapshot;
  snapshot.topCrashes.resize(7);
  EXPECT_EQ(T::crashSummary(snapshot, tileNow()), "top 7 of 7 crashes");
  snapshot.totalUrgentAll = 40;
  snapshot.fetchedAt = tileNow() - 2h;
  EXPECT_EQ(T::crashSummary(snapshot, tileNow()), "top 7 of 40 crashes \u00b7 2h ago");
  CrashItem crash;
  crash.eventCount = 1;
  crash.userCount = 0;
  EXPECT_EQ(T::crashCounts(crash), "1 event \u00b7 0 users");
  crash.eventCount = 1234;
  crash.userCount = 1;
  EXPECT_EQ(T::crashCounts(crash), "1,234 events \u00b7 1 user");
  EXPECT_EQ(T::crashPlatformBadge("android"), "iOS");
  EXPECT_EQ(T::crashPlatformBadge("ANDROID"), "Android");
  EXPECT_EQ(T::crashUrgency(87.9), "87");
  EXPECT_EQ(T::crashUrgency(1234.0), "1234");
  EXPECT_EQ(T::crashUrgency(0.0 / 0.0), "\u2014");
}

TEST(TileTexts, StarsAreHeldToFiveAndAgesTurnOrangeWhenStale) {
  EXPECT_EQ(T::reviewStars(std::nullopt), "\u2606\u2606\u2606\u2606\u2606");
  EXPECT_EQ(T::reviewStars(3), "\u2605\u2605\u2605\u2606\u2606");
  EXPECT_EQ(T::reviewStars(9), "\u2605\u2605\u2605\u2605\u2605");
  EXPECT_EQ(T::reviewStars(-2), "\u2606\u2606\u2606\u2606\u2606");
  EXPECT_EQ(T::reviewInboxSummary(4, 1), "4 unanswered across 1 app");
  EXPECT_EQ(T::reviewInboxSummary(0, 0), "0 unanswered across 0 apps");

  EXPECT_FALSE(T::snapshotAge(std::nullopt, true, "crash sweep", tileNow(), ""));
  const auto fresh = T::snapshotAge(tileNow() - 30s, false, "review sweep", tileNow(), "Jan 1, 2027 8:00 AM");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->text, "as of 30s ago");
  EXPECT_EQ(fresh->tooltip, "Last review sweep: Jan 1, 2027 8:00 AM");
  EXPECT_EQ(T::snapshotAge(tileNow() - 30s, false, "review sweep", tileNow() + 60s, "")->text, "as of 1m ago");
  EXPECT_EQ(T::snapshotAge(tileNow() + 5s, false, "crash sweep", tileNow(), "")->text, "as of 0s ago");
  const auto stale = T::snapshotAge(tileNow() - 26h, true, "crash sweep", tileNow(), "");
  EXPECT_TRUE(stale->stale);
  EXPECT_EQ(stale->text, "\u26a0 stale \u00b7 1d ago");
  EXPECT_EQ(stale->tooltip, "Last crash sweep was 1d ago \u2014 the daily sweep may be failing. Click \u21bb to re-run it.");
}

TEST(TileSkeletons, BarsFollowTheirTables) {
  const auto widths = [](const SkeletonShapes::Pieces& pieces) {
    std::vector<double> found;
    for (const auto& piece : pieces) found.push_back(piece.rect.width());
    return found;
  };
  EXPECT_EQ(widths(TileSkeletons::count(0, 300)), (std::vector<double>{30, 34}));
  EXPECT_EQ(widths(TileSkeletons::count(3, 300)), (std::vector<double>{30, 34, 64, 48, 48}));
  EXPECT_TRUE(TileSkeletons::rows(0, 300).empty());
  EXPECT_EQ(widths(TileSkeletons::rows(2, 300)), (std::vector<double>{8, 96, 38, 26, 8, 78, 38, 26}));
  EXPECT_EQ(TileSkeletons::rows(9, 300).size(), 24u);  // never a negative name bar
  EXPECT_DOUBLE_EQ(TileSkeletons::planBarWidth(0, 0), 10);  // 16 × 0.62 is under the floor
  EXPECT_DOUBLE_EQ(TileSkeletons::planBarWidth(4, 1), 84 * 0.41);
  EXPECT_EQ(TileSkeletons::planTable(900).size(), 48u);
}

}  // namespace
}  // namespace tw::testing
