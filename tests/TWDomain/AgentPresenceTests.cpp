#include "TWDomain/Gateway/AgentPresence.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

using Log = ToolActivityLog;
using namespace std::chrono_literals;

const Instant now = Instant{} + std::chrono::seconds(1772356500);
const std::string launch = "abcd0123";

Log::Caller caller(std::string origin, std::optional<std::string> cwd = std::nullopt) {
  Log::Caller c;
  c.origin = std::move(origin);
  c.cwd = std::move(cwd);
  return c;
}

Log::ConnectionRecord connection(std::int64_t id, Log::Caller who, Instant openedAt, std::int64_t calls = 0,
                                 bool initialized = true) {
  Log::ConnectionRecord record;
  record.id = launch + "#" + std::to_string(id);
  record.launch = launch;
  record.connectionID = id;
  record.caller = std::move(who);
  record.openedAt = openedAt;
  if (initialized) record.initializedAt = openedAt;
  record.calls = calls;
  return record;
}

Log::CallRecord call(std::int64_t connectionID, Log::Caller who, std::string tool, Instant startedAt,
                     std::optional<Instant> finishedAt) {
  Log::CallRecord record;
  record.launch = launch;
  record.connectionID = connectionID;
  record.caller = std::move(who);
  record.tool = std::move(tool);
  record.startedAt = startedAt;
  record.finishedAt = finishedAt;
  return record;
}

// `count` finished calls of one caller spread evenly over `span`, the newest ending `endBefore`
// now; `split` of them use tool "a", the rest tool "b". Newest first, as a snapshot lists them.
std::vector<Log::CallRecord> burst(const Log::Caller& who, int count, std::chrono::milliseconds span, int split,
                                   std::chrono::milliseconds endBefore = 0ms) {
  std::vector<Log::CallRecord> calls;
  for (int i = 0; i < count; ++i) {
    auto at = now - endBefore - (count > 1 ? span * i / (count - 1) : 0ms);
    calls.push_back(call(1, who, i < split ? "a" : "b", at, at));
  }
  return calls;
}

TEST(AgentPresenceTests, AnEmptySnapshotHasNoPresence) {
  auto presence = AgentPresence::build({}, now);
  EXPECT_EQ(presence, AgentPresence::empty());
  EXPECT_EQ(presence.persistentClients(), 0);
  EXPECT_FALSE(presence.hasTransientActivity());
}

TEST(AgentPresenceTests, OpenConnectionsFoldIntoClientsByPlace) {
  Log::Snapshot snapshot;
  auto here = caller("agent:claude-code", "/work/sudoku");
  auto first = connection(1, here, now - 60s, 3);
  first.lastCallAt = now - 50s;
  auto second = connection(2, here, now - 30s, 4);
  second.lastCallAt = now - 10s;
  auto handshakeOnly = connection(3, caller("agent:codex"), now - 5s, 0, false);
  auto elsewhere = connection(4, caller("agent:claude-code", "/work/chess"), now - 40s, 1);
  auto closed = connection(5, here, now - 90s, 7);
  closed.closedAt = now - 80s;
  snapshot.connections = {first, second, handshakeOnly, elsewhere, closed};
  snapshot.active = {call(2, here, "echo_run", now - 1s, std::nullopt)};

  auto presence = AgentPresence::build(snapshot, now);
  ASSERT_EQ(presence.clients.size(), 2u);
  const auto& sudoku = presence.clients[0];
  EXPECT_EQ(sudoku.id, "agent:claude-code|||/work/sudoku");
  EXPECT_EQ(sudoku.connections, 2);
  EXPECT_EQ(sudoku.calls, 7);
  EXPECT_EQ(sudoku.inflight, 1);
  EXPECT_TRUE(sudoku.isBusy());
  EXPECT_EQ(sudoku.firstSeenAt, now - 60s);
  EXPECT_EQ(sudoku.lastCallAt, now - 10s);
  EXPECT_EQ(sudoku.title, "Claude Code");
  EXPECT_EQ(sudoku.host, "Claude Code");
  EXPECT_EQ(sudoku.subtitle, "sudoku");
  EXPECT_EQ(presence.clients[1].subtitle, "chess");
  EXPECT_EQ(presence.persistentClients(), 3);
  EXPECT_FALSE(presence.hasTransientActivity());

  // The handshake-only connection appears once it has made a call.
  snapshot.connections[2].calls = 1;
  EXPECT_EQ(AgentPresence::build(snapshot, now).clients.size(), 3u);
}

