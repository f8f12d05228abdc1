#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DomainTestSupport.hpp"
#include "GatewayTestSupport.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw {
namespace {

using Log = ToolActivityLog;
using Completion = Log::Completion;
using namespace std::chrono_literals;

class ToolActivityPersistenceTests : public test::ActivityLogTest {
 protected:
  std::uint64_t finished(Log& log, const std::string& tool = "echo_run", const std::string& origin = "agent:codex") {
    auto seq = log.callStarted(1, "1", caller(origin), tool, std::nullopt, catalog->descriptor(tool), {"appId"},
                               std::nullopt, clock.wall());
    log.finishCall(seq, Completion::ok(10, false), 1500us, clock.wall());
    return seq;
  }
  JSONValue saved() { return JSONValue::parse(test::readFile(file)); }

  // A file of schema 1 holding the given parts.
  static std::string fileWith(JSONValue::Array calls, JSONValue::Array connections, JSONValue::Array tools,
                              std::string savedAt = "2026-03-01T09:15:42Z", std::int64_t schema = 1) {
    return JSONValue::object({{"schema", JSONValue(schema)},
                              {"savedAt", JSONValue(savedAt)},
                              {"lifetimeCalls", JSONValue(40)},
                              {"lifetimeErrors", JSONValue(3)},
                              {"calls", JSONValue(std::move(calls))},
                              {"connections", JSONValue(std::move(connections))},
                              {"tools", JSONValue(std::move(tools))}})
        .encoded();
  }
  static JSONValue storedCall(std::uint64_t seq, const std::string& origin = "agent:codex", bool finishedCall = true) {
    Log::CallRecord call;
    call.id = "0ldlaunc-" + std::to_string(seq);
    call.seq = seq;
    call.launch = "0ldlaunc";
    call.connectionID = 1;
    call.requestID = "1";
    call.caller.origin = origin;
    call.tool = "echo_run";
    call.startedAt = Instant{} + std::chrono::seconds(1772000000 + seq);
    if (finishedCall) {
      call.finishedAt = call.startedAt;
      call.outcome = Log::Outcome::ok;
      call.durationMs = 1;
    }
    return call.toJSON();
  }
  static JSONValue storedConnection(std::int64_t id, const std::string& origin = "agent:codex", bool closed = true) {
    Log::ConnectionRecord record;
    record.id = "0ldlaunc#" + std::to_string(id);
    record.launch = "0ldlaunc";
    record.connectionID = id;
    record.caller.origin = origin;
    record.openedAt = Instant{} + std::chrono::seconds(1772000000 + id);
    if (closed) record.closedAt = record.openedAt;
    record.initializedAt = record.openedAt;
    return record.toJSON();
  }
  static JSONValue storedStats(const std::string& tool, std::int64_t calls) {
    Log::ToolStats stats = Log::ToolStats::make(tool);
    stats.calls = calls;
    stats.ok = calls;
    stats.totalMs = calls * 2;
    stats.maxMs = 5;
    return stats.toJSON();
  }

  test::TempDir dir;
  std::filesystem::path file = dir / "state/agent-activity.json";
};

TEST_F(ToolActivityPersistenceTests, FirstStartWritesTheFileAfterTheDebounce) {
  auto log = makeLog();
  finished(*log);
  EXPECT_EQ(scheduler.count(), 0u);  // nothing is saved before the file is known
  log->load(file);
  EXPECT_EQ(log->snapshot(0).retainedCalls, 1);
  EXPECT_FALSE(std::filesystem::exists(file));

  finished(*log);
  ASSERT_EQ(scheduler.count(), 1u);
  EXPECT_EQ(scheduler.at(0)->delay, std::chrono::steady_clock::duration(2s));
  scheduler.fire(0);
  ASSERT_TRUE(std::filesystem::exists(file));

  const std::string text = test::readFile(file);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find("null"), std::string::npos);
  EXPECT_EQ(text.find("p50Ms"), std::string::npos);
  EXPECT_EQ(text.rfind("{\"calls\":[", 0), 0u);
  JSONValue json = JSONValue::parse(text);
  EXPECT_EQ(json["schema"]->intValue(), 1);
  EXPECT_EQ(json["savedAt"]->stringValue(), "2026-03-01T09:15:00Z");
  EXPECT_EQ(json["lifetimeCalls"]->intValue(), 2);
  EXPECT_EQ(json["calls"]->arrayValue()->size(), 2u);
  EXPECT_EQ((*json["calls"]->arrayValue())[0]["durationMs"]->intValue(), 2);
  EXPECT_EQ(json["tools"]->arrayValue()->size(), 1u);
  EXPECT_EQ(json["connections"]->arrayValue()->size(), 0u);
  EXPECT_EQ(json.objectValue()->size(), 7u);
}

