#include <gtest/gtest.h>

#include "GatewayTestSupport.hpp"
#include "TWDomain/Gateway/AgentPresence.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw {
namespace {

using Log = ToolActivityLog;
using namespace std::chrono_literals;

const Instant t0 = Instant{} + std::chrono::seconds(1772356502) + 250ms;  // 2026-03-01T09:15:02.250Z

Log::CallRecord activeCall() {
  Log::CallRecord call;
  call.id = "3f2a9c1b-1";
  call.seq = 1;
  call.launch = "3f2a9c1b";
  call.connectionID = 7;
  call.requestID = "7";
  call.caller.origin = "agent:codex";
  call.tool = "echo_run";
  call.argumentKeys = {"a", "b"};
  call.readOnly = true;
  call.startedAt = t0;
  return call;
}

TEST(ToolActivityRecordsTests, TimeTextIsUTCWithMilliseconds) {
  EXPECT_EQ(Log::isoString(t0), "2026-03-01T09:15:02.250Z");
}

TEST(ToolActivityRecordsTests, ActiveCallShowsOnlyItsRunningTime) {
  Log::CallRecord call = activeCall();
  call.durationMs = 5;  // never shown while active
  JSONValue json = call.jsonValue(t0 + std::chrono::microseconds(2600));
  EXPECT_EQ(json["active"]->boolValue(), true);
  EXPECT_EQ(json["elapsedMs"]->intValue(), 3);
  for (const char* key : {"finishedAt", "durationMs", "outcome", "errorCode", "resultBytes", "truncated"}) {
    EXPECT_EQ(json[key], nullptr) << key;
  }
  EXPECT_EQ(json.objectValue()->size(), 16u);
  EXPECT_EQ(call.jsonValue(t0 + std::chrono::microseconds(2400))["elapsedMs"]->intValue(), 2);
  EXPECT_EQ(call.jsonValue(t0 - 5s)["elapsedMs"]->intValue(), 0);
  EXPECT_EQ(call.elapsed(t0 - 5s), 0.0);
  EXPECT_EQ(json["connectionId"]->intValue(), 7);
  EXPECT_EQ(json["requestId"]->stringValue(), "7");
  EXPECT_TRUE(json["via"]->isNull());
  EXPECT_TRUE(json["appId"]->isNull());
  EXPECT_EQ(json["startedAt"]->stringValue(), "2026-03-01T09:15:02.250Z");
}

TEST(ToolActivityRecordsTests, FinishedCallWritesNullsForAbsentValues) {
  Log::CallRecord call = activeCall();
  call.finishedAt = t0 + 1s;
  call.outcome = Log::Outcome::error;
  JSONValue json = call.jsonValue(t0 + 10s);
  EXPECT_EQ(json["elapsedMs"], nullptr);
  EXPECT_EQ(json["active"]->boolValue(), false);
  EXPECT_TRUE(json["durationMs"]->isNull());
  EXPECT_TRUE(json["errorCode"]->isNull());
  EXPECT_TRUE(json["resultBytes"]->isNull());
  EXPECT_EQ(json["truncated"]->boolValue(), false);
  EXPECT_EQ(json["outcome"]->stringValue(), "error");
  EXPECT_EQ(json.objectValue()->size(), 21u);
  EXPECT_EQ(call.elapsed(t0 + 10s), 1.0);
}

TEST(ToolActivityRecordsTests, CallerConnectionAndStatsForms) {
  Log::Caller caller;
  caller.origin = "agent:claude-code";
  caller.sessionKind = "claude";
  JSONValue json = caller.jsonValue();
  EXPECT_TRUE(json["session"]->isNull());
  EXPECT_TRUE(json["peerPid"]->isNull());
  EXPECT_EQ(json["displayName"]->stringValue(), "Claude Code · panel ?");
  caller.sessionAppID = "sudoku";
  caller.peerPID = 42;
  json = caller.jsonValue();
  EXPECT_EQ(*json["session"], JSONValue::object({{"kind", JSONValue("claude")}, {"appId", JSONValue("sudoku")}}));
  EXPECT_EQ(json["peerPid"]->intValue(), 42);
  Log::Caller otherPid = caller;
  otherPid.peerPID = 43;
  EXPECT_NE(caller, otherPid);

  Log::ConnectionRecord connection;
  connection.id = "l#1";
  connection.calls = 9;
  connection.errors = 4;
  JSONValue connectionJSON = connection.jsonValue(2);
  EXPECT_EQ(connectionJSON["inflight"]->intValue(), 2);
  EXPECT_EQ(connectionJSON["open"]->boolValue(), true);
  EXPECT_EQ(connectionJSON.objectValue()->size(), 15u);
  Log::ConnectionRecord otherTool = connection;
  otherTool.lastTool = "x";
  EXPECT_NE(connection, otherTool);

  Log::ToolStats stats = Log::ToolStats::make("echo_run");
  EXPECT_EQ(stats.averageMs(), 0);
  stats.calls = 4;
  stats.totalMs = 10;
  EXPECT_EQ(stats.averageMs(), 2);
  JSONValue statsJSON = stats.jsonValue();
  EXPECT_EQ(statsJSON["averageMs"]->intValue(), 2);
  EXPECT_TRUE(statsJSON["p50Ms"]->isNull());
  EXPECT_EQ(statsJSON.objectValue()->size(), 12u);
}

TEST(ToolActivityRecordsTests, TitlesOfEmbeddedPanels) {
  Log::Caller caller;
  caller.origin = "agent:codex";
  EXPECT_EQ(AgentPresence::clientTitle(caller), "Codex");
  caller.sessionAppID = "sudoku";
  EXPECT_EQ(AgentPresence::clientTitle(caller), "Codex");
  caller.sessionKind = "codex";
  EXPECT_EQ(AgentPresence::clientTitle(caller), "Codex · panel sudoku");
  caller.sessionAppID = "__portfolio__";
  EXPECT_EQ(AgentPresence::clientTitle(caller), "Codex · panel portfolio");
}

TEST(ToolActivityRecordsTests, StoredFormLeavesAbsentFieldsOutAndReadsBack) {
  Log::CallRecord call = activeCall();
  call.startedAt = Instant{} + std::chrono::seconds(1772356502);
  JSONValue stored = call.toJSON();
  for (const char* key : {"via", "appID", "finishedAt", "durationMs", "outcome", "errorCode", "resultBytes"}) {
    EXPECT_EQ(stored[key], nullptr) << key;
  }
  EXPECT_EQ(stored["connectionID"]->intValue(), 7);
  EXPECT_EQ(stored["startedAt"]->stringValue(), "2026-03-01T09:15:02Z");
  EXPECT_EQ(*stored["caller"], JSONValue::object({{"origin", JSONValue("agent:codex")}}));
  EXPECT_EQ(Log::CallRecord::fromJSON(stored), call);

  call.finishedAt = call.startedAt + 3s;
  call.outcome = Log::Outcome::cancelled;
  call.errorCode = "app_quit";
  call.via = "call";
  call.caller.peerPID = 12;
  EXPECT_EQ(Log::CallRecord::fromJSON(call.toJSON()), call);

  Log::ConnectionRecord connection;
  connection.id = "l#2";
  connection.launch = "l";
  connection.connectionID = 2;
  connection.openedAt = call.startedAt;
  connection.closedAt = call.startedAt + 5s;
  EXPECT_EQ(Log::ConnectionRecord::fromJSON(connection.toJSON()), connection);
  Log::ToolStats stats = Log::ToolStats::make("x");
  stats.lastAt = call.startedAt;
  EXPECT_EQ(Log::ToolStats::fromJSON(stats.toJSON()), stats);
}

TEST(ToolActivityRecordsTests, StoredFormRejectsWhatTheFormatDoesNotAllow) {
  Log::CallRecord call = activeCall();
  call.startedAt = Instant{} + std::chrono::seconds(1772356502);
  call.finishedAt = call.startedAt;
  call.outcome = Log::Outcome::cancelled;
  const JSONValue good = call.toJSON();

  auto with = [&](const char* key, JSONValue value) {
    JSONValue copy = good;
    copy.set(key, std::move(value));
    return copy;
  };
  auto without = [&](const char* key) {
    JSONValue::Object object = *good.objectValue();
    object.erase(key);
    return JSONValue(object);
  };
  EXPECT_THROW(Log::CallRecord::fromJSON(with("outcome", JSONValue("Cancelled"))), JSONDecodeError);
  EXPECT_THROW(Log::CallRecord::fromJSON(without("truncated")), JSONDecodeError);
  EXPECT_THROW(Log::CallRecord::fromJSON(without("argumentKeys")), JSONDecodeError);
  EXPECT_THROW(Log::CallRecord::fromJSON(with("startedAt", JSONValue("2026-03-01T09:15:02.250Z"))), JSONDecodeError);
  EXPECT_THROW(Log::CallRecord::fromJSON(with("startedAt", JSONValue("2026-03-01T10:15:02+01:00"))), JSONDecodeError);
  EXPECT_THROW(Log::CallRecord::fromJSON(with("seq", JSONValue("1"))), JSONDecodeError);
  EXPECT_EQ(Log::CallRecord::fromJSON(without("outcome")).outcome, std::nullopt);
  EXPECT_EQ(Log::CallRecord::fromJSON(with("outcome", JSONValue())).outcome, std::nullopt);
  EXPECT_EQ(Log::CallRecord::fromJSON(with("extra", JSONValue(1))), call);
}

}  // namespace
}  // namespace tw
