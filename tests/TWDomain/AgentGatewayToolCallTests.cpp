#include <gtest/gtest.h>

#include "DomainTestSupport.hpp"
#include "GatewayHarness.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "TWDomain/Gateway/AgentGateway.hpp"
#include "TWExecution/JobOrigin.hpp"
#include "agent-protocol/MCPToolCalls.hpp"
#include "tests/support/LogCapture.hpp"

namespace tw {
namespace {

using test::GatewayHarness;
using Outcome = ToolActivityLog::Outcome;
using namespace std::chrono_literals;

const JSONValue* resultOf(const JSONValue& answer) { return answer["result"]; }
bool isError(const JSONValue& answer) { return resultOf(answer) && MCP::isErrorResult(*resultOf(answer)); }
// The "error" object of an error result.
JSONValue agentError(const JSONValue& answer) {
  const JSONValue* structured = (*resultOf(answer))["structuredContent"];
  return structured && (*structured)["error"] ? *(*structured)["error"] : JSONValue();
}
std::string code(const JSONValue& answer) { return agentError(answer)["code"]->stringValue().value_or(""); }
std::string schemaCode() { return AgentError::wireName(AgentError::schemaIssues({{"f", "m"}}).code); }
JSONValue structured(const JSONValue& answer) { return *(*resultOf(answer))["structuredContent"]; }

JSONValue args(std::initializer_list<std::pair<const std::string, JSONValue>> entries) {
  return JSONValue::object(entries);
}

// Installs a journal in a fresh folder for one test.
class JournalScope {
 public:
  JournalScope() {
    journal_ = std::make_shared<ErrorJournal>(dir_.path(), ErrorJournal::Policy{}, "launch01", std::nullopt);
    ErrorJournal::setShared(journal_);
  }
  ~JournalScope() { ErrorJournal::setShared(nullptr); }
  std::vector<ErrorJournal::Record> records() {
    journal_->flush();
    return journal_->read(100);
  }

