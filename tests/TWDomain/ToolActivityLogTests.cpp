#include "TWDomain/Gateway/ToolActivityLog.hpp"

#include <gtest/gtest.h>

#include "GatewayTestSupport.hpp"

namespace tw {
namespace {

using Log = ToolActivityLog;
using Completion = Log::Completion;
using namespace std::chrono_literals;

class ToolActivityLogTests : public test::ActivityLogTest {
 protected:
  AgentContext agent(std::string origin = "agent:codex", std::optional<std::string> cwd = std::nullopt) {
    return caller(std::move(origin), std::move(cwd));
  }

  std::uint64_t start(Log& log, std::int64_t connection, const std::string& tool, const AgentContext& context,
                      Instant at) {
    return log.callStarted(connection, "1", context, tool, std::nullopt, catalog->descriptor(tool), {}, std::nullopt, at);
  }

};

TEST_F(ToolActivityLogTests, ConfigClampsItsCapacities) {
  Log::Config config(0, -3, -1, -2, 1s, 2s);
  EXPECT_EQ(config.historyCapacity, 1);
  EXPECT_EQ(config.closedConnectionCapacity, 0);
  EXPECT_EQ(config.oneShotHistoryCapacity, 1);
  EXPECT_EQ(config.oneShotClosedCapacity, 0);
  auto log = makeLog();
  EXPECT_EQ(log->launch().size(), 8u);
  EXPECT_EQ(log->launch().find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(ToolActivityLogTests, ConnectionsOpenOnceInitializeAndClose) {
  auto log = makeLog();
  log->connectionOpened(7, 4242, t0);
  EXPECT_EQ(log->version(), 1u);
  log->connectionOpened(7, 1, t0 + 5s);  // ignored: already open
  EXPECT_EQ(log->version(), 1u);

  AgentContext context = agent();
  context.clientName = "codex";
  context.session = AgentHello::Session{"codex", "sudoku"};
  log->connectionInitialized(7, context, "core", "2025-06-18", t0 + 1s);
  auto snapshot = log->snapshot(10);
  ASSERT_EQ(snapshot.connections.size(), 1u);
  const auto& record = snapshot.connections[0];
  EXPECT_EQ(record.id, log->launch() + "#7");
  EXPECT_EQ(record.caller.peerPID, 4242);
  EXPECT_EQ(record.caller.origin, "agent:codex");
  EXPECT_EQ(record.caller.sessionAppID, "sudoku");
  EXPECT_EQ(record.profile, "core");
  EXPECT_EQ(record.openedAt, t0);
  EXPECT_EQ(record.initializedAt, t0 + 1s);

  log->connectionClosed(7, t0 + 2s);
  snapshot = log->snapshot(10);
  ASSERT_EQ(snapshot.connections.size(), 1u);
  EXPECT_EQ(snapshot.connections[0].closedAt, t0 + 2s);
  EXPECT_TRUE(log->isDirty());
}

TEST_F(ToolActivityLogTests, AConnectionThatNeverSpokeLeavesNoRecordButStillNotifies) {
  auto log = makeLog();
  log->connectionOpened(1, std::nullopt, t0);
  const auto before = log->version();
  log->connectionClosed(1, t0 + 1s);
  EXPECT_EQ(log->version(), before + 1);
  EXPECT_TRUE(log->snapshot(10).connections.empty());
  EXPECT_FALSE(log->isDirty());
}

TEST_F(ToolActivityLogTests, EventsOutOfOrderAreAbsorbed) {
  auto log = makeLog();
  // A call before the open opens the record itself; the late open is ignored.
  auto seq = start(*log, 3, "echo_run", agent(), t0);
  log->connectionOpened(3, 99, t0 + 1s);
  auto record = log->snapshot(10).connections.at(0);
  EXPECT_EQ(record.caller.origin, "agent:unknown");
  EXPECT_EQ(record.caller.peerPID, std::nullopt);
  EXPECT_EQ(record.openedAt, t0);
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.lastTool, "echo_run");
  log->finishCall(seq, Completion::ok(2, false), 1ms, t0 + 2s);

  // A close first makes a late open, initialize or call leave no open record.
  log->connectionClosed(9, t0);
  log->connectionOpened(9, 1, t0);
  log->connectionInitialized(9, agent(), "full", std::nullopt, t0);
  auto late = start(*log, 9, "echo_run", agent(), t0 + 1s);
  auto snapshot = log->snapshot(10);
  EXPECT_EQ(snapshot.openConnections().size(), 1u);  // only connection 3
  EXPECT_EQ(snapshot.active.size(), 1u);
  log->finishCall(late, Completion::error("bad_input"), 1ms, t0 + 2s);
  snapshot = log->snapshot(10);
  EXPECT_EQ(snapshot.history.front().seq, late);
  EXPECT_EQ(snapshot.openConnections().at(0).errors, 0);
  EXPECT_EQ(snapshot.lifetimeErrors, 1);
}

TEST_F(ToolActivityLogTests, RecentlyClosedIdsAreBounded) {
  auto log = makeLog();
  for (std::int64_t id = 1; id <= 513; ++id) log->connectionClosed(id, t0);
  log->connectionOpened(1, std::nullopt, t0);  // forgotten: opens again
  log->connectionOpened(2, std::nullopt, t0);  // still remembered
  auto open = log->snapshot(0).openConnections();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].connectionID, 1);
}

TEST_F(ToolActivityLogTests, DurationsOutcomesAndStatistics) {
  auto log = makeLog();
  log->connectionOpened(1, std::nullopt, t0);
  auto a = log->callStarted(1, "a", agent(), "echo_run", std::nullopt, catalog->descriptor("echo_run"),
                            {"zeta", "alpha", "Mid"}, "sudoku", t0);
  auto b = start(*log, 1, "echo_run", agent(), t0);
  auto c = start(*log, 1, "no_such_tool", agent(), t0);
  auto d = start(*log, 1, "echo_run", agent(), t0 + 10s);
  EXPECT_EQ(log->snapshot(0).active.at(0).argumentKeys, (std::vector<std::string>{"Mid", "alpha", "zeta"}));

  log->finishCall(a, Completion::ok(120, true), std::chrono::nanoseconds(1499900), t0 + 1s);
  log->finishCall(b, Completion::failed("internal"), std::chrono::microseconds(1500), t0 + 1s);
  log->finishCall(b, Completion::ok(1, false), 1s, t0 + 1s);  // a second finish is ignored
  log->finishCall(c, Completion::cancelled(), std::nullopt, t0 + 2s);
  log->finishCall(d, Completion::ok(0, false), std::nullopt, t0 + 5s);  // finish before start: 0

  auto snapshot = log->snapshot(10);
  ASSERT_EQ(snapshot.history.size(), 4u);
  std::map<std::uint64_t, Log::CallRecord> bySeq;
  for (const auto& call : snapshot.history) bySeq[call.seq] = call;
  EXPECT_EQ(bySeq[a].durationMs, 1);
  EXPECT_EQ(bySeq[a].resultBytes, 120);
  EXPECT_TRUE(bySeq[a].truncated);
  EXPECT_TRUE(bySeq[a].readOnly);
  EXPECT_EQ(bySeq[b].durationMs, 2);
  EXPECT_EQ(bySeq[b].outcome, Log::Outcome::failed);
  EXPECT_EQ(bySeq[b].errorCode, "internal");
  EXPECT_EQ(bySeq[b].resultBytes, std::nullopt);
  EXPECT_EQ(bySeq[c].durationMs, 2000);
  EXPECT_EQ(bySeq[c].tool, "no_such_tool");
  EXPECT_EQ(bySeq[c].errorCode, std::nullopt);
  EXPECT_FALSE(bySeq[c].readOnly);
  EXPECT_EQ(bySeq[d].durationMs, 0);

  std::map<std::string, Log::ToolStats> stats;
  for (const auto& entry : snapshot.tools) stats[entry.tool] = entry;
  EXPECT_EQ(stats["echo_run"].calls, 3);
  EXPECT_EQ(stats["echo_run"].ok, 2);
  EXPECT_EQ(stats["echo_run"].failed, 1);
  EXPECT_EQ(stats["echo_run"].errors, 0);
  EXPECT_EQ(stats["echo_run"].totalMs, 3);
  EXPECT_EQ(stats["echo_run"].maxMs, 2);
  EXPECT_EQ(stats["<unknown>"].calls, 1);
  EXPECT_EQ(stats["<unknown>"].cancelled, 1);
  EXPECT_EQ(snapshot.lifetimeCalls, 4);
  EXPECT_EQ(snapshot.lifetimeErrors, 1);
  EXPECT_EQ(snapshot.connections.at(0).errors, 1);
  EXPECT_EQ(snapshot.connections.at(0).calls, 4);
}

TEST_F(ToolActivityLogTests, HistoriesKeepTheNewestAndCommandLineCallersApart) {
  auto log = makeLog(Log::Config(3, 50, 2, 20, 2s, 15s));
  AgentContext cli = agent("cli");
  auto oneShot = start(*log, 1, "echo_run", cli, t0);
  log->finishCall(oneShot, Completion::ok(0, false), 1ms, t0);
  for (int i = 0; i < 4; ++i) {
    auto seq = start(*log, 2, "echo_run", agent(), t0 + std::chrono::seconds(i + 1));
    log->finishCall(seq, Completion::ok(0, false), 1ms, t0 + std::chrono::seconds(i + 1));
  }
  auto snapshot = log->snapshot(100);
  EXPECT_EQ(snapshot.retainedCalls, 4);  // 3 kept of 4, plus the command-line call
  std::vector<std::uint64_t> seqs;
  for (const auto& call : snapshot.history) seqs.push_back(call.seq);
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{5, 4, 3, 1}));
}