TEST_F(ToolActivityPersistenceTests, WritesLaterChangesAtMostOnceEveryInterval) {
  auto log = makeLog();
  log->load(file);
  for (int i = 0; i < 100; ++i) finished(*log);
  ASSERT_EQ(scheduler.count(), 1u);  // one pending save carries them all
  scheduler.fire(0);
  EXPECT_EQ(saved()["calls"]->arrayValue()->size(), 100u);

  clock.advance(3s);
  finished(*log);
  ASSERT_EQ(scheduler.count(), 2u);
  EXPECT_EQ(scheduler.at(1)->delay, std::chrono::steady_clock::duration(12s));
  clock.advance(12s);
  scheduler.fire(1);
  EXPECT_EQ(saved()["calls"]->arrayValue()->size(), 101u);

  clock.advance(20s);  // long after: the debounce again
  finished(*log);
  EXPECT_EQ(scheduler.at(2)->delay, std::chrono::steady_clock::duration(2s));
}

TEST_F(ToolActivityPersistenceTests, LoadRestoresFinishedCallsClosedConnectionsAndStatistics) {
  JSONValue::Array calls{storedCall(1), storedCall(2, "agent:codex", false), storedCall(3, "cli")};
  JSONValue::Array connections{storedConnection(1), storedConnection(2, "agent:codex", false)};
  for (std::int64_t id = 10; id < 40; ++id) connections.push_back(storedConnection(id, "cli"));
  JSONValue::Array tools{storedStats("gone_one", 3), storedStats("gone_two", 4), storedStats("echo_run", 2)};
  test::writeFile(file, fileWith(calls, connections, tools));

  auto log = makeLog();
  finished(*log, "vanished_tool");  // already counted under "<unknown>"
  log->load(file);
  auto snapshot = log->snapshot(100);
  ASSERT_EQ(snapshot.retainedCalls, 3);
  auto retained = log->retainedHistory();
  EXPECT_EQ(retained[0].seq, 1u);  // restored calls come before the ones held
  EXPECT_EQ(retained[1].seq, 3u);
  EXPECT_EQ(retained[2].launch, log->launch());

  auto closedIDs = [&](const std::string& origin) {
    std::vector<std::int64_t> ids;
    for (const auto& record : snapshot.connections) {
      if (record.caller.origin == origin) ids.push_back(record.connectionID);
    }
    return ids;
  };
  EXPECT_EQ(closedIDs("agent:codex"), (std::vector<std::int64_t>{1}));
  std::vector<std::int64_t> lastTwenty;
  for (std::int64_t id = 20; id < 40; ++id) lastTwenty.push_back(id);
  EXPECT_EQ(closedIDs("cli"), lastTwenty);

  std::map<std::string, Log::ToolStats> stats;
  for (const auto& entry : snapshot.tools) stats[entry.tool] = entry;
  EXPECT_EQ(stats["<unknown>"].calls, 8);
  EXPECT_EQ(stats["echo_run"].calls, 2);
  EXPECT_EQ(snapshot.lifetimeCalls, 41);
  EXPECT_EQ(snapshot.lifetimeErrors, 3);
  EXPECT_EQ(scheduler.count(), 0u);  // a load alone never writes
}