 private:
  test::TempDir dir_;
  std::shared_ptr<ErrorJournal> journal_;
};

TEST(AgentGatewayToolCallTests, AToolRunsWithItsCallerBoundAndIsRecorded) {
  AgentContext seenContext;
  std::string seenOrigin;
  GatewayHarness harness([&](ToolRegistry& registry) {
    registry.registerHandler("echo_run", [&](const ToolCall& call) {
      seenContext = AgentContext::current();
      seenOrigin = JobOrigin::current();
      return JSONValue::object({{"echo", call.args.raw}, {"caller", JSONValue(call.context.origin)}});
    });
  });
  auto client = harness.connect();
  client->call(1, "initialize",
               JSONValue::object({{"_meta", JSONValue::object({{"tw", JSONValue::object({{"origin", JSONValue("cli")}})}})}}));
  JSONValue answer = client->tool(2, "echo_run", args({{"text", JSONValue("hi")}, {"appId", JSONValue("sudoku")}}));
  EXPECT_FALSE(isError(answer));
  JSONValue expected = JSONValue::object(
      {{"caller", JSONValue("cli")},
       {"echo", JSONValue::object({{"appId", JSONValue("sudoku")}, {"text", JSONValue("hi")}})}});
  EXPECT_EQ(structured(answer), expected);
  EXPECT_EQ((*(*resultOf(answer))["content"]->arrayValue())[0],
            JSONValue::object({{"type", JSONValue("text")}, {"text", JSONValue(expected.encoded())}}));
  EXPECT_EQ(seenContext.origin, "cli");
  EXPECT_EQ(seenContext.connectionID, 1);
  EXPECT_EQ(seenOrigin, "cli");
  EXPECT_EQ(JobOrigin::current(), "gui");

  auto record = harness.lastFinishedCall();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->outcome, Outcome::ok);
  EXPECT_EQ(record->resultBytes, static_cast<std::int64_t>(expected.encoded().size()));
  EXPECT_EQ(record->appID, "sudoku");
  EXPECT_EQ(record->argumentKeys, (std::vector<std::string>{"appId", "text"}));
  EXPECT_EQ(record->caller.origin, "cli");
  EXPECT_TRUE(record->readOnly);
  EXPECT_EQ(harness.gateway->stats().toolCalls, 1);
}

TEST(AgentGatewayToolCallTests, ParamsUnknownToolsAndRequestIds) {
  std::vector<JSONValue> received;
  GatewayHarness harness([&](ToolRegistry& registry) {
    registry.registerHandler("echo_run", [&](const ToolCall& call) {
      received.push_back(call.args.raw);
      return JSONValue(true);
    });
  });
  auto client = harness.connect();
  EXPECT_FALSE(isError(client->tool(1, "echo_run", JSONValue())));
  EXPECT_EQ(received.back(), JSONValue::object());

  JSONValue array = client->tool(2, "echo_run", JSONValue::array({JSONValue(1)}));
  EXPECT_EQ((*array["error"])["message"]->stringValue(), "Invalid params: arguments must be an object");
  JSONValue nameless = client->call(3, "tools/call", JSONValue::object());
  EXPECT_EQ((*nameless["error"])["message"]->stringValue(), "Invalid params: tools/call needs params.name");
  EXPECT_EQ(harness.gateway->stats().toolCalls, 1);
  EXPECT_EQ(harness.activity->snapshot(10).lifetimeCalls, 1);

  JSONValue unknown = client->tool(4, "nope_run");
  EXPECT_EQ((*unknown["error"])["code"]->intValue(), -32602);
  EXPECT_EQ((*unknown["error"])["message"]->stringValue(), "Invalid params: Unknown tool: nope_run");
  auto record = harness.activity->snapshot(1).history.front();
  EXPECT_EQ(record.tool, "nope_run");
  EXPECT_EQ(record.outcome, Outcome::failed);
  EXPECT_EQ(record.errorCode, "protocol_error");
  EXPECT_EQ(harness.gateway->stats().toolCalls, 2);

  client->sendLine(JSONValue::object({{"jsonrpc", JSONValue("2.0")}, {"id", JSONValue("7")}, {"method", JSONValue("tools/call")},
                                      {"params", JSONValue::object({{"name", JSONValue("echo_run")}})}}));
  ASSERT_TRUE(client->next());
  client->tool(7, "echo_run");
  auto history = harness.activity->snapshot(2).history;
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].requestID, "7");
  EXPECT_EQ(history[1].requestID, "7");
}