TEST_F(ToolActivityLogTests, OneShotClosedListEvictsFromTheLargestGroup) {
  auto closeCLI = [&](Log& log, std::int64_t id, const std::string& cwd) {
    log.connectionInitialized(id, agent("cli", cwd), "full", std::nullopt, t0 + std::chrono::seconds(id));
    log.connectionClosed(id, t0 + std::chrono::seconds(id));
  };
  auto groups = [](const Log::Snapshot& snapshot) {
    std::map<std::string, int> counts;
    for (const auto& connection : snapshot.connections) counts[connection.caller.cwd.value_or("")]++;
    return counts;
  };

  auto log = makeLog();
  for (std::int64_t id = 1; id <= 15; ++id) closeCLI(*log, id, "/big");
  for (std::int64_t id = 16; id <= 20; ++id) closeCLI(*log, id, "/small");
  closeCLI(*log, 21, "/small");
  auto snapshot = log->snapshot(0);
  EXPECT_EQ(groups(snapshot), (std::map<std::string, int>{{"/big", 14}, {"/small", 6}}));
  EXPECT_EQ(snapshot.connections.front().connectionID, 2);  // the oldest of the big group went

  auto even = makeLog();
  for (std::int64_t id = 1; id <= 10; ++id) closeCLI(*even, id, "/b");
  for (std::int64_t id = 11; id <= 20; ++id) closeCLI(*even, id, "/a");
  closeCLI(*even, 21, "/c");
  EXPECT_EQ(groups(even->snapshot(0)), (std::map<std::string, int>{{"/a", 9}, {"/b", 10}, {"/c", 1}}));
}

}  // namespace
}  // namespace tw
