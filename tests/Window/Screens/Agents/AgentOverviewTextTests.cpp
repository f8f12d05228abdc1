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

}  // namespace
}  // namespace tw