TEST(AgentGatewayToolCallTests, TheCallMetaToolRunsTheNamedToolUnderItsOwnRules) {
  std::vector<JSONValue> received;
  GatewayHarness harness([&](ToolRegistry& registry) {
    auto record = [&](const ToolCall& call) {
      received.push_back(call.args.raw);
      return JSONValue(call.descriptor.name);
    };
    registry.registerHandler("echo_run", record);
    registry.registerHandler("thing_delete", record);
  });
  auto client = harness.connect();

  JSONValue ran = client->tool(1, "call", args({{"tool", JSONValue("echo_run")}}));
  EXPECT_EQ(structured(ran), JSONValue::object({{"value", JSONValue("echo_run")}}));
  EXPECT_EQ(received.back(), JSONValue::object());
  auto record = *harness.lastFinishedCall();
  EXPECT_EQ(record.tool, "echo_run");
  EXPECT_EQ(record.via, "call");

  JSONValue itself = client->tool(2, "call", args({{"tool", JSONValue("call")}}));
  EXPECT_TRUE(isError(itself));
  EXPECT_EQ(code(itself), "not_found");
  EXPECT_EQ(agentError(itself)["id"]->stringValue(), "call");
  if (const JSONValue* candidates = agentError(itself)["candidates"]) {
    for (const JSONValue& name : *candidates->arrayValue()) EXPECT_NE(name.stringValue(), "call");
  }
  record = harness.activity->snapshot(1).history.front();
  EXPECT_EQ(record.tool, "call");
  EXPECT_EQ(record.via, "call");
  EXPECT_EQ(record.outcome, Outcome::error);

  JSONValue nearMiss = client->tool(3, "call", args({{"tool", JSONValue("echo_rn")}}));
  EXPECT_EQ(code(nearMiss), "not_found");
  EXPECT_NE(agentError(nearMiss)["message"]->stringValue()->find("echo_run"), std::string::npos);

  JSONValue notObject = client->tool(4, "call", args({{"tool", JSONValue("echo_run")}, {"args", JSONValue("x")}}));
  // Schema issues carry the wire protocol's code for them (bad_input).
  EXPECT_EQ(code(notObject), schemaCode());
  EXPECT_EQ(agentError(notObject)["field"]->stringValue(), "args");  // "call" declares its args an object
  JSONValue broken = client->tool(5, "call", args({{"args", JSONValue::object()}}));
  EXPECT_EQ(code(broken), schemaCode());

  // Guardrails judge the tool that runs, not "call".
  Guardrails careful;
  careful.allowDestructive = false;
  careful.denyTools = {"echo_run"};
  harness.setGuardrails(careful);
  JSONValue destructive = client->tool(6, "call", args({{"tool", JSONValue("thing_delete")},
                                                        {"args", args({{"appId", JSONValue("a")}})}}));
  EXPECT_EQ(code(destructive), "denied");
  EXPECT_EQ(agentError(destructive)["reason"]->stringValue(), "destructive_disabled");
  JSONValue denied = client->tool(7, "call", args({{"tool", JSONValue("echo_run")}}));
  EXPECT_EQ(agentError(denied)["reason"]->stringValue(), "deny_list");
  EXPECT_EQ(received.size(), 1u);
}

TEST(AgentGatewayToolCallTests, NamesThatLookLikeSecretsNeverReachTheLogTheJournalOrTheRecord) {
  testsupport::LogCapture log;
  JournalScope journal;
  GatewayHarness harness([&](ToolRegistry& registry) {
    registry.registerHandler("echo_run", [](const ToolCall&) -> JSONValue {
      throw AgentError::notFound("app", "missing");
    });
  });
  auto client = harness.connect();
  const std::string toolName = "ghp_ToolName0123456789abcdefghijKLMN";
  EXPECT_EQ(code(client->tool(1, "call", args({{"tool", JSONValue(toolName)}}))), "not_found");
  EXPECT_TRUE(isError(client->tool(2, "echo_run", args({{"AKIAARGUMENTNAME1234", JSONValue(1)},
                                                        {"appId", JSONValue("glpat-AppIdentifier0123456789")}}))));

  std::string kept = log.text();
  for (const auto& record : harness.activity->retainedHistory()) kept += record.toJSON().encoded();
  for (const auto& record : journal.records()) {
    kept += record.toJSON().encoded();
    EXPECT_EQ(record.source, "agent_tool");
  }
  for (const char* secret : {"ToolName0123", "ARGUMENTNAME", "AppIdentifier"})
    EXPECT_EQ(kept.find(secret), std::string::npos) << secret << " in " << kept;
  EXPECT_NE(kept.find("tool ghp_[REDACTED] "), std::string::npos) << kept;
}