TEST_F(ToolActivityPersistenceTests, NamesThatLookLikeSecretsAreRedactedWhenRecordedAndWhenRestored) {
  const std::string tool = "ghp_ToolName0123456789abcdefghijKLMN";
  JSONValue call = storedCall(1);
  call.set("tool", tool);
  call.set("argumentKeys", JSONValue::array({"AKIAARGUMENTNAME1234"}));
  call.set("appID", "glpat-AppIdentifier0123456789");
  JSONValue connection = storedConnection(1);
  connection.set("lastTool", tool);
  test::writeFile(file, fileWith({call}, {connection}, {}));

  auto log = makeLog();
  log->load(file);
  const std::uint64_t seq = log->callStarted(2, "2", caller(), tool, std::nullopt, nullptr, {"AKIAARGUMENTNAME1234"},
                                             std::string("glpat-AppIdentifier0123456789"), clock.wall());
  log->finishCall(seq, Completion::error("not_found"), 1ms, clock.wall());
  for (const Log::CallRecord& record : log->retainedHistory()) {
    EXPECT_EQ(record.tool, "ghp_[REDACTED]");
    EXPECT_EQ(record.argumentKeys, (std::vector<std::string>{"AKIA[REDACTED]"}));
    EXPECT_EQ(record.appID, "glpat-[REDACTED]");
  }
  for (const Log::ConnectionRecord& record : log->snapshot(10).connections)
    EXPECT_EQ(record.lastTool.value_or("ghp_[REDACTED]"), "ghp_[REDACTED]");

  ASSERT_TRUE(log->persist());
  const std::string written = test::readFile(file);
  for (const char* secret : {"ToolName0123", "ARGUMENTNAME", "AppIdentifier"})
    EXPECT_EQ(written.find(secret), std::string::npos) << secret << " in " << written;
}

TEST_F(ToolActivityPersistenceTests, LoadKeepsTheNewestWithinTheCapacities) {
  JSONValue::Array calls;
  for (std::uint64_t seq = 1; seq <= 8; ++seq) calls.push_back(storedCall(seq));
  test::writeFile(file, fileWith(calls, {}, {}));
  auto log = makeLog(Log::Config(5, 50, 200, 20, 2s, 15s));
  log->load(file);
  auto retained = log->retainedHistory();
  ASSERT_EQ(retained.size(), 5u);
  EXPECT_EQ(retained.front().seq, 4u);
  EXPECT_EQ(retained.back().seq, 8u);
}

TEST_F(ToolActivityPersistenceTests, UnreadableFilesAreLeftInPlaceAndReplacedByTheNextSave) {
  JSONValue capitalised = storedCall(1);
  capitalised.set("outcome", JSONValue("Ok"));
  const std::vector<std::string> bad{
      fileWith({storedCall(1)}, {}, {}, "2026-03-01T09:15:42.250Z"),
      fileWith({storedCall(1)}, {}, {}, "2026-03-01T09:15:42Z", 2),
      "{not json",
      fileWith({capitalised}, {}, {}),
  };
  for (const std::string& content : bad) {
    test::writeFile(file, content);
    auto log = makeLog();
    log->load(file);
    EXPECT_EQ(log->snapshot(0).retainedCalls, 0) << content.substr(0, 40);
    EXPECT_EQ(log->snapshot(0).lifetimeCalls, 0);
    EXPECT_EQ(test::readFile(file), content);
    finished(*log);
    scheduler.fire(scheduler.count() - 1);
    EXPECT_EQ(saved()["schema"]->intValue(), 1);
  }
}

