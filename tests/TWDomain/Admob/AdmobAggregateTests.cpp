#include <gtest/gtest.h>

#include "TWDomain/Admob/AdmobAggregate.hpp"
#include "TWDomain/AppSummary.hpp"

namespace tw {
namespace {

AdmobRow earning(const std::string& date, const std::string& app, double usd, std::int64_t impressions = 0) {
  AdmobRow row;
  row.date = date;
  row.admobAppID = app;
  row.earningsUSD = usd;
  row.impressions = impressions;
  return row;
}

AdmobAppEntry linkedTo(const std::string& publicId, const std::string& internalId = "") {
  return {publicId, internalId, "android", std::nullopt};
}

AdmobAggregate::PortfolioInput portfolioOn(CivilDay today, std::int64_t days) {
  AdmobAggregate::PortfolioInput input;
  input.today = today;
  input.seriesEnd = today;
  input.seriesStart = CivilDay::fromJulianDayNumber(today.julianDayNumber() - (days - 1));
  return input;
}

TEST(AdmobAggregation, EmptyRowsGiveZeroTotalsAndAZeroSeries) {
  const AdmobPortfolioResponse response = AdmobAggregate::portfolio(portfolioOn({2024, 3, 10}, 3));
  EXPECT_EQ(response.status, AdmobPortfolioStatus::ok);
  EXPECT_EQ(response.total30d, 0.0);
  EXPECT_EQ(response.total7dVsPriorPct, std::nullopt);
  ASSERT_EQ(response.series.size(), 3u);
  EXPECT_EQ(response.series.front().date, "2024-03-08");
  EXPECT_TRUE(response.series.back().isPartial);
  EXPECT_TRUE(response.todayProvisional);
  EXPECT_EQ(response.currency, "USD");
}

TEST(AdmobAggregation, WindowsChangesAndAttribution) {
  AdmobAggregate::PortfolioInput input = portfolioOn({2024, 3, 20}, 7);
  input.linked = {{"weather", linkedTo("ca-app-pub-1~1", "42")}, {"tides", linkedTo("ca-app-pub-1~2")}};
  AppSummary weather;
  weather.id = "weather";
  weather.name = "Weather Now";
  input.apps = {weather};
  input.rows = {earning("2024-03-20", "ca-app-pub-1~1", 10, 3), earning("2024-03-19", "42", 5),
                earning("2024-03-10", "ca-app-pub-1~2", 10),  // prior week of the portfolio
                earning("2024-03-18", "unlinked", 0.0001), earning("2024-02-30", "ca-app-pub-1~2", 99)};
  input.mediation = {{earning("2024-03-20", "ca-app-pub-1~1", 1)}, true, std::nullopt};
  const AdmobPortfolioResponse response = AdmobAggregate::portfolio(input);
  EXPECT_EQ(response.totalToday, 11.0);
  EXPECT_EQ(response.total7d, 16.0001);
  EXPECT_EQ(response.total7dVsPriorPct, 60.0);
  EXPECT_EQ(response.mediationTotalToday, 1.0);
  ASSERT_EQ(response.perApp.size(), 2u);
  EXPECT_EQ(response.perApp[0].appName, "Weather Now");
  EXPECT_EQ(response.perApp[0].yesterdayEarnings, 5.0);  // matched through the internal id
  EXPECT_EQ(response.perApp[0].ecpmToday, 3666.6667);
  EXPECT_EQ(response.perApp[1].appName, "tides");  // an undated row still gives it a summary
  EXPECT_EQ(response.perApp[1].todayEarnings, 0.0);
  EXPECT_EQ(response.series.back().earningsUSD, 11.0);
  EXPECT_EQ(response.linkedAppCount, 2);
}

TEST(AdmobAggregation, EarnersOrderAndTopFive) {
  std::vector<AdmobAppEarningsSummary> summaries;
  for (const auto& [id, today, yesterday] : std::vector<std::tuple<std::string, double, double>>{
           {"b", 1, 1}, {"a", 1, 1}, {"c", 1, 2}, {"d", 5, 0}}) {
    AdmobAppEarningsSummary summary;
    summary.appID = id;
    summary.todayEarnings = today;
    summary.yesterdayEarnings = yesterday;
    summaries.push_back(summary);
  }
  AdmobAggregate::sortByEarnings(summaries);
  std::vector<std::string> order;
  for (const auto& summary : summaries) order.push_back(summary.appID);
  EXPECT_EQ(order, (std::vector<std::string>{"d", "c", "a", "b"}));

  AdmobAggregate::PortfolioInput input = portfolioOn({2024, 3, 20}, 1);
  for (int i = 0; i < 6; ++i) {
    const std::string id = "ca-app-pub-1~" + std::to_string(i);
    input.linked["app" + std::to_string(i)] = linkedTo(id);
    input.rows.push_back(earning("2024-03-20", id, i + 1));
  }
  const AdmobPortfolioResponse response = AdmobAggregate::portfolio(input);
  EXPECT_EQ(response.perApp.size(), 6u);
  ASSERT_EQ(response.topEarners.size(), 5u);
  EXPECT_EQ(response.topEarners.front().appID, "app5");
}

TEST(AdmobAggregation, AppAnswerStatusAndChanges) {
  AdmobAggregate::AppInput input;
  input.appId = "weather";
  input.today = {2024, 3, 20};
  input.seriesEnd = input.today;
  input.seriesStart = {2024, 3, 14};
  input.rows = {earning("2024-03-20", "x", 0, 0)};
  EXPECT_EQ(AdmobAggregate::app(input).status, AdmobAppStatus::noData);
  input.rows = {earning("2024-03-18", "x", 10), earning("2024-03-10", "x", 15), earning("2024-03-20", "x", 0.00005, 3)};
  const AdmobAppResponse response = AdmobAggregate::app(input);
  EXPECT_EQ(response.status, AdmobAppStatus::ok);
  EXPECT_EQ(response.weekVsPriorWeekPct, -33.3);
  EXPECT_EQ(response.ecpmToday, 0.0333);
  EXPECT_EQ(response.series.size(), 7u);
  EXPECT_EQ(response.toJSON()["monthVsPriorMonthPct"]->isNull(), true);
}

}  // namespace
}  // namespace tw
