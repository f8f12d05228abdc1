// How the gateway treats a connection's byte stream over time: a peer that stops sending, a
// frame that never ends, and frames large enough to leave freed memory behind.
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "GatewayHarness.hpp"
#include "TWDomain/Gateway/AgentGateway.hpp"

namespace tw {
namespace {

using test::GatewayHarness;

JSONValue callParams(const std::string& tool) { return JSONValue::object({{"name", JSONValue(tool)}}); }

TEST(AgentGatewayConnectionTests, AHalfClosedConnectionGetsEveryAnswerBeforeItCloses) {
  test::Gate gate;
  GatewayHarness harness([&](ToolRegistry& registry) {
    registry.registerHandler("wait_run", [&](const ToolCall& call) -> JSONValue {
      if (!gate.wait(call.cancellation)) throw ToolCallCancelled();
      return JSONValue("done");
    });
  });
  auto client = harness.connect();
  client->request(1, "ping");
  client->request(2, "tools/call", callParams("wait_run"));
  client->request(3, "tools/call", callParams("wait_run"));
  ASSERT_TRUE(gate.reached(2));
  client->connection().shutdownWrite();
  ASSERT_TRUE(test::eventually([&] { return harness.gateway->inputEnded(1); }));
  gate.open();

  std::set<std::int64_t> answered;
  for (int i = 0; i < 3; ++i) {
    auto frame = client->next();
    ASSERT_TRUE(frame) << "answer " << i << " is missing";
    ASSERT_TRUE((*frame)["result"]) << frame->encoded();
    answered.insert(*(*frame)["id"]->intValue());
  }
  EXPECT_EQ(answered, (std::set<std::int64_t>{1, 2, 3}));
  EXPECT_TRUE(client->closedByPeer());
  ASSERT_TRUE(test::eventually([&] { return harness.activity->snapshot(10).openConnections().empty(); }));
  EXPECT_EQ(harness.activity->snapshot(10).history.front().outcome, ToolActivityLog::Outcome::ok);

  // Nothing owed: the connection closes at once.
  auto quiet = harness.connect();
  EXPECT_EQ(quiet->call(1, "ping")["id"]->intValue(), 1);
  quiet->connection().shutdownWrite();
  EXPECT_TRUE(quiet->closedByPeer());
  EXPECT_TRUE(test::eventually([&] { return harness.gateway->connectionCount() == 0; }));
}

TEST(AgentGatewayConnectionTests, AFrameThatNeverEndsClosesItsConnectionWhileIdleOnesStayOpen) {
  GatewayHarness harness({}, [](AgentGateway::Config& config, AgentGateway::Deps&) {
    config.idleLimit = std::chrono::milliseconds(1000);
  });
  auto idle = harness.connect();
  EXPECT_EQ(idle->call(1, "ping")["id"]->intValue(), 1);

  // A frame sent in pieces within the limit is served.
  auto pieces = harness.connect();
  pieces->send("{\"jsonrpc\":\"2.0\",");
  pieces->send("\"id\":1,\"method\":\"ping\"}\n{\"jsonrpc\"");
  pieces->send(":\"2.0\",\"id\":2,\"method\":\"ping\"}\n");
  EXPECT_EQ(pieces->answerTo(1)["id"]->intValue(), 1);
  EXPECT_EQ(pieces->answerTo(2)["id"]->intValue(), 2);

  // Trickling a line keeps it unfinished; more bytes do not buy more time.
  auto trickling = harness.connect();
  trickling->send("{\"jsonrpc\":\"2.0\",\"method\":\"");
  bool closed = false;
  for (int i = 0; i < 1500 && !closed; ++i) {
    pollfd entry{trickling->connection().fd(), POLLIN, 0};
    closed = ::poll(&entry, 1, 20) > 0;
    if (!closed) trickling->send("x");
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(trickling->closedByPeer());

  // The idle connections waited longer than the limit between frames and are still served.
  EXPECT_EQ(idle->call(2, "ping")["id"]->intValue(), 2);
  EXPECT_EQ(pieces->call(3, "ping")["id"]->intValue(), 3);
  EXPECT_TRUE(test::eventually([&] { return harness.gateway->connectionCount() == 2; }));
}

// Connections that never send a frame would otherwise keep every agent out of a full gateway.
TEST(AgentGatewayConnectionTests, SilentConnectionsAreClosedAndIdleOnesMakeRoomForANewcomer) {
  // Idleness is judged on a clock the test moves; a frame owed is timed on the real one.
  std::atomic<std::int64_t> movedMilliseconds = 0;
  const auto start = AgentGateway::Clock::now();
  AgentGateway::Timing timing = AgentGateway::Timing::system();
  timing.monotonicNow = [&] { return start + std::chrono::milliseconds(movedMilliseconds.load()); };
  test::Gate gate;
  GatewayHarness harness(
      [&](ToolRegistry& registry) {
        registry.registerHandler("wait_run", [&](const ToolCall& call) -> JSONValue {
          if (!gate.wait(call.cancellation)) throw ToolCallCancelled();
          return JSONValue("done");
        });
      },
      [](AgentGateway::Config& config, AgentGateway::Deps&) {
        config.maxConnections = 2;
        config.idleLimit = std::chrono::milliseconds(1000);
      },
      test::testCatalog(), timing);

  // Saying nothing, or only empty lines, is not a frame.
  auto silent = harness.connect();
  auto blank = harness.connect();
  blank->send("\n\n");
  EXPECT_TRUE(silent->closedByPeer());
  EXPECT_TRUE(blank->closedByPeer());
  ASSERT_TRUE(test::eventually([&] { return harness.gateway->connectionCount() == 0; }));

  auto working = harness.connect();
  working->request(1, "tools/call", callParams("wait_run"));
  ASSERT_TRUE(gate.reached(1));
  auto quiet = harness.connect();
  EXPECT_EQ(quiet->call(1, "ping")["id"]->intValue(), 1);
  // The answer reaches the peer a moment before the gateway counts it off.
  const std::int64_t quietID = 4;
  ASSERT_TRUE(test::eventually([&] { return harness.gateway->answersOwed(quietID) == 0; }));

  // Full, and nobody idle yet: the newcomer hears why it is turned away.
  auto early = harness.connect();
  const auto refusal = early->next();
  ASSERT_TRUE(refusal);
  EXPECT_EQ((*(*refusal)["error"])["message"]->stringValue(), "busy: 2 connections already open");
  EXPECT_TRUE(early->closedByPeer());

  // Past the idle limit the quiet connection gives way; the one running a request never does.
  movedMilliseconds = 1000;
  auto newcomer = harness.connect();
  EXPECT_EQ(newcomer->call(1, "ping")["id"]->intValue(), 1);
  EXPECT_TRUE(quiet->closedByPeer());
  gate.open();
  const JSONValue answer = working->answerTo(1);
  ASSERT_TRUE(answer["result"]) << answer.encoded();
  EXPECT_EQ((*answer["result"])["structuredContent"]->encoded(), "{\"value\":\"done\"}");
  EXPECT_EQ(harness.gateway->connectionCount(), 2);
}

TEST(AgentGatewayConnectionTests, OnlyLargeFramesHandFreedMemoryBack) {
  std::atomic<int> releases = 0;
  GatewayHarness harness({}, [&](AgentGateway::Config&, AgentGateway::Deps& deps) {
    deps.releaseFreedMemory = [&] { ++releases; };
  });
  auto client = harness.connect();
  const std::string large(AgentGateway::largeFrameBytes, 'p');
  struct Case {
    std::string name;
    std::string frame;
    bool handsBack;
  };
  const std::vector<Case> cases = {
      {"small request", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", false},
      {"small non-JSON line", "nope", false},
      {"large request", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")" + large + "\"}}", true},
      {"large non-JSON line", large, true},
  };
  std::int64_t id = 100;
  for (const Case& each : cases) {
    const int before = releases;
    client->send(each.frame + "\n");
    ASSERT_TRUE(client->next()) << each.name;
    // A round trip after the answer: whatever the frame set off has run by then.
    ASSERT_EQ(client->call(++id, "ping")["id"]->intValue(), id) << each.name;
    if (each.handsBack) {
      EXPECT_TRUE(test::eventually([&] { return releases > before; })) << each.name;
    } else {
      EXPECT_EQ(releases, before) << each.name;
    }
  }

  // A connection closed with a large unfinished frame in hand gives it back too.
  const int before = releases;
  auto unfinished = harness.connect();
  unfinished->send(large);
  unfinished.reset();
  EXPECT_TRUE(test::eventually([&] { return releases > before; }));
}

}  // namespace
}  // namespace tw