TEST_F(ToolActivityPersistenceTests, QuitFinishesRunningCallsClosesConnectionsAndWritesAtOnce) {
  auto log = makeLog();
  log->load(file);
  log->connectionInitialized(1, caller(), "full", std::nullopt, clock.wall());
  std::vector<std::uint64_t> running;
  for (int i = 1; i <= 9; ++i) {
    auto seq = log->callStarted(1, std::to_string(i), caller(i == 9 ? "cli" : "agent:codex"), "echo_run",
                                std::nullopt, nullptr, {}, std::nullopt, clock.wall());
    if (seq == 7 || seq == 9) running.push_back(seq);
    else log->finishCall(seq, Completion::ok(1, false), 1ms, clock.wall());
  }
  const auto pending = scheduler.count();
  clock.advance(5s);
  const Instant quit = clock.wall();
  log->appQuit(quit);

  EXPECT_TRUE(scheduler.at(pending - 1)->cancelled);
  EXPECT_FALSE(log->hasPendingSave());
  auto retained = log->retainedHistory();
  ASSERT_EQ(retained.size(), 9u);
  EXPECT_EQ(retained[7].seq, 7u);
  EXPECT_EQ(retained[8].seq, 9u);
  for (const auto& call : {retained[7], retained[8]}) {
    EXPECT_EQ(call.outcome, Log::Outcome::cancelled);
    EXPECT_EQ(call.errorCode, "app_quit");
    EXPECT_EQ(call.finishedAt, quit);
    EXPECT_EQ(call.durationMs, 5000);
  }
  EXPECT_TRUE(log->snapshot(0).openConnections().empty());
  JSONValue json = saved();
  EXPECT_EQ(json["calls"]->arrayValue()->size(), 9u);
  EXPECT_EQ((*json["connections"]->arrayValue())[0]["closedAt"]->stringValue(), ISODate::plain(quit));
  EXPECT_EQ((*json["calls"]->arrayValue())[8]["errorCode"]->stringValue(), "app_quit");

  // Nothing changed since: the file is not touched.
  const std::string before = test::readFile(file);
  EXPECT_FALSE(log->persist());
  EXPECT_EQ(test::readFile(file), before);
}

TEST_F(ToolActivityPersistenceTests, ADelayedWriteStillInFlightNeverOverwritesTheQuitRecords) {
  auto log = makeLog();
  log->load(file);
  auto running = log->callStarted(1, "1", caller(), "echo_run", std::nullopt, nullptr, {}, std::nullopt, clock.wall());
  finished(*log);
  auto inFlight = log->beginScheduledSave();  // content taken; its disk write is still to come
  ASSERT_TRUE(inFlight);
  log->appQuit(clock.wall());
  log->completeScheduledSave(*inFlight);
  JSONValue json = saved();
  ASSERT_EQ(json["calls"]->arrayValue()->size(), 2u);
  bool quitRecordKept = false;
  for (const JSONValue& call : *json["calls"]->arrayValue()) {
    if (call["seq"]->intValue() == static_cast<std::int64_t>(running)) quitRecordKept = call["errorCode"]->stringValue() == "app_quit";
  }
  EXPECT_TRUE(quitRecordKept);
}

TEST_F(ToolActivityPersistenceTests, DatesAndNumbersIgnoreTheLocaleAndTimeZone) {
  test::GermanLocaleScope german;
  auto log = makeLog();
  log->load(file);
  finished(*log);
  scheduler.fire(0);
  const std::string text = test::readFile(file);
  EXPECT_NE(text.find("\"savedAt\":\"2026-03-01T09:15:00Z\""), std::string::npos);
  EXPECT_NE(text.find("\"durationMs\":2"), std::string::npos);
  auto reloaded = makeLog();
  reloaded->load(file);
  EXPECT_EQ(reloaded->snapshot(1).history.at(0).startedAt, Instant{} + std::chrono::seconds(1772356500));
  EXPECT_EQ(Log::isoString(Instant{} + std::chrono::seconds(1772356500) + 250ms), "2026-03-01T09:15:00.250Z");
}

TEST_F(ToolActivityPersistenceTests, AFailedWriteKeepsThePreviousFileAndTriesAgainOnTheNextChange) {
  auto log = makeLog();
  log->load(file);
  finished(*log);
  scheduler.fire(0);
  const std::string first = test::readFile(file);
  ASSERT_EQ(::chmod(file.parent_path().c_str(), 0500), 0);
  int status = test::runUnprivileged([&] {
    finished(*log);
    scheduler.fire(1);
    return log->isDirty() ? 1 : 0;
  });
  ::chmod(file.parent_path().c_str(), 0700);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(test::readFile(file), first);
}

}  // namespace
}  // namespace tw