TEST(AgentPresenceTests, CommandLineCallersShowForTheRecentWindow) {
  Log::Snapshot snapshot;
  auto cli = caller("cli", "/work/sudoku");
  auto gone = connection(1, cli, now - 8s, 1);
  gone.closedAt = now - 5s;
  snapshot.connections = {gone};
  snapshot.history = {call(1, cli, "echo_run", now - 6s, now - 5s)};
  auto presence = AgentPresence::build(snapshot, now);
  ASSERT_EQ(presence.clients.size(), 1u);
  const auto& client = presence.clients[0];
  EXPECT_TRUE(client.isOneShot);
  EXPECT_EQ(client.connections, 0);
  EXPECT_EQ(client.calls, 1);
  EXPECT_EQ(client.firstSeenAt, now - 6s);
  EXPECT_EQ(client.lastCallAt, now - 5s);
  EXPECT_EQ(client.host, "CLI");
  EXPECT_TRUE(presence.hasTransientActivity());
  EXPECT_EQ(presence.persistentClients(), 0);
  EXPECT_TRUE(AgentPresence::build(snapshot, now + 4s).clients.empty());  // 9 s after the finish

  Log::Snapshot running;
  running.connections = {connection(2, cli, now - 1s, 1)};
  running.active = {call(2, cli, "echo_run", now - 1s, std::nullopt)};
  auto busy = AgentPresence::build(running, now);
  ASSERT_EQ(busy.clients.size(), 1u);
  EXPECT_EQ(busy.clients[0].connections, 1);
  EXPECT_EQ(busy.clients[0].inflight, 1);
  EXPECT_EQ(busy.clients[0].calls, 1);
  EXPECT_TRUE(busy.clients[0].isBusy());
}

TEST(AgentPresenceTests, BurstsNeedManyCallsOfMostlyOneTool) {
  auto who = caller("agent:codex", "/w");
  auto bursts = [&](std::vector<Log::CallRecord> history) {
    Log::Snapshot snapshot;
    snapshot.history = std::move(history);
    return AgentPresence::build(snapshot, now).bursts;
  };
  EXPECT_TRUE(bursts(burst(who, 59, 12s, 59)).empty());
  auto found = bursts(burst(who, 60, 12s, 48));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].tool, "a");
  EXPECT_EQ(found[0].calls, 60);
  EXPECT_DOUBLE_EQ(found[0].seconds, 12.0);
  EXPECT_EQ(found[0].title, "Codex");
  EXPECT_EQ(found[0].cwd, "/w");
  EXPECT_DOUBLE_EQ(found[0].perSecond(), 5.0);
  EXPECT_TRUE(bursts(burst(who, 60, 12s, 47)).empty());
  EXPECT_TRUE(bursts(burst(who, 60, 5s, 60)).empty());
  auto fast = bursts(burst(who, 150, 5s, 150));
  ASSERT_EQ(fast.size(), 1u);
  EXPECT_DOUBLE_EQ(fast[0].seconds, 5.0);
  auto instant = bursts(burst(who, 150, 500ms, 150));
  ASSERT_EQ(instant.size(), 1u);
  EXPECT_DOUBLE_EQ(instant[0].seconds, 1.0);
  EXPECT_TRUE(bursts(burst(who, 60, 12s, 60, 9s)).empty());  // ended before the recent window

  auto longCall = burst(who, 150, 5s, 150);
  longCall.back().startedAt = now - 40s;
  EXPECT_DOUBLE_EQ(bursts(longCall).at(0).seconds, 30.0);

}

TEST(AgentPresenceTests, ClientOrderSubtitlesAndPanels) {
  Log::Snapshot snapshot;
  auto late = connection(1, caller("agent:zed"), now - 10s, 1);
  auto early = connection(2, caller("agent:codex", "/a"), now - 20s, 1);
  auto sameTimeB = connection(3, caller("agent:b"), now - 15s, 1);
  auto sameTimeA = connection(4, caller("agent:a"), now - 15s, 1);
  Log::Caller panel = caller("agent:claude-code", "/");
  panel.clientName = "claude";
  panel.sessionKind = "claude";
  panel.sessionAppID = "__portfolio__";
  auto embedded = connection(5, panel, now - 5s, 1);
  Log::Caller appOnly = caller("agent:codex", "/b/");
  appOnly.sessionAppID = "sudoku";
  auto noKind = connection(6, appOnly, now - 1s, 1);
  snapshot.connections = {late, early, sameTimeB, sameTimeA, embedded, noKind};
  snapshot.history = {call(9, caller("cli", "/z"), "x", now - 1s, now - 1s), call(9, caller("cli", "/y"), "x", now - 2s, now - 2s)};

  auto presence = AgentPresence::build(snapshot, now);
  std::vector<std::string> ids;
  for (const auto& client : presence.clients) ids.push_back(client.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"agent:codex|||/a", "agent:a|||", "agent:b|||", "agent:zed|||",
                                           "agent:claude-code|claude|__portfolio__|/", "agent:codex||sudoku|/b/",
                                           "cli|||/y", "cli|||/z"}));
  const auto& panelClient = presence.clients[4];
  EXPECT_TRUE(panelClient.isEmbedded);
  EXPECT_EQ(panelClient.panel, "__portfolio__");
  EXPECT_EQ(panelClient.title, "Claude Code · panel portfolio");
  EXPECT_EQ(panelClient.subtitle, "claude");  // "/" has no folder name
  const auto& noKindClient = presence.clients[5];
  EXPECT_FALSE(noKindClient.isEmbedded);
  EXPECT_EQ(noKindClient.panel, std::nullopt);
  EXPECT_EQ(noKindClient.subtitle, "b");
  EXPECT_EQ(presence.clients[1].subtitle, "agent:a");

  auto again = AgentPresence::build(snapshot, now);
  EXPECT_EQ(presence, again);
  snapshot.connections[0].lastCallAt = now;
  EXPECT_NE(presence, AgentPresence::build(snapshot, now));
}

}  // namespace
}  // namespace tw