// A name the tool does not declare may be a pasted key that no redaction rule knows: like the
// values, it is kept nowhere, while the agent still hears which name it got wrong.
TEST(AgentGatewayToolCallTests, ArgumentNamesTheToolDoesNotDeclareAreMaskedWhereCallsAreKept) {
  testsupport::LogCapture log;
  JournalScope journal;
  GatewayHarness harness([&](ToolRegistry& registry) {
    registry.registerHandler("echo_run", [](const ToolCall&) { return JSONValue(1); });
  });
  auto client = harness.connect();
  const std::string pasted = "sk_live_51Hq4eC39HqLyjWDarjtT1zdp7dc";
  JSONValue direct = client->tool(1, "echo_run", args({{pasted, JSONValue(1)}, {"text", JSONValue("hi")}}));
  EXPECT_EQ(agentError(direct)["message"]->stringValue(), pasted + ": unknown argument");
  JSONValue viaCall = client->tool(
      2, "call", args({{"tool", JSONValue("echo_run")}, {"args", args({{pasted, JSONValue(1)}})}}));
  EXPECT_EQ(code(viaCall), schemaCode());
  // An early error of the meta-tool: its own arguments, one of them undeclared.
  EXPECT_TRUE(isError(client->tool(3, "call", args({{"tool", JSONValue("nope_run")}, {pasted, JSONValue(1)}}))));

  std::string kept = log.text();
  for (const auto& record : harness.activity->retainedHistory()) kept += record.toJSON().encoded();
  for (const auto& record : journal.records()) kept += record.toJSON().encoded();
  EXPECT_EQ(kept.find("51Hq4eC39"), std::string::npos) << kept;

  const auto history = harness.activity->snapshot(3).history;  // newest first
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].argumentKeys, (std::vector<std::string>{"[REDACTED]", "tool"}));
  EXPECT_EQ(history[1].argumentKeys, (std::vector<std::string>{"[REDACTED]"}));
  EXPECT_EQ(history[2].argumentKeys, (std::vector<std::string>{"[REDACTED]", "text"}));
  const auto records = journal.records();  // newest first; the second call's repeats the first
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().message, "[REDACTED]: unknown argument");
  EXPECT_EQ(records.back().context.at("detail"), "[REDACTED]");
  EXPECT_EQ(records.back().context.at("argumentKeys"), "[REDACTED],text");
}

// Validation messages name their fields; a field named like a secret is still only a name.
TEST(AgentGatewayToolCallTests, ValidationMessagesKeepTheirFieldNamesAndLoseOnlyTheirSecrets) {
  JournalScope journal;
  GatewayHarness harness([&](ToolRegistry& registry) {
    registry.registerHandler("echo_run", [](const ToolCall& call) -> JSONValue {
      if (call.args.string("text") == "findings") {
        throw AgentError::validationFailed({{"storePassword", "storePassword must be at least 6 characters", "blocker"},
                                            {"note", "the old password=hunter2 was refused", "warning"}});
      }
      throw AgentError::schemaIssues({{"keyPassword", "required"}, {"storePassword", "expected string"}});
    });
  });
  auto client = harness.connect();
  const std::string findings =
      "storePassword: storePassword must be at least 6 characters; note: the old password=[REDACTED] was refused";
  const std::string issues = "keyPassword: required; storePassword: expected string";
  struct Case {
    std::string text;
    std::string message;
  };
  std::int64_t id = 0;
  for (const Case& each : {Case{"findings", findings}, Case{"issues", issues}}) {
    JSONValue answer = client->tool(++id, "echo_run", args({{"text", JSONValue(each.text)}}));
    EXPECT_EQ(agentError(answer)["message"]->stringValue(), each.message);
    EXPECT_NE((*(*resultOf(answer))["content"]->arrayValue())[0]["text"]->stringValue()->find(each.message),
              std::string::npos);
  }
  JSONValue answer = client->tool(++id, "echo_run", args({{"text", JSONValue("findings")}}));
  EXPECT_EQ(structured(answer).encoded().find("hunter2"), std::string::npos);
  EXPECT_EQ((*agentError(answer)["findings"]->arrayValue())[0]["field"]->stringValue(), "storePassword");

  const auto records = journal.records();  // newest first
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[records.size() - 1].message, findings);
  EXPECT_EQ(records[records.size() - 2].message, issues);
}

