#include <gtest/gtest.h>

#include "GatewayTestSupport.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw {
namespace {

using Log = ToolActivityLog;
using Completion = Log::Completion;
using namespace std::chrono_literals;

class ToolActivitySnapshotTests : public test::ActivityLogTest {
 protected:
  // A finished call of `tool` taking `ms` milliseconds, finishing at t0 + offset.
  void finished(Log& log, const std::string& tool, std::int64_t ms, std::chrono::seconds offset = 0s,
                const std::string& origin = "agent:codex", std::int64_t connection = 1) {
    auto seq = log.callStarted(connection, "1", caller(origin), tool, std::nullopt, catalog->descriptor(tool), {},
                               std::nullopt, t0 + offset);
    log.finishCall(seq, Completion::ok(1, false), std::chrono::milliseconds(ms), t0 + offset);
  }

};

TEST_F(ToolActivitySnapshotTests, ANewLogIsEmptyAndASubscriberHearsZeroAtOnce) {
  auto log = makeLog();
  auto snapshot = log->snapshot(500);
  EXPECT_EQ(snapshot.version, 0u);
  EXPECT_EQ(snapshot.launch, log->launch());
  EXPECT_TRUE(snapshot.connections.empty() && snapshot.active.empty() && snapshot.history.empty() &&
              snapshot.tools.empty());
  EXPECT_EQ(snapshot.lifetimeCalls, 0);
  EXPECT_EQ(snapshot.retainedCalls, 0);
  EXPECT_FALSE(snapshot.oldestRetainedAt);
  auto numbers = log->subscribe();
  EXPECT_EQ(numbers.tryReceive(), 0u);
  EXPECT_EQ(log->snapshot(500), snapshot);
}

TEST_F(ToolActivitySnapshotTests, HistoryLimitAndOrders) {
  auto log = makeLog();
  finished(*log, "echo_run", 5, 1s);
  finished(*log, "thing_set", 5, 2s, "cli");
  finished(*log, "thing_set", 5, 3s);
  auto running = log->callStarted(1, "9", caller(), "echo_run", std::nullopt, nullptr, {}, std::nullopt, t0 + 4s);

  auto none = log->snapshot(0);
  EXPECT_TRUE(none.history.empty());
  EXPECT_EQ(none.retainedCalls, 3);
  EXPECT_TRUE(log->snapshot(-4).history.empty());
  auto all = log->snapshot(100);
  ASSERT_EQ(all.history.size(), 3u);
  EXPECT_EQ(all.history[0].seq, 3u);  // newest first, the command-line call merged in
  EXPECT_EQ(all.history[1].seq, 2u);
  EXPECT_EQ(all.history[2].seq, 1u);
  EXPECT_EQ(all.oldestRetainedAt, t0 + 1s);
  EXPECT_EQ(log->snapshot(2).history.size(), 2u);
  ASSERT_EQ(all.active.size(), 1u);
  EXPECT_EQ(all.active[0].seq, running);
  EXPECT_EQ(all.inflight(1, log->launch()), 1);
  EXPECT_EQ(all.inflight(1, "other"), 0);
  // thing_set has 2 calls, echo_run 1 (the running call is not counted yet).
  ASSERT_EQ(all.tools.size(), 2u);
  EXPECT_EQ(all.tools[0].tool, "thing_set");
  EXPECT_EQ(all.tools[1].tool, "echo_run");
}

TEST_F(ToolActivitySnapshotTests, RetainedHistoryMergesByCompletion) {
  auto log = makeLog();
  finished(*log, "echo_run", 1, 5s);
  finished(*log, "echo_run", 1, 2s, "cli");
  finished(*log, "echo_run", 1, 5s, "cli");  // same time as the first: launch and seq decide
  auto merged = log->retainedHistory();
  std::vector<std::uint64_t> seqs;
  for (const auto& call : merged) seqs.push_back(call.seq);
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{2, 1, 3}));

  auto only = makeLog();
  finished(*only, "echo_run", 1, 3s);
  finished(*only, "echo_run", 1, 1s);  // kept in the order they finished
  ASSERT_EQ(only->retainedHistory().size(), 2u);
  EXPECT_EQ(only->retainedHistory()[0].seq, 1u);
  EXPECT_EQ(only->retainedHistory()[1].seq, 2u);
}

