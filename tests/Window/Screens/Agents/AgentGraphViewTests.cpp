// The live graph: the words of its boxes, and the view over a snapshot and presence (boxes by
// identifier, clicks, the clock that runs only while something moves). Screenshots for review.
#include <QAbstractButton>

#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Screens/Agents/AgentGraphText.hpp"
#include "Tidewell/Window/Screens/Agents/AgentGraphView.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using Metric = AgentGraphText::Metric;
using testing::saveScreenshot;

AgentGraphLayout::ClientNode clientNode() {
  AgentGraphLayout::ClientNode node;
  node.id = "c1";
  node.host = "Claude Code";
  node.subtitle = "~/apps/notes";
  node.calls = 12;
  return node;
}

TEST(AgentGraphTextTest, ClientDetailsAndMetricsByTheFirstRuleThatApplies) {
  auto node = clientNode();
  EXPECT_EQ(AgentGraphText::clientDetail(node), "~/apps/notes");
  node.panel = "__portfolio__";
  EXPECT_EQ(AgentGraphText::clientDetail(node), "panel portfolio");
  node.panel = "myapp";
  EXPECT_EQ(AgentGraphText::clientDetail(node), "panel myapp");

  EXPECT_EQ(AgentGraphText::clientMetric(node), (Metric{"12", "calls", Metric::Tint::none}));
  node.isOneShot = true;
  EXPECT_EQ(AgentGraphText::clientMetric(node), (Metric{"12", "recent", Metric::Tint::none}));
  node.inflight = 2;
  EXPECT_EQ(AgentGraphText::clientMetric(node), (Metric{"2", "in flight", Metric::Tint::accent}));
  node.burstPerSecond = 4.6;
  EXPECT_EQ(AgentGraphText::clientMetric(node), (Metric{"5/s", "calls", Metric::Tint::orange}));
  EXPECT_EQ(AgentGraphText::formatCallRate(2.5), "3/s");
  EXPECT_EQ(AgentGraphText::clientLabel(clientNode()), "Client Claude Code · ~/apps/notes, 0 in flight, 12 calls");
}

TEST(AgentGraphTextTest, ToolSubtitlesAndMetrics) {
  AgentGraphLayout::ToolNode tool;
  tool.id = "app_read";
  tool.readOnly = true;
  EXPECT_EQ(AgentGraphText::toolSubtitle(tool), "read-only");
  tool.readOnly = false;
  EXPECT_EQ(AgentGraphText::toolSubtitle(tool), "write");
  tool.averageMs = 350;
  tool.destructive = true;
  EXPECT_EQ(AgentGraphText::toolSubtitle(tool), "avg 350 ms · destructive");
  tool.averageMs = 1500;
  tool.destructive = false;
  EXPECT_EQ(AgentGraphText::toolSubtitle(tool), "avg 1.5 s");

  tool.destructive = true;
  tool.inflight = 1;
  EXPECT_EQ(AgentGraphText::toolMetric(tool), (Metric{"1", "in flight", Metric::Tint::orange}));
  tool.destructive = false;
  EXPECT_EQ(AgentGraphText::toolMetric(tool).tint, Metric::Tint::accent);
  EXPECT_EQ(AgentGraphText::hubLabel(false, 2, 1), "MCP gateway not running, 2 clients, 1 in flight");
}

class AgentGraphViewTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::offscreenApplication(); }
};

TEST_F(AgentGraphViewTest, BoxesCarryIdentifiersAndHandTheirNodeToTheScreen) {
  AgentGraphView view;
  view.resize(900, 300);
  std::vector<std::string> clients, tools;
  view.onSelectClient = [&](const AgentGraphLayout::ClientNode& node) { clients.push_back(node.origin); };
  view.onSelectTool = [&](const AgentGraphLayout::ToolNode& node) { tools.push_back(node.id); };
  view.show();
  EXPECT_EQ(view.height(), 300) << "no clients and no tools: the height of one client row";
  EXPECT_TRUE(view.findChildren<QAbstractButton*>().isEmpty());
  saveScreenshot(&view, "agents-graph-empty");

  AgentPresence presence;
  AgentPresence::Client client;
  client.id = "agent:claude-code|/apps/notes";
  client.origin = "agent:claude-code";
  client.host = "Claude Code";
  client.subtitle = "~/apps/notes";
  client.connections = 3;
  client.inflight = 1;
  presence.clients = {client};
  ToolActivityLog::Snapshot snapshot;
  auto stats = ToolActivityLog::ToolStats::make("app_read");
  stats.calls = 4;
  snapshot.tools = {stats};
  ToolActivityLog::CallRecord running;
  running.id = "call-1";
  running.tool = "app_read";
  running.caller.origin = "agent:claude-code";
  running.caller.cwd = "/apps/notes";
  snapshot.active = {running};
  view.setInputs(snapshot, presence, 1, true);

  auto* clientBox = view.findChild<QAbstractButton*>("agent-activity-node-client-" + QString::fromStdString(AXID::slug(client.id)));
  auto* toolBox = view.findChild<QAbstractButton*>("agent-activity-node-tool-" + QString::fromStdString(AXID::slug("app_read")));
  ASSERT_NE(clientBox, nullptr);
  ASSERT_NE(toolBox, nullptr);
  EXPECT_TRUE(clientBox->accessibleName().startsWith("Client Claude Code · ~/apps/notes"));
  clientBox->click();
  toolBox->click();
  EXPECT_EQ(clients, std::vector<std::string>{"agent:claude-code"});
  EXPECT_EQ(tools, std::vector<std::string>{"app_read"});
  saveScreenshot(&view, "agents-graph-active");

  // The clock runs while a call is in flight and stops for Reduce Motion, hiding and idleness.
  EXPECT_EQ(view.animating(), view.layout().hasSteadyActivity());
  ControlEnvironment::setReduceMotion(&view, true);
  EXPECT_FALSE(view.animating());
  ControlEnvironment::setReduceMotion(&view, false);
  view.setInputs(ToolActivityLog::Snapshot{}, presence, 0, true);
  EXPECT_TRUE(view.findChild<QAbstractButton*>("agent-activity-node-tool-" + QString::fromStdString(AXID::slug("app_read"))) == nullptr);
  EXPECT_FALSE(view.animating() && !view.layout().hasSteadyActivity());
  view.hide();
  EXPECT_FALSE(view.animating());
}

TEST(AgentGraphPulseTest, ThePulseSwingsBetweenHalfAndFull) {
  for (double t = 0; t < 3; t += 0.05) {
    const double pulse = AgentGraphView::pulse(t);
    EXPECT_GE(pulse, 0.55 - 1e-9);
    EXPECT_LE(pulse, 1.0 + 1e-9);
  }
  EXPECT_NEAR(AgentGraphView::pulse(0), 0.55, 1e-9);
}

}  // namespace
}  // namespace tw