TEST(AgentGatewayToolCallTests, GuardrailsAndReadinessRefuseCalls) {
  GatewayHarness harness([&](ToolRegistry& registry) {
    registry.registerHandler("echo_run", [](const ToolCall&) { return JSONValue(1); });
    registry.registerHandler("system_get", [](const ToolCall&) { return JSONValue(2); });
    registry.registerHandler("describe", [](const ToolCall&) { return JSONValue(3); });
  });
  auto client = harness.connect();
  harness.setPhase(AgentGateway::Phase::failed("config.json is broken"));
  EXPECT_FALSE(isError(client->tool(1, "system_get")));
  JSONValue refused = client->tool(2, "echo_run");
  EXPECT_EQ(code(refused), "not_ready");
  EXPECT_EQ(agentError(refused)["reason"]->stringValue(), "failed: config.json is broken");
  EXPECT_EQ(agentError(refused)["phase"]->stringValue(), "failed");
  EXPECT_EQ(agentError(refused)["message"]->stringValue(), "Tidewell is not ready (failed: config.json is broken)");
  harness.setPhase(AgentGateway::Phase::firstRunImportPending());
  EXPECT_EQ(agentError(client->tool(3, "echo_run"))["reason"]->stringValue(), "first_run_import_pending");

  harness.setPhase(AgentGateway::Phase::ready());
  Guardrails off;
  off.enabled = false;
  harness.setGuardrails(off);
  EXPECT_EQ(agentError(client->tool(4, "echo_run"))["reason"]->stringValue(), "disabled");
  EXPECT_FALSE(isError(client->tool(5, "system_get")));
  EXPECT_FALSE(isError(client->tool(6, "describe")));
  auto record = *harness.lastFinishedCall();
  EXPECT_EQ(record.outcome, Outcome::ok);
}

TEST(AgentGatewayToolCallTests, ACallWhileBootingWaitsForReadiness) {
  test::ManualClock clock;
  std::atomic<int> sleeps = 0;
  std::function<void()> onSleep = [] {};
  AgentGateway::Timing timing{[&] { return clock.monotonic(); }, [&] { return clock.wall(); },
                              [&](AgentGateway::Clock::duration duration, std::stop_token stop) {
                                clock.advance(duration);
                                ++sleeps;
                                onSleep();
                                return !stop.stop_requested();
                              }};
  GatewayHarness harness([](ToolRegistry& registry) { registry.registerHandler("echo_run", [](const ToolCall&) { return JSONValue(1); }); },
                         {}, test::testCatalog(), timing);
  harness.setPhase(AgentGateway::Phase::booting());
  onSleep = [&] {
    if (sleeps == 10) harness.setPhase(AgentGateway::Phase::ready());
  };
  auto client = harness.connect();
  EXPECT_FALSE(isError(client->tool(1, "echo_run")));
  EXPECT_EQ(sleeps, 10);  // one second of polls at 0.1 s

  sleeps = 0;
  harness.setPhase(AgentGateway::Phase::booting());
  onSleep = [] {};
  JSONValue late = client->tool(2, "echo_run");
  EXPECT_EQ(code(late), "not_ready");
  EXPECT_EQ(agentError(late)["reason"]->stringValue(), "booting");
  EXPECT_EQ(sleeps, 200);  // the whole 20 s grace

  sleeps = 0;
  onSleep = [&] {
    if (sleeps == 3) harness.setPhase(AgentGateway::Phase::blocked());
  };
  EXPECT_EQ(agentError(client->tool(3, "echo_run"))["reason"]->stringValue(), "blocked");
  EXPECT_EQ(sleeps, 3);
}

