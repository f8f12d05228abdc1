#include "TWDomain/Gateway/AgentGateway.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "GatewayHarness.hpp"

namespace tw {
namespace {

using test::GatewayClient;
using test::GatewayHarness;

JSONValue errorOf(const JSONValue& frame) { return frame["error"] ? *frame["error"] : JSONValue(); }
std::string errorMessage(const JSONValue& frame) { return errorOf(frame)["message"]->stringValue().value_or(""); }
std::int64_t errorCode(const JSONValue& frame) { return errorOf(frame)["code"]->intValue().value_or(0); }

std::vector<std::string> toolNames(const JSONValue& answer) {
  std::vector<std::string> names;
  for (const JSONValue& entry : *(*answer["result"])["tools"]->arrayValue()) names.push_back(*entry["name"]->stringValue());
  return names;
}

JSONValue hello(JSONValue fields) { return JSONValue::object({{"_meta", JSONValue::object({{"tw", std::move(fields)}})}}); }

TEST(AgentGatewayTests, InitializeNegotiatesTheVersionAndNamesTheCaller) {
  GatewayHarness harness;
  auto client = harness.connect();

  JSONValue bare = *client->call(1, "initialize")["result"];
  EXPECT_EQ(bare["protocolVersion"]->stringValue(), "2025-11-25");
  EXPECT_EQ(*bare["serverInfo"], JSONValue::object({{"name", JSONValue("Tidewell")}, {"version", JSONValue("9.9.9")}}));
  EXPECT_EQ(bare["instructions"]->stringValue(), "Use the tools.");
  EXPECT_EQ(*(*bare["_meta"])["tw"], JSONValue::object({{"catalogHash", JSONValue("hash-of-test-catalogue")},
                                                         {"serverVersion", JSONValue("9.9.9")},
                                                         {"socket", JSONValue(harness.path)},
                                                         {"catalogVersion", JSONValue(1)}}));
  EXPECT_EQ((*(*bare["capabilities"])["tools"])["listChanged"]->boolValue(), true);
  auto record = harness.activity->snapshot(0).connections.at(0);
  EXPECT_EQ(record.caller.origin, "agent:unknown");
  EXPECT_EQ(record.caller.clientName, std::nullopt);
  EXPECT_EQ(record.protocolVersion, "2025-11-25");

  auto older = client->call(2, "initialize", JSONValue::object({{"protocolVersion", JSONValue("2025-06-18")}}));
  EXPECT_EQ((*older["result"])["protocolVersion"]->stringValue(), "2025-06-18");
  auto unknown = client->call(3, "initialize", JSONValue::object({{"protocolVersion", JSONValue("2024-01-01")}}));
  EXPECT_EQ((*unknown["result"])["protocolVersion"]->stringValue(), "2025-11-25");

  // Without a hello the origin comes from the client's name.
  client->call(4, "initialize",
               JSONValue::object({{"clientInfo", JSONValue::object({{"name", JSONValue("claude-code")},
                                                                     {"version", JSONValue("2.1")}})}}));
  record = harness.activity->snapshot(0).connections.at(0);
  EXPECT_EQ(record.caller.origin, "agent:claude-code");
  EXPECT_EQ(record.caller.clientVersion, "2.1");

  // A hello without a client keeps its origin and takes the name and version of clientInfo.
  JSONValue params = hello(JSONValue::object({{"origin", JSONValue("agent:codex")}, {"cwd", JSONValue("/w/app")},
                                               {"session", JSONValue::object({{"kind", JSONValue("codex")},
                                                                              {"appId", JSONValue("sudoku")}})}}));
  params.set("clientInfo", JSONValue::object({{"name", JSONValue("N")}, {"version", JSONValue("V")}}));
  client->call(5, "initialize", params);
  record = harness.activity->snapshot(0).connections.at(0);
  EXPECT_EQ(record.caller.origin, "agent:codex");
  EXPECT_EQ(record.caller.clientName, "N");
  EXPECT_EQ(record.caller.clientVersion, "V");
  EXPECT_EQ(record.caller.cwd, "/w/app");
  EXPECT_EQ(record.caller.sessionAppID, "sudoku");
}

TEST(AgentGatewayTests, AHelloCannotClaimTheWindowsOrigin) {
  GatewayHarness harness;
  auto client = harness.connect();
  const std::vector<std::pair<std::string, std::string>> cases{{"gui", "agent:codex"},
                                                               {"cli", "cli"},
                                                               {"agent:my-tool2", "agent:my-tool2"},
                                                               {"agent:Evil", "agent:codex"},
                                                               {"agent:", "agent:codex"},
                                                               {"agent:a b", "agent:codex"},
                                                               {"root", "agent:codex"}};
  std::int64_t id = 1;
  for (const auto& [claimed, stored] : cases) {
    client->call(id++, "initialize",
                 hello(JSONValue::object({{"origin", JSONValue(claimed)},
                                          {"client", JSONValue::object({{"name", JSONValue("codex")},
                                                                        {"version", JSONValue("1")}})}})));
    EXPECT_EQ(harness.activity->snapshot(0).connections.at(0).caller.origin, stored) << claimed;
  }
}

TEST(AgentGatewayTests, ProfilesAndGuardrailsShapeTheToolList) {
  GatewayHarness harness;
  auto client = harness.connect();
  EXPECT_EQ(toolNames(client->call(1, "tools/list")),
            (std::vector<std::string>{"echo_run", "thing_delete", "thing_set", "thing_save", "system_get", "wait_run",
                                      "unbound_get"}));
  client->call(2, "initialize", hello(JSONValue::object({{"profile", JSONValue("coreHelper")}})));
  EXPECT_EQ(toolNames(client->call(3, "tools/list")).size(), 7u);
  client->call(4, "initialize", hello(JSONValue::object({{"profile", JSONValue("core")}})));
  EXPECT_EQ(toolNames(client->call(5, "tools/list")),
            (std::vector<std::string>{"echo_run", "system_get", "describe", "call"}));
  EXPECT_EQ(harness.activity->snapshot(0).connections.at(0).profile, "core");

  Guardrails careful;
  careful.allowDestructive = false;
  careful.denyTools = {"echo_run"};
  harness.setGuardrails(careful);
  EXPECT_EQ(toolNames(client->call(6, "tools/list")), (std::vector<std::string>{"system_get", "describe", "call"}));

  Guardrails off;
  off.enabled = false;
  harness.setGuardrails(off);
  JSONValue empty = client->call(7, "tools/list");
  EXPECT_TRUE((*empty["result"])["tools"]->arrayValue()->empty());
  EXPECT_EQ((*empty["result"])["nextCursor"], nullptr);
}

TEST(AgentGatewayTests, ToolListIsPagedByCursor) {
  std::vector<ToolDescriptor> many;
  for (int i = 0; i < 130; ++i) many.push_back(test::tool("tool_" + std::to_string(1000 + i)));
  GatewayHarness harness({}, {}, test::testCatalog(many));
  auto client = harness.connect();
  auto page = [&](std::int64_t id, std::optional<JSONValue> cursor) {
    JSONValue params = JSONValue::object();
    if (cursor) params.set("cursor", *cursor);
    return client->call(id, "tools/list", params);
  };
  JSONValue first = page(1, std::nullopt);
  EXPECT_EQ(toolNames(first).size(), 60u);
  EXPECT_EQ((*first["result"])["nextCursor"]->stringValue(), "60");
  JSONValue second = page(2, JSONValue("60"));
  EXPECT_EQ(toolNames(second).front(), "tool_1060");
  EXPECT_EQ((*second["result"])["nextCursor"]->stringValue(), "120");
  JSONValue last = page(3, JSONValue("120"));
  EXPECT_EQ(toolNames(last).size(), 10u);
  EXPECT_EQ((*last["result"])["nextCursor"], nullptr);
  EXPECT_TRUE(toolNames(page(4, JSONValue("130"))).empty());
  EXPECT_EQ(toolNames(page(5, JSONValue(""))).size(), 60u);
  EXPECT_EQ(toolNames(page(6, JSONValue(60))).size(), 60u);  // not a text: the first page
  for (const char* bad : {"abc", "-1"}) {
    JSONValue refused = page(7, JSONValue(bad));
    EXPECT_EQ(errorCode(refused), -32602) << bad;
    EXPECT_EQ(errorMessage(refused), "Invalid params: invalid cursor") << bad;
    EXPECT_EQ(refused["id"]->intValue(), 7);
  }
}

TEST(AgentGatewayTests, FramingErrorsAreAnsweredAndTheConnectionSurvives) {
  GatewayHarness harness;
  auto client = harness.connect();
  client->send("this is not json\n");
  JSONValue parseError = *client->next();
  EXPECT_TRUE(parseError["id"]->isNull());
  EXPECT_EQ(errorCode(parseError), -32700);
  EXPECT_EQ(errorMessage(parseError), "Parse error: not valid JSON");

  client->send("[1,2]\n");
  JSONValue invalid = *client->next();
  EXPECT_EQ(errorCode(invalid), -32600);
  EXPECT_TRUE(invalid["id"]->isNull());

  // Empty lines are skipped, CRLF reads like LF, and a response sent by the client gets no reply.
  client->send("\n\r\n{\"jsonrpc\":\"2.0\",\"id\":99,\"result\":{}}\n");
  client->send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n");
  JSONValue pong = *client->next();
  EXPECT_EQ(pong["id"]->intValue(), 1);
  EXPECT_EQ(*pong["result"], JSONValue::object());

  JSONValue setLevel = client->call(2, "logging/setLevel", JSONValue::object({{"level", JSONValue("debug")}}));
  EXPECT_EQ(*setLevel["result"], JSONValue::object());
  JSONValue unknown = client->call(3, "tools/Call");
  EXPECT_EQ(errorCode(unknown), -32601);
  EXPECT_EQ(errorMessage(unknown), "Method not found: tools/Call");
  EXPECT_TRUE(client->others.empty());
}

TEST(AgentGatewayTests, ALineOverTheLimitClosesTheConnectionWithoutAReply) {
  GatewayHarness harness;
  auto atLimit = harness.connect();
  atLimit->send(std::string(static_cast<std::size_t>(NDJSONFramer::defaultMaxFrameBytes), 'x'));
  atLimit->send("\n");
  EXPECT_EQ(errorCode(*atLimit->next()), -32700);  // read whole, then refused as JSON

  auto over = harness.connect();
  over->send(std::string(static_cast<std::size_t>(NDJSONFramer::defaultMaxFrameBytes) + 1, 'x'));
  EXPECT_TRUE(over->closedByPeer());
  EXPECT_TRUE(test::eventually([&] { return harness.gateway->connectionCount() == 1; }));
  EXPECT_EQ(atLimit->call(1, "ping")["id"]->intValue(), 1);
}

TEST(AgentGatewayTests, TheSixtyFifthConnectionIsRefusedAsBusy) {
  GatewayHarness harness;
  std::vector<std::unique_ptr<GatewayClient>> clients;
  for (int i = 0; i < 64; ++i) {
    clients.push_back(harness.connect());
    ASSERT_EQ(clients.back()->call(i, "ping")["id"]->intValue(), i);
  }
  auto refused = harness.connect();
  JSONValue busy = *refused->next();
  EXPECT_TRUE(busy["id"]->isNull());
  EXPECT_EQ(errorOf(busy), JSONValue::object({{"code", JSONValue(-32001)},
                                              {"message", JSONValue("busy: 64 connections already open")},
                                              {"data", JSONValue::object({{"code", JSONValue("busy")},
                                                                          {"limit", JSONValue(64)}})}}));
  EXPECT_TRUE(refused->closedByPeer());
  EXPECT_EQ(clients.front()->call(100, "ping")["id"]->intValue(), 100);

  clients.pop_back();
  ASSERT_TRUE(test::eventually([&] { return harness.gateway->connectionCount() == 63; }));
  auto admitted = harness.connect();
  EXPECT_EQ(admitted->call(1, "ping")["id"]->intValue(), 1);
  EXPECT_EQ(harness.gateway->stats().connections, 64);
}

TEST(AgentGatewayTests, TheThirtyThirdRequestInFlightIsRefusedAsBusy) {
  test::Gate gate;
  GatewayHarness harness([&](ToolRegistry& registry) {
    registry.registerHandler("wait_run", [&](const ToolCall& call) {
      gate.wait(call.cancellation);
      return JSONValue("done");
    });
  });
  auto client = harness.connect();
  for (int id = 1; id <= 32; ++id) {
    client->request(id, "tools/call", JSONValue::object({{"name", JSONValue("wait_run")}}));
  }
  ASSERT_TRUE(gate.reached(32));
  EXPECT_EQ(harness.gateway->inflightCount(1), 32);
  JSONValue busy = client->call(33, "ping");
  EXPECT_EQ(errorOf(busy), JSONValue::object({{"code", JSONValue(-32001)},
                                              {"message", JSONValue("busy: 32 requests in flight")},
                                              {"data", JSONValue::object({{"code", JSONValue("busy")},
                                                                          {"limit", JSONValue(32)}})}}));
  gate.open();
  for (int id = 1; id <= 32; ++id) {
    JSONValue answer = client->answerTo(id);
    ASSERT_TRUE(answer["result"]) << id;
    EXPECT_EQ((*answer["result"])["structuredContent"]->encoded(), "{\"value\":\"done\"}") << id;
  }
  EXPECT_EQ(harness.gateway->inflightCount(1), 0);
  EXPECT_EQ(harness.gateway->stats().toolCalls, 32);
}

TEST(AgentGatewayTests, ACancelledRequestIsRecordedAndNeverAnswered) {
  test::Gate gate;
  GatewayHarness harness([&](ToolRegistry& registry) {
    registry.registerHandler("wait_run", [&](const ToolCall& call) {
      gate.wait(call.cancellation);
      return JSONValue("finished anyway");  // a handler may return after the cancellation
    });
  });
  auto client = harness.connect();
  client->request(7, "tools/call", JSONValue::object({{"name", JSONValue("wait_run")}}));
  ASSERT_TRUE(gate.reached(1));
  // Unknown ids, and another connection's, change nothing.
  client->notification("notifications/cancelled", JSONValue::object({{"requestId", JSONValue(8)}}));
  auto other = harness.connect();
  other->notification("notifications/cancelled", JSONValue::object({{"requestId", JSONValue(7)}}));
  EXPECT_EQ(other->call(1, "ping")["id"]->intValue(), 1);
  EXPECT_EQ(harness.gateway->inflightCount(1), 1);

  client->notification("notifications/cancelled",
                       JSONValue::object({{"requestId", JSONValue(7.0)}, {"reason", JSONValue("user")}}));
  auto record = harness.lastFinishedCall();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->outcome, ToolActivityLog::Outcome::cancelled);
  EXPECT_EQ(record->requestID, "7");
  ASSERT_TRUE(test::eventually([&] { return harness.gateway->inflightCount(1) == 0; }));
  EXPECT_EQ(client->call(8, "ping")["id"]->intValue(), 8);
  EXPECT_EQ(client->call(9, "ping")["id"]->intValue(), 9);
  EXPECT_TRUE(client->others.empty());
}

TEST(AgentGatewayTests, ADisconnectCancelsRunningRequestsAndClosesTheRecord) {
  test::Gate gate;
  std::atomic<bool> sawCancellation = false;
  GatewayHarness harness([&](ToolRegistry& registry) {
    registry.registerHandler("wait_run", [&](const ToolCall& call) -> JSONValue {
      if (!gate.wait(call.cancellation)) sawCancellation = true;
      throw ToolCallCancelled();
    });
  });
  auto client = harness.connect();
  client->call(1, "initialize", hello(JSONValue::object({{"origin", JSONValue("agent:codex")}})));
  client->request(2, "tools/call", JSONValue::object({{"name", JSONValue("wait_run")}}));
  ASSERT_TRUE(gate.reached(1));
  client.reset();
  ASSERT_TRUE(test::eventually([&] {
    auto snapshot = harness.activity->snapshot(10);
    return snapshot.openConnections().empty() && snapshot.history.size() == 1;
  }));
  EXPECT_TRUE(sawCancellation);
  auto snapshot = harness.activity->snapshot(10);
  EXPECT_EQ(snapshot.history.front().outcome, ToolActivityLog::Outcome::cancelled);
  EXPECT_TRUE(snapshot.connections.front().closedAt.has_value());
  EXPECT_EQ(harness.gateway->connectionCount(), 0);
}

TEST(AgentGatewayTests, ListChangedReachesEveryOpenSession) {
  GatewayHarness harness;
  harness.gateway->notifyToolsListChanged();  // nobody to tell
  auto first = harness.connect();
  auto second = harness.connect();
  first->call(1, "ping");
  second->call(1, "ping");
  harness.gateway->notifyToolsListChanged();
  for (auto* client : {first.get(), second.get()}) {
    JSONValue note = *client->next();
    EXPECT_EQ(note["method"]->stringValue(), "notifications/tools/list_changed");
    EXPECT_EQ(note["id"] ? note["id"]->isNull() : true, true);
    EXPECT_EQ(client->call(2, "ping")["id"]->intValue(), 2);
    EXPECT_TRUE(client->others.empty());
  }
}

TEST(AgentGatewayTests, StopClosesSessionsRemovesTheSocketAndCanStartAgain) {
  GatewayHarness harness;
  auto client = harness.connect();
  client->call(1, "initialize");
  harness.gateway->start();  // ignored while listening
  EXPECT_TRUE(harness.gateway->stats().listening);
  ASSERT_TRUE(harness.gateway->stats().startedAt.has_value());

  harness.gateway->stop();
  EXPECT_TRUE(client->closedByPeer());
  EXPECT_FALSE(std::filesystem::exists(harness.path));
  AgentGateway::Stats stats = harness.gateway->stats();
  EXPECT_EQ(stats.connections, 0);
  EXPECT_EQ(stats.inflight, 0);
  EXPECT_FALSE(stats.listening);
  EXPECT_FALSE(stats.startedAt.has_value());
  EXPECT_EQ(stats.socketPath, harness.path);
  EXPECT_TRUE(harness.activity->snapshot(0).openConnections().empty());

  harness.gateway->start();
  auto again = harness.connect();
  again->call(1, "initialize");
  // The new listener's first connection does not reuse the number of the closed one.
  auto snapshot = harness.activity->snapshot(0);
  ASSERT_EQ(snapshot.openConnections().size(), 1u);
  EXPECT_EQ(snapshot.openConnections().front().connectionID, 2);
}

TEST(AgentGatewayTests, ASecondGatewayOnALiveSocketFailsToStart) {
  GatewayHarness harness;
  auto activity = ToolActivityLog::create({}, {});
  auto second = AgentGateway::create(ToolRegistry(harness.catalog), nullptr, activity,
                                     AgentGateway::Config("1", harness.path), {}, harness.catalog);
  EXPECT_THROW(second->start(), UnixSocketListener::ListenerError);
  EXPECT_FALSE(second->stats().listening);
  EXPECT_EQ(harness.connect()->call(1, "ping")["id"]->intValue(), 1);
}

TEST(AgentGatewayTests, ReadinessGatesPromptsAndResourcesButNotListings) {
  std::atomic<int> reads = 0;
  GatewayHarness harness({}, [&](AgentGateway::Config&, AgentGateway::Deps& deps) {
    deps.prompts = AgentGateway::PromptProvider{
        [] { return std::vector<MCP::PromptDescriptor>{{"ship", "Ship", "Ships an app.", {}}}; },
        [](const std::string& name, const JSONValue& arguments) -> AgentGateway::PromptText {
          if (name != "ship") throw AgentError::notFound("prompt", name);
          return {"Ship it", "Ship " + arguments.encoded()};
        }};
    deps.resources = AgentGateway::ResourceProvider{[&](const std::string& uri) -> AgentGateway::ResourceContent {
      ++reads;
      if (uri == "tw://apps") throw AgentError::notFound("resource", uri);
      return {"text/markdown", "# Guide"};
    }};
  });
  harness.setPhase(AgentGateway::Phase::booting());
  auto client = harness.connect();
  for (const char* method : {"initialize", "ping", "tools/list", "prompts/list", "resources/list",
                             "resources/templates/list"}) {
    EXPECT_TRUE(client->call(1, method)["result"]) << method;
  }
  JSONValue prompt = client->call(2, "prompts/get", JSONValue::object({{"name", JSONValue("ship")}}));
  EXPECT_EQ(errorMessage(prompt), "Invalid params: Tidewell is not ready (booting)");
  JSONValue unknownURI = client->call(3, "resources/read", JSONValue::object({{"uri", JSONValue("tw://nope")}}));
  EXPECT_EQ(errorOf(unknownURI), JSONValue::object({{"code", JSONValue(-32002)},
                                                    {"message", JSONValue("Resource not found")},
                                                    {"data", JSONValue::object({{"uri", JSONValue("tw://nope")}})}}));
  harness.setPhase(AgentGateway::Phase::failed("config.json is broken"));
  EXPECT_EQ(errorMessage(client->call(4, "resources/read", JSONValue::object({{"uri", JSONValue("tw://guide")}}))),
            "Invalid params: Tidewell is not ready (failed)");
  EXPECT_EQ(reads, 0);

  harness.setPhase(AgentGateway::Phase::ready());
  JSONValue got = client->call(5, "prompts/get", JSONValue::object({{"name", JSONValue("ship")},
                                                                   {"arguments", JSONValue::object({{"a", JSONValue(1)}})}}));
  EXPECT_EQ(*got["result"],
            JSONValue::object({{"description", JSONValue("Ship it")},
                               {"messages", JSONValue::array({JSONValue::object(
                                                {{"role", JSONValue("user")},
                                                 {"content", JSONValue::object({{"type", JSONValue("text")},
                                                                                {"text", JSONValue("Ship {\"a\":1}")}})}})})}}));
  EXPECT_EQ(errorMessage(client->call(6, "prompts/get", JSONValue::object({{"name", JSONValue("other")}}))),
            "Invalid params: not_found: prompt not found: other");
  EXPECT_EQ(errorMessage(client->call(7, "prompts/get", JSONValue::object())),
            "Invalid params: prompts/get needs params.name");
  JSONValue read = client->call(8, "resources/read", JSONValue::object({{"uri", JSONValue("tw://guide")}}));
  EXPECT_EQ((*(*read["result"])["contents"]->arrayValue())[0],
            JSONValue::object({{"uri", JSONValue("tw://guide")}, {"mimeType", JSONValue("text/markdown")},
                               {"text", JSONValue("# Guide")}}));
  JSONValue missing = client->call(9, "resources/read", JSONValue::object({{"uri", JSONValue("tw://apps")}}));
  EXPECT_EQ(errorCode(missing), -32002);
  EXPECT_EQ(errorMessage(missing), "resource not found: tw://apps");
  EXPECT_EQ(errorMessage(client->call(10, "resources/read")), "Invalid params: resources/read needs params.uri");

  JSONValue resources = *client->call(11, "resources/list")["result"];
  EXPECT_EQ(resources["resources"]->arrayValue()->size(), 2u);
  JSONValue templates = *client->call(12, "resources/templates/list")["result"];
  EXPECT_EQ(templates["resourceTemplates"]->arrayValue()->size(), 1u);
}

TEST(AgentGatewayTests, WithoutProvidersPromptsAreEmptyAndNothingCanBeRead) {
  GatewayHarness harness;
  auto client = harness.connect();
  EXPECT_EQ(*client->call(1, "prompts/list")["result"], JSONValue::object({{"prompts", JSONValue::array()}}));
  EXPECT_EQ(errorMessage(client->call(2, "prompts/get", JSONValue::object({{"name", JSONValue("x")}}))),
            "Method not found: prompts/get");
  EXPECT_EQ(errorCode(client->call(3, "resources/read", JSONValue::object({{"uri", JSONValue("tw://guide")}}))), -32002);
}

}  // namespace
}  // namespace tw
