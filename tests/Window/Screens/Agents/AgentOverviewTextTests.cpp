#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Agents/AgentOverviewText.hpp"

namespace tw {
namespace {

using namespace AgentOverviewText;

TEST(AgentOverviewTextTest, ErrorSharesRoundHalvesAwayFromZero) {
  const std::tuple<std::int64_t, std::int64_t, long long> cases[] = {
      {0, 0, 0}, {3, 1, 33}, {2, 1, 50}, {200, 1, 1}, {201, 1, 0}, {8, 1, 13}};
  for (const auto& [calls, errors, share] : cases) EXPECT_EQ(errorShare(calls, errors), share) << calls << "/" << errors;
  AgentOverviewSummary summary;
  summary.lifetimeCalls = 3;
  summary.lifetimeErrors = 1;
  summary.retainedCalls = 2;
  EXPECT_EQ(joined(totalsRows(summary)), "lifetime  3 calls · 1 errors (33%)\nretained  2 calls in history");
}

TEST(AgentOverviewTextTest, ClientRowsAndAccessRows) {
  AgentOverviewSummary summary;
  EXPECT_TRUE(clientRows(summary).empty());
  summary.recentCLICalls = 4;
  EXPECT_EQ(clientRows(summary), (Rows{{"command line", "4 calls just now"}}));
  summary.groups = {{"Claude Code", 2}};
  summary.embedded = 1;
  EXPECT_EQ(clientRows(summary).size(), 3u);

  TWConfig::Agent agent;
  EXPECT_EQ(accessRows(agent), (Rows{{"profile", "full"}, {"destructive", "allowed"}, {"deny list", "empty"}}));
  agent.allowDestructive = false;
  agent.denyTools = {"app_delete", "deploy_start"};
  EXPECT_EQ(accessRows(agent)[1].second, "blocked");
  EXPECT_EQ(accessRows(agent)[2].second, "app_delete, deploy_start");
  EXPECT_EQ(accessHeadline(false), "Agent surface disabled");
}

TEST(AgentOverviewTextTest, GatewayRowsFallBackFromTheCardsSocketToTheGatewaysToADash) {
  const auto clock = [](Instant) { return std::string("09:30"); };
  GatewayFacts facts;
  facts.home = "/home/dev";
  facts.bundleVersion = "0.1.0";
  facts.catalogHash = "abcdef0123456789";
  EXPECT_EQ(joined(gatewayRows(facts, clock)),
            "socket  \u2013\nthis launch  0 calls \u00b7 0 in flight\nserver  v0.1.0 \u00b7 catalog v1 abcdef01");

  AgentGatewayStats stats;
  stats.socketPath = "/home/dev/.tidewell/agent.sock";
  stats.startedAt = Instant{} + std::chrono::hours(1000);
  stats.toolCalls = 12;
  stats.inflight = 2;
  facts.stats = stats;
  facts.now = *stats.startedAt + std::chrono::minutes(5);
  facts.catalogHash = "abc";
  const Rows rows = gatewayRows(facts, clock);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].first, "up");
  EXPECT_NE(rows[0].second.find(" \u00b7 since 09:30"), std::string::npos) << rows[0].second;
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"socket", "~/.tidewell/agent.sock"}));
  EXPECT_EQ(rows[2].second, "12 calls \u00b7 2 in flight");
  EXPECT_EQ(rows[3].second, "v0.1.0 \u00b7 catalog v1 abc");

  facts.socketPath = "/run/tw.sock";
  EXPECT_EQ(gatewayRows(facts, clock)[1].second, "/run/tw.sock");
}

}  // namespace
}  // namespace tw