TEST(AgentGatewayToolCallTests, ErrorsAreJournalledByKindAndRedactedForAgents) {
  JournalScope journal;
  GatewayHarness harness([&](ToolRegistry& registry) {
    registry.registerHandler("echo_run", [](const ToolCall& call) -> JSONValue {
      auto text = call.args.string("text").value_or("");
      if (text == "confirm") throw AgentError::confirmRequired("echo_run", JSONValue::object());
      if (text == "crash") throw std::runtime_error("database password=hunter2 rejected");
      if (text == "leak") {
        throw AgentError::preconditionFailed("token ghp_abcdefghijklmnopqrstuvwxyz0123456789 expired", "expired");
      }
      return JSONValue(1);
    });
  });
  auto client = harness.connect();

  JSONValue schema = client->tool(1, "echo_run", args({{"text", JSONValue(5)}, {"appId", JSONValue("sudoku")}}));
  EXPECT_EQ(code(schema), schemaCode());
  JSONValue confirm = client->tool(2, "echo_run", args({{"text", JSONValue("confirm")}}));
  EXPECT_EQ(code(confirm), "confirm_required");
  JSONValue crash = client->tool(3, "echo_run", args({{"text", JSONValue("crash")}}));
  EXPECT_EQ(code(crash), "internal");
  EXPECT_EQ(agentError(crash)["message"]->stringValue()->find("hunter2"), std::string::npos);
  EXPECT_TRUE(agentError(crash)["correlationId"]->stringValue());
  EXPECT_EQ(harness.activity->snapshot(1).history.front().errorCode, "internal");
  JSONValue leak = client->tool(4, "echo_run", args({{"text", JSONValue("leak")}}));
  EXPECT_EQ(code(leak), "precondition_failed");
  EXPECT_EQ(structured(leak).encoded().find("ghp_abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
  EXPECT_EQ((*(*resultOf(leak))["content"]->arrayValue())[0]["text"]->stringValue()->find("ghp_abcdef"), std::string::npos);
  JSONValue unbound = client->tool(5, "unbound_get");
  EXPECT_EQ(code(unbound), "internal");
  EXPECT_EQ(agentError(unbound)["message"]->stringValue(), "tool unbound_get has no binding");
  EXPECT_EQ(harness.activity->snapshot(1).history.front().errorCode, "no_binding");
  EXPECT_EQ(harness.activity->snapshot(1).history.front().outcome, Outcome::failed);

  auto records = journal.records();  // newest first
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[3].level, ErrorJournal::Level::warning);
  EXPECT_EQ(records[3].source, "agent_tool");
  EXPECT_EQ(records[3].category, "echo_run");
  EXPECT_EQ(records[3].context.at("code"), schemaCode());
  EXPECT_EQ(records[3].context.at("argumentKeys"), "appId,text");
  EXPECT_EQ(records[3].context.at("appId"), "sudoku");
  EXPECT_EQ(records[3].context.at("detail"), "text");
  EXPECT_EQ(records[2].level, ErrorJournal::Level::error);
  EXPECT_EQ(records[2].context.at("code"), "internal");
  EXPECT_EQ(records[1].context.at("code"), "precondition_failed");
  EXPECT_EQ(records[1].context.at("detail"), "expired");
  EXPECT_EQ(records[0].level, ErrorJournal::Level::error);
  EXPECT_EQ(records[0].category, "unbound_get");
}

TEST(AgentGatewayToolCallTests, MutationEventsFollowTraitsDryRunsAndNotes) {
  GatewayHarness harness([&](ToolRegistry& registry) {
    auto handler = [](const ToolCall& call) {
      if (call.args.boolValue("quiet", false)) call.notes->markNoMutation();
      if (auto appID = call.args.string("canonical")) call.notes->setAppID(*appID);
      return JSONValue(true);
    };
    registry.registerHandler("thing_set", handler);
    registry.registerHandler("thing_save", handler);
    registry.registerHandler("echo_run", handler);
  });
  auto events = harness.bus->subscribe();
  auto client = harness.connect();
  auto nextMutation = [&]() -> std::optional<TWEvent::AgentMutation> {
    // The bus has the event before the answer is sent.
    auto event = events.tryReceive();
    if (!event) return std::nullopt;
    return std::get<TWEvent::AgentMutation>(event->value);
  };

  client->tool(1, "thing_set", args({{"appId", JSONValue("sudoku")}}));
  EXPECT_FALSE(nextMutation());  // "dryRun" with no default: a dry run unless said otherwise
  client->tool(2, "thing_set", args({{"appId", JSONValue("sudoku")}, {"dryRun", JSONValue(false)}}));
  auto published = nextMutation();
  ASSERT_TRUE(published);
  EXPECT_EQ(*published, (TWEvent::AgentMutation{"thing", "sudoku", "agent:unknown", "thing_set"}));
  client->tool(3, "thing_set", args({{"dryRun", JSONValue(true)}}));
  EXPECT_FALSE(nextMutation());
  client->tool(4, "thing_save", args({}));
  published = nextMutation();
  ASSERT_TRUE(published);
  EXPECT_EQ(published->appID, std::nullopt);
  client->tool(5, "echo_run", args({}));
  EXPECT_FALSE(nextMutation());  // read-only and no mutation kind
}

TEST(AgentGatewayToolCallTests, NotesCanSuppressOrNameTheMutation) {
  std::vector<ToolDescriptor> tools = test::testTools();
  for (auto& tool : tools) {
    if (tool.name == "thing_save") {
      tool.inputSchema.properties.push_back(test::typedProperty("quiet", SchemaType::boolean()));
      tool.inputSchema.properties.push_back(test::stringProperty("canonical"));
    }
  }
  GatewayHarness harness(
      [&](ToolRegistry& registry) {
        registry.registerHandler("thing_save", [](const ToolCall& call) {
          if (call.args.boolValue("quiet", false)) call.notes->markNoMutation();
          if (auto appID = call.args.string("canonical")) call.notes->setAppID(*appID);
          return JSONValue(true);
        });
      },
      {}, test::testCatalog(tools));
  auto events = harness.bus->subscribe();
  auto client = harness.connect();
  client->tool(1, "thing_save", args({{"quiet", JSONValue(true)}}));
  client->tool(2, "thing_save", args({{"appId", JSONValue("Sudoku")}, {"canonical", JSONValue("com.x.sudoku")}}));
  auto event = events.tryReceive();
  ASSERT_TRUE(event);
  EXPECT_EQ(std::get<TWEvent::AgentMutation>(event->value).appID, "com.x.sudoku");
  EXPECT_FALSE(events.tryReceive());
}

TEST(AgentGatewayToolCallTests, ProgressReachesTheClientAtMostOnceASecond) {
  test::ManualClock clock;
  AgentGateway::Timing timing{[&] { return clock.monotonic(); }, [&] { return clock.wall(); },
                              [](AgentGateway::Clock::duration, std::stop_token stop) { return !stop.stop_requested(); }};
  GatewayHarness harness(
      [&](ToolRegistry& registry) {
        registry.registerHandler("wait_run", [&](const ToolCall& call) {
          call.progress("first");
          clock.advance(200ms);
          call.progress("second");
          clock.advance(200ms);
          call.progress("third");
          clock.advance(700ms);
          call.progress("fourth");
          return JSONValue("done");
        });
      },
      {}, test::testCatalog(), timing);
  auto client = harness.connect();
  JSONValue answer = client->tool(1, "wait_run", std::nullopt, JSONValue::object({{"progressToken", JSONValue("tok")}}));
  EXPECT_FALSE(isError(answer));
  ASSERT_EQ(client->others.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const JSONValue& note = client->others[i];
    EXPECT_EQ(note["method"]->stringValue(), "notifications/progress");
    EXPECT_EQ((*note["params"])["progressToken"]->stringValue(), "tok");
    EXPECT_EQ((*note["params"])["progress"]->doubleValue(), static_cast<double>(i + 1));
    EXPECT_EQ((*note["params"])["total"], nullptr);
  }
  EXPECT_EQ((*client->others[0]["params"])["message"]->stringValue(), "first");
  EXPECT_EQ((*client->others[1]["params"])["message"]->stringValue(), "fourth");

  client->others.clear();
  client->tool(2, "wait_run");
  EXPECT_TRUE(client->others.empty());  // no token, no progress
}

TEST(AgentGatewayToolCallTests, ResultsOverTheLimitBecomeTheTruncationObject) {
  GatewayHarness harness;
  auto& gateway = *harness.gateway;
  // {"k":"..."} is 8 bytes around the text.
  auto objectOfSize = [](std::size_t bytes) {
    return JSONValue::object({{"k", JSONValue(std::string(bytes - 8, 'x'))}});
  };
  auto exact = gateway.shapeResult(MCP::callToolResult(objectOfSize(200000), false));
  EXPECT_FALSE(exact.truncated);
  EXPECT_EQ(exact.resultBytes, 200000);
  EXPECT_EQ(exact.result, MCP::callToolResult(objectOfSize(200000), false));

  JSONValue big = objectOfSize(200001);
  big.set("count", JSONValue(3));
  big.set("fits", JSONValue(std::string(1024, 'f')));
  big.set("long", JSONValue(std::string(1025, 'l')));
  big.set("list", JSONValue::array({JSONValue(1)}));
  big.set("nested", JSONValue::object());
  big.set("bytes", JSONValue("mine"));
  big.set("gone", JSONValue());
  auto cut = gateway.shapeResult(MCP::callToolResult(big, false));
  EXPECT_TRUE(cut.truncated);
  const std::int64_t size = static_cast<std::int64_t>(big.encoded().size());
  EXPECT_EQ(cut.resultBytes, size);
  JSONValue truncation = *cut.result["structuredContent"];
  EXPECT_EQ(truncation["truncated"]->boolValue(), true);
  EXPECT_EQ(truncation["bytes"]->intValue(), size);
  EXPECT_EQ(truncation["limit"]->intValue(), 200000);
  EXPECT_EQ(truncation["hint"]->stringValue(), "narrow the request with include/limit/cursor or maxEvents/maxBytes");
  EXPECT_EQ(truncation["head"]->stringValue(), big.encoded().substr(0, 4096));
  EXPECT_EQ(truncation["count"]->intValue(), 3);
  EXPECT_TRUE(truncation["fits"]);
  EXPECT_TRUE(truncation["gone"] && truncation["gone"]->isNull());
  for (const char* dropped : {"long", "list", "nested", "k"}) EXPECT_EQ(truncation[dropped], nullptr) << dropped;
  EXPECT_FALSE(MCP::isErrorResult(cut.result));
  EXPECT_EQ((*cut.result["content"]->arrayValue())[0]["text"]->stringValue(), truncation.encoded());

  // A cut inside a multi-byte character ends the head with U+FFFD.
  std::string text = std::string(4096 - 11, 'a') + "\xC3\xA9" + std::string(200000, 'b');  // {"value":" is 10 bytes
  auto multi = gateway.shapeResult(MCP::callToolResult(JSONValue(text), false));
  ASSERT_TRUE(multi.truncated);
  const std::string head = *(*multi.result["structuredContent"])["head"]->stringValue();
  EXPECT_TRUE(head.ends_with("\xEF\xBF\xBD")) << head.substr(head.size() - 4);

}

TEST(AgentGatewayToolCallTests, ErrorResultsAreNeverCut) {
  GatewayHarness harness([](ToolRegistry& registry) {
    registry.registerHandler("echo_run", [](const ToolCall&) -> JSONValue {
      throw AgentError::badInput(std::string(300000, 'e'), "text");
    });
  });
  auto client = harness.connect();
  JSONValue answer = client->tool(1, "echo_run");
  EXPECT_EQ(agentError(answer)["message"]->stringValue()->size(), 300000u);
  EXPECT_EQ(harness.lastFinishedCall()->resultBytes, std::nullopt);
}

}  // namespace
}  // namespace tw
