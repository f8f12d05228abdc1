#include <gtest/gtest.h>

#include <limits>

#include "TWDomain/Analytics/CrashAggregator.hpp"

namespace tw {
namespace {

CrashItem rankingRow(std::string platform, std::string issue, std::optional<std::string> version, std::int64_t events,
                   std::int64_t users) {
  CrashItem item;
  item.platform = std::move(platform);
  item.issueId = std::move(issue);
  item.title = "t-" + version.value_or("none");
  item.version = std::move(version);
  item.eventCount = events;
  item.userCount = users;
  return item;
}

TEST(CrashGrouping, MergesOneIssuePerPlatformAndScoresTheCurrentVersion) {
  const std::vector<CrashItem> rows{rankingRow("ANDROID", "x", "1.0.0", 10, 3), rankingRow("ANDROID", "x", "1.1.0", 5, 2),
                                    rankingRow("IOS", "x", "1.1.0", 1, 1)};
  auto current = CrashAggregator::aggregateCrashes(rows, "app", "App", std::string("1.1.0"));
  ASSERT_EQ(current.size(), 2u);
  EXPECT_EQ(current[0].crash.title, "t-1.0.0");
  EXPECT_EQ(current[0].crash.eventCount, 15);
  EXPECT_EQ(current[0].crash.userCount, 5);
  EXPECT_EQ(current[0].versions, (std::vector<std::string>{"1.0.0", "1.1.0"}));
  EXPECT_TRUE(current[0].isCurrentVersion);
  EXPECT_EQ(current[0].urgencyScore, 5150);
  EXPECT_EQ(current[1].crash.platform, "IOS");

  auto noVersion = CrashAggregator::aggregateCrashes(rows, "app", "App", std::nullopt);
  EXPECT_FALSE(noVersion[0].isCurrentVersion);
  EXPECT_EQ(noVersion[0].appCurrentVersion, std::nullopt);
  EXPECT_EQ(noVersion[0].urgencyScore, 515);
}

TEST(CrashGrouping, TiesTimestampsAndEmptyVersions) {
  CrashItem first = rankingRow("ANDROID", "x", "", 4, 1);
  CrashItem second = rankingRow("ANDROID", "x", "2.0.0", 4, 1);
  second.firstAt = "2025-01-02T00:00:00.000000+00:00";
  CrashItem third = rankingRow("ANDROID", "x", "2.0.0", 1, 1);
  auto items = CrashAggregator::aggregateCrashes({first, second, third}, "app", "app", std::string(""));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].crash.title, "t-");  // the earlier of two equal counts stays
  EXPECT_EQ(items[0].crash.latestAt, std::nullopt);
  EXPECT_EQ(items[0].crash.firstAt, second.firstAt);
  EXPECT_EQ(items[0].versions, (std::vector<std::string>{"2.0.0"}));
  EXPECT_FALSE(items[0].isCurrentVersion);
  EXPECT_TRUE(CrashAggregator::aggregateCrashes({}, "a", "a", std::nullopt).empty());
}

TEST(CrashGrouping, HugeCountsSaturateInsteadOfWrapping) {
  const auto huge = std::numeric_limits<std::int64_t>::max();
  auto items = CrashAggregator::aggregateCrashes(
      {rankingRow("IOS", "x", "1", huge, huge), rankingRow("IOS", "x", "1", huge, huge)}, "a", "a", std::string("1"));
  EXPECT_EQ(items[0].crash.eventCount, huge);
  EXPECT_EQ(items[0].crash.userCount, huge);
  EXPECT_GT(items[0].urgencyScore, 0);
  EXPECT_EQ(items[0].urgencyScore, static_cast<double>(huge));
}

TEST(CrashRanking, KeepsThirtyStableAndCountsApps) {
  std::vector<AggregatedCrashItem> items;
  for (int index = 0; index < 31; ++index) {
    AggregatedCrashItem item;
    item.crash = rankingRow("IOS", std::to_string(index), std::nullopt, 1, 1);
    item.appId = index < 29 ? "a" : "b";
    item.urgencyScore = index < 29 ? 100 + index : 10;  // items 29 and 30 tie for the last place
    items.push_back(item);
  }
  auto ranking = CrashAggregator::rankCrashes(items);
  EXPECT_EQ(ranking.totalUrgent, 30);
  EXPECT_EQ(ranking.totalUrgentAll, 31);
  EXPECT_EQ(ranking.topCrashes.front().crash.issueId, "28");
  EXPECT_EQ(ranking.topCrashes.back().crash.issueId, "29");
  EXPECT_EQ(ranking.appsWithCrashes, 2);

  auto empty = CrashAggregator::rankCrashes({});
  EXPECT_TRUE(empty.topCrashes.empty());
  EXPECT_EQ(empty.totalUrgent + empty.totalUrgentAll + empty.appsWithCrashes, 0);
}

}  // namespace
}  // namespace tw
