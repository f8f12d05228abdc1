#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Agents/AgentGraphLayout.hpp"
#include "Tidewell/Window/Screens/Agents/AgentOverviewSummary.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"

namespace tw {
namespace {

AgentPresence::Client client(std::string id, std::string host = "h", std::int64_t connections = 1, bool oneShot = false,
                             std::int64_t inflight = 0) {
  AgentPresence::Client c;
  c.id = std::move(id);
  c.host = std::move(host);
  c.connections = connections;
  c.isOneShot = oneShot;
  c.inflight = inflight;
  return c;
}

ToolActivityLog::ToolStats stats(std::string tool, std::int64_t calls, std::int64_t totalMs = 0) {
  auto s = ToolActivityLog::ToolStats::make(std::move(tool));
  s.calls = calls;
  s.totalMs = totalMs;
  return s;
}

ToolActivityLog::CallRecord activeCall(std::string tool) {
  ToolActivityLog::CallRecord call;
  call.tool = std::move(tool);
  return call;
}

std::vector<double> ys(const AgentGraphLayout& layout) {
  std::vector<double> out;
  for (const auto& node : layout.clients) out.push_back(node.point.y);
  return out;
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 0.01) << "row " << i;
}

TEST(AgentOverviewSummaryTest, CountsPersistentClientsPerHostAndOneShotCallsApart) {
  AgentPresence presence;
  presence.clients = {client("a1", "A", 3), client("b", "B", 4), client("a2", "A", 1), client("c", "C", 0)};
  presence.clients[1].isEmbedded = true;
  auto cli = client("cli", "A", 5, true);
  cli.calls = 7;
  cli.isEmbedded = true;
  presence.clients.push_back(cli);

  EXPECT_EQ(AgentOverviewSummary::make(std::nullopt, presence, 3), AgentOverviewSummary::empty());

  ToolActivityLog::Snapshot snapshot;
  snapshot.active = {activeCall("x"), activeCall("y")};
  snapshot.lifetimeCalls = 40;
  snapshot.lifetimeErrors = 2;
  snapshot.retainedCalls = 30;
  const auto summary = AgentOverviewSummary::make(snapshot, presence, std::nullopt);
  EXPECT_EQ(summary.connected, 8);
  EXPECT_EQ(summary.embedded, 4);
  EXPECT_EQ(summary.recentCLICalls, 7);
  EXPECT_EQ(summary.groups, (std::vector<AgentOverviewSummary::Group>{{"A", 4}, {"B", 4}, {"C", 0}}));
  EXPECT_EQ(summary.inflight, 2);
  EXPECT_EQ(summary.lifetimeCalls, 40);
  EXPECT_EQ(summary.lifetimeErrors, 2);
  EXPECT_EQ(summary.retainedCalls, 30);
  EXPECT_EQ(AgentOverviewSummary::make(snapshot, presence, 9).inflight, 9);
}

TEST(AgentGraphLayoutTest, EmptyInputsGiveOnlyACentredHub) {
  const auto layout = AgentGraphLayout::make({}, {}, {900, 516});
  EXPECT_EQ(layout.hub, (AgentGraphLayout::Point{450, 258}));
  EXPECT_TRUE(layout.clients.empty());
  EXPECT_TRUE(layout.tools.empty());
  EXPECT_TRUE(layout.edges.empty());
  EXPECT_EQ(layout.hiddenClientCount, 0);
  EXPECT_EQ(layout.hiddenToolCount, 0);
  EXPECT_FALSE(layout.hasSteadyActivity());
}

TEST(AgentGraphLayoutTest, ColumnsRowsAndEdgesMeetTheBoxes) {
  AgentPresence presence;
  presence.clients = {client("a"), client("b"), client("c")};
  ToolActivityLog::Snapshot snapshot;
  snapshot.tools = {stats("t", 9, 100)};
  const auto layout = AgentGraphLayout::make(snapshot, presence, {900, 516});
  ASSERT_EQ(layout.clients.size(), 3u);
  EXPECT_DOUBLE_EQ(layout.clients[0].point.x, 153);
  expectNear(ys(layout), {200, 258, 316});
  ASSERT_EQ(layout.tools.size(), 1u);
  EXPECT_EQ(layout.tools[0].point, (AgentGraphLayout::Point{747, 258}));
  EXPECT_EQ(layout.tools[0].averageMs, 11);

  ASSERT_EQ(layout.edges.size(), 4u);
  EXPECT_EQ(layout.edges[0].id, "client:a");
  EXPECT_EQ(layout.edges[0].side, AgentGraphLayout::Edge::Side::client);
  EXPECT_EQ(layout.edges[0].from, (AgentGraphLayout::Point{259, 200}));
  EXPECT_EQ(layout.edges[0].to, (AgentGraphLayout::Point{364, 258}));
  EXPECT_EQ(layout.edges[3].id, "tool:t");
  EXPECT_EQ(layout.edges[3].from, (AgentGraphLayout::Point{536, 258}));
  EXPECT_EQ(layout.edges[3].to, (AgentGraphLayout::Point{641, 258}));
  EXPECT_DOUBLE_EQ(layout.edges[3].weight, 2);

  const auto narrow = AgentGraphLayout::make(snapshot, presence, {600, 516});
  EXPECT_DOUBLE_EQ(narrow.clients[0].point.x, 118);
  EXPECT_DOUBLE_EQ(narrow.tools[0].point.x, 482);
}

TEST(AgentGraphLayoutTest, OneShotClientsHangBelowWhileTheyFit) {
  struct Case {
    int persistent, oneShot;
    double height;
    std::vector<double> rows;
  };
  const Case cases[] = {
      {2, 1, 516, {229, 287, 345}},
      {1, 2, 516, {258, 316, 374}},
      {4, 3, 300, {34, 72.67, 111.33, 150, 188.67, 227.33, 266}},
      {0, 1, 300, {150}},
  };
  for (const auto& c : cases) {
    AgentPresence presence;
    for (int i = 0; i < c.persistent; ++i) presence.clients.push_back(client("p" + std::to_string(i)));
    for (int i = 0; i < c.oneShot; ++i) presence.clients.push_back(client("o" + std::to_string(i), "h", 0, true));
    SCOPED_TRACE(::testing::Message() << c.persistent << "+" << c.oneShot << " in " << c.height);
    expectNear(ys(AgentGraphLayout::make({}, presence, {900, c.height})), c.rows);
  }
  EXPECT_EQ(AgentGraphLayout::columnPositions(3, 60), (std::vector<double>{30, 30, 30}));
  EXPECT_TRUE(AgentGraphLayout::columnPositions(0, 60).empty());
}

TEST(AgentGraphLayoutTest, EdgeWeightBurstRatesAndCatalogueTraits) {
  const std::pair<std::int64_t, double> weights[] = {{-4, 1}, {0, 1}, {9, 2}, {98, 2.99564}, {99, 3}, {5000, 3}};
  for (const auto& [calls, weight] : weights) EXPECT_NEAR(AgentGraphLayout::edgeWeight(calls), weight, 1e-4) << calls;

  const ToolDescriptor* readOnly = nullptr;
  const ToolDescriptor* destructive = nullptr;
  for (const auto& descriptor : CommandCatalog::all()) {
    if (!readOnly && descriptor.traits.readOnly) readOnly = &descriptor;
    if (!destructive && descriptor.traits.destructive) destructive = &descriptor;
  }
  ASSERT_TRUE(readOnly && destructive);

  AgentPresence presence;
  presence.clients = {client("a"), client("b")};
  presence.bursts = {{.id = "a", .calls = 5, .seconds = 0.4, .tool = readOnly->name},
                     {.id = "b", .calls = 30, .seconds = 10, .tool = readOnly->name}};
  ToolActivityLog::Snapshot snapshot;
  snapshot.tools = {stats(readOnly->name, 5), stats(destructive->name, 3), stats("no_such_tool", 1)};
  snapshot.active = {activeCall(destructive->name)};
  const auto layout = AgentGraphLayout::make(snapshot, presence, {900, 516});

  EXPECT_EQ(layout.clients[0].burstPerSecond, 5.0);
  EXPECT_EQ(layout.clients[1].burstPerSecond, 3.0);
  ASSERT_EQ(layout.tools.size(), 3u);
  EXPECT_EQ(layout.tools[0].id, readOnly->name);
  EXPECT_EQ(layout.tools[0].burstPerSecond, 8.0);
  EXPECT_TRUE(layout.tools[0].readOnly);
  EXPECT_TRUE(layout.tools[1].destructive);
  EXPECT_EQ(layout.tools[1].inflight, 1);
  EXPECT_FALSE(layout.tools[1].burstPerSecond);
  EXPECT_FALSE(layout.tools[2].readOnly || layout.tools[2].destructive);

  const auto& burstEdge = layout.edges[2];
  EXPECT_TRUE(burstEdge.isActive && burstEdge.isCaution);
  const auto& busyEdge = layout.edges[3];
  EXPECT_TRUE(busyEdge.isActive);
  EXPECT_FALSE(busyEdge.isCaution);
  EXPECT_FALSE(layout.edges[4].isActive);
  EXPECT_TRUE(layout.hasSteadyActivity());
}

TEST(AgentGraphLayoutTest, BusyClientsDisplaceIdleOnesUpToTheCap) {
  AgentPresence presence;
  for (int i = 0; i < 11; ++i) presence.clients.push_back(client("c" + std::to_string(i)));
  presence.clients[10].inflight = 1;
  auto layout = AgentGraphLayout::make({}, presence, {900, 516});
  ASSERT_EQ(layout.clients.size(), 10u);
  EXPECT_EQ(layout.clients[8].id, "c8");
  EXPECT_EQ(layout.clients[9].id, "c10");
  EXPECT_EQ(layout.hiddenClientCount, 1);

  // A bursting client is hot too; with every visible place hot the newcomer stays hidden.
  for (int i = 0; i < 9; ++i) presence.clients[static_cast<std::size_t>(i)].inflight = 1;
  presence.bursts = {{.id = "c9", .calls = 100, .seconds = 20, .tool = "t"}};
  layout = AgentGraphLayout::make({}, presence, {900, 516});
  EXPECT_EQ(layout.clients.back().id, "c9");
  EXPECT_EQ(layout.hiddenClientCount, 1);
}

TEST(AgentGraphLayoutTest, ToolsInFlightAreNeverHidden) {
  ToolActivityLog::Snapshot snapshot;
  for (int i = 0; i < 13; ++i) snapshot.tools.push_back(stats("t" + std::to_string(10 + i), 100 - i));
  snapshot.active = {activeCall("t22")};
  auto layout = AgentGraphLayout::make(snapshot, {}, {900, 516});
  ASSERT_EQ(layout.tools.size(), 12u);
  EXPECT_EQ(layout.tools[10].id, "t20");
  EXPECT_EQ(layout.tools[11].id, "t22");
  EXPECT_EQ(layout.hiddenToolCount, 1);

  for (int i = 0; i < 12; ++i) snapshot.active.push_back(activeCall("t" + std::to_string(10 + i)));
  layout = AgentGraphLayout::make(snapshot, {}, {900, 516});
  EXPECT_EQ(layout.tools.size(), 13u);
  EXPECT_EQ(layout.hiddenToolCount, 0);

  // Known only from a call in flight: a node with no calls and no average, ranked last.
  snapshot.tools.clear();
  snapshot.active = {activeCall("zeta")};
  snapshot.tools.push_back(stats("alpha", 2, 10));
  layout = AgentGraphLayout::make(snapshot, {}, {900, 516});
  ASSERT_EQ(layout.tools.size(), 2u);
  EXPECT_EQ(layout.tools[1].id, "zeta");
  EXPECT_EQ(layout.tools[1].calls, 0);
  EXPECT_EQ(layout.tools[1].averageMs, 0);
}

TEST(AgentGraphLayoutTest, PreferredHeightAndRowCounts) {
  const std::tuple<int, int, double> heights[] = {{1, 0, 300}, {5, 3, 300},  {6, 2, 340},  {8, 8, 428},
                                                  {11, 0, 516}, {11, 11, 560}, {3, 13, 600}, {12, 12, 600}};
  for (const auto& [clientRows, toolRows, height] : heights)
    EXPECT_DOUBLE_EQ(AgentGraphLayout::preferredHeight(clientRows, toolRows), height) << clientRows << "," << toolRows;

  std::vector<AgentPresence::Client> clients = {client("a"), client("b"), client("c")};
  EXPECT_EQ(AgentGraphLayout::clientRowCount(clients), 4);
  clients.push_back(client("d", "h", 0, true));
  clients.push_back(client("e", "h", 0, true));
  EXPECT_EQ(AgentGraphLayout::clientRowCount(clients), 5);
}

}  // namespace
}  // namespace tw