TEST_F(ToolActivitySnapshotTests, PercentilesComeFromRetainedCalls) {
  auto log = makeLog();
  auto statsOf = [&](const std::string& tool) {
    for (const auto& entry : log->snapshot(0).tools) {
      if (entry.tool == tool) return entry;
    }
    return Log::ToolStats{};
  };
  finished(*log, "echo_run", 7);
  EXPECT_EQ(statsOf("echo_run").p50Ms, 7);
  EXPECT_EQ(statsOf("echo_run").p95Ms, 7);
  finished(*log, "echo_run", 3);
  EXPECT_EQ(statsOf("echo_run").p50Ms, 3);
  EXPECT_EQ(statsOf("echo_run").p95Ms, 7);

  const std::vector<std::pair<int, std::pair<int, int>>> cases{{10, {5, 10}}, {20, {10, 19}}, {100, {50, 95}}};
  for (const auto& [count, expected] : cases) {
    log = makeLog();
    for (int ms = count; ms >= 1; --ms) finished(*log, "thing_set", ms);
    EXPECT_EQ(statsOf("thing_set").p50Ms, expected.first) << count;
    EXPECT_EQ(statsOf("thing_set").p95Ms, expected.second) << count;
  }

  log = makeLog();
  finished(*log, "mystery_tool", 4);
  finished(*log, "another_mystery", 8);
  EXPECT_EQ(statsOf("<unknown>").calls, 2);
  EXPECT_EQ(statsOf("<unknown>").p95Ms, 8);

  // Statistics whose calls are no longer retained have no percentiles.
  log = makeLog(Log::Config(1, 50, 200, 20, 2s, 15s));
  finished(*log, "echo_run", 4);
  finished(*log, "thing_set", 4);
  EXPECT_EQ(statsOf("echo_run").calls, 1);
  EXPECT_FALSE(statsOf("echo_run").p50Ms);
  EXPECT_FALSE(statsOf("echo_run").p95Ms);
}

TEST_F(ToolActivitySnapshotTests, ConnectionsListOpenOnesThenClosedOnes) {
  auto log = makeLog();
  for (std::int64_t id = 1; id <= 4; ++id) {
    log->connectionInitialized(id, caller(id == 2 ? "cli" : "agent:codex"), "full", std::nullopt,
                               t0 + std::chrono::seconds(10 - id));
  }
  log->connectionClosed(2, t0 + 20s);
  log->connectionClosed(4, t0 + 15s);
  auto connections = log->snapshot(0).connections;
  std::vector<std::int64_t> ids;
  for (const auto& record : connections) ids.push_back(record.connectionID);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 1, 4, 2}));
  EXPECT_EQ(log->snapshot(0).openConnections().size(), 2u);
}

TEST_F(ToolActivitySnapshotTests, SubscribersGetTheNewestNumberAndLeaveWhenTheyStop) {
  auto log = makeLog();
  auto numbers = log->subscribe();
  EXPECT_EQ(numbers.receive(), 0u);
  for (std::int64_t id = 1; id <= 5; ++id) log->connectionOpened(id, std::nullopt, t0);
  EXPECT_EQ(numbers.tryReceive(), 5u);
  EXPECT_FALSE(numbers.tryReceive());
  auto second = log->subscribe();
  EXPECT_EQ(log->subscriberCount(), 2u);
  second.reset();
  EXPECT_EQ(log->subscriberCount(), 1u);
  log->removeSubscriber("not-registered");
  EXPECT_EQ(log->subscriberCount(), 1u);
}

TEST_F(ToolActivitySnapshotTests, ClearingForgetsHistoryButKeepsWhatIsOpen) {
  auto log = makeLog();
  log->connectionInitialized(1, caller(), "full", std::nullopt, t0);
  log->connectionInitialized(2, caller(), "full", std::nullopt, t0);
  log->connectionClosed(2, t0 + 1s);
  auto seq = log->callStarted(1, "1", caller(), "echo_run", std::nullopt, nullptr, {}, std::nullopt, t0);
  log->finishCall(seq, Completion::error("bad_input"), 1ms, t0);
  log->callStarted(1, "2", caller(), "echo_run", std::nullopt, nullptr, {}, std::nullopt, t0);
  const auto before = log->version();

  log->clearHistory();
  auto snapshot = log->snapshot(100);
  EXPECT_EQ(snapshot.version, before + 1);
  EXPECT_TRUE(snapshot.history.empty());
  EXPECT_TRUE(snapshot.tools.empty());
  EXPECT_EQ(snapshot.connections.size(), 1u);
  EXPECT_TRUE(snapshot.connections[0].isOpen());
  EXPECT_EQ(snapshot.active.size(), 1u);
  EXPECT_EQ(snapshot.lifetimeCalls, 1);
  EXPECT_EQ(snapshot.lifetimeErrors, 0);
  EXPECT_TRUE(log->isDirty());
}

}  // namespace
}  // namespace tw
