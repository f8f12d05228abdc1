#include <gtest/gtest.h>

#include <thread>

#include "TWCore/JSONValue.hpp"
#include "TWExecution/AgentSessionRegistry.hpp"
#include "TWExecution/CodexAppServerProtocol.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "tests/TWExecution/TestSupport.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
using CodexPhaseWord = AgentTranscriptMeta::Phase;

Instant codexTime(int seconds) { return Instant{} + std::chrono::seconds(seconds); }

JSONValue codexLine(const std::string& line) { return JSONValue::parse(line); }

struct CodexFed {
  CodexAppServerProtocol protocol{{"/p/app", std::nullopt, std::nullopt, "1.0"}, std::nullopt};
  AgentWireProtocol::Lines feed(const std::string& json) { return protocol.handleLine(json, codexTime(5)); }
  // Answers initialize and thread/start.
  void open() {
    protocol.startupMessages(codexTime(0));
    feed(R"({"id":1,"result":{}})");
    feed(R"({"id":2,"result":{"thread":{"id":"thr"}}})");
  }
};

TEST(CodexAppServerProtocolTests, MessagesQueueUntilTheThreadAndTheirTurnsAreFree) {
  CodexFed fed;
  EXPECT_EQ(*codexLine(fed.protocol.startupMessages(codexTime(0)).at(0))["method"], JSONValue("initialize"));
  auto queued = fed.protocol.sendUserMessage("one", {}, AgentUserMessage::Origin::human, {}, codexTime(1));
  ASSERT_TRUE(queued);
  EXPECT_TRUE(queued->empty());
  fed.protocol.sendUserMessage("two", {}, AgentUserMessage::Origin::human, {}, codexTime(2));
  EXPECT_EQ(fed.protocol.transcript().meta.queuedCount, 2);
  auto started = fed.feed(R"({"id":1,"result":{}})");
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(*codexLine(started[1])["method"], JSONValue("thread/start"));
  auto sent = fed.feed(R"({"id":2,"result":{"thread":{"id":"thr"}}})");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(*(*codexLine(sent[0])["params"])["clientUserMessageId"], JSONValue("tw-user-1"));
  EXPECT_EQ(fed.protocol.transcript().meta.queuedCount, 1);
  auto next = fed.feed(R"({"method":"turn/completed","params":{"turn":{"id":"t1"}}})");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(*(*codexLine(next[0])["params"])["clientUserMessageId"], JSONValue("tw-user-2"));
}

TEST(CodexAppServerProtocolTests, AFailedStartRefusesMessages) {
  CodexFed fed;
  fed.protocol.startupMessages(codexTime(0));
  fed.feed(R"({"id":1,"error":{"message":"{\"error\":{\"message\":\"bad auth\"}}"}})");
  EXPECT_EQ(std::get<AgentNotice>(fed.protocol.transcript().items.back().kind).text, "Codex refused the session: bad auth");
  EXPECT_FALSE(fed.protocol.sendUserMessage("hi", {}, AgentUserMessage::Origin::human, {}, codexTime(1)));
  EXPECT_EQ(fed.protocol.transcript().items.back().id, "tw-user-2-refused");
}

TEST(CodexAppServerProtocolTests, ServerRequestsAreAnsweredWithTheirOwnIds) {
  CodexFed fed;
  fed.open();
  EXPECT_TRUE(fed.feed(R"({"id":"a1","method":"item/commandExecution/requestApproval",
      "params":{"command":"/bin/zsh -lc 'make test'","availableDecisions":["accept","decline"]}})").empty());
  const auto& prompt = std::get<AgentPermissionPrompt>(fed.protocol.transcript().meta.requests.at(0).kind);
  EXPECT_EQ(prompt.command, "make test");
  EXPECT_FALSE(prompt.canAllowAlways);
  EXPECT_FALSE(fed.protocol.respond("a1", AgentDecision::withAnswers({{"q", {"x"}}}), codexTime(6)));
  auto denied = codexLine(fed.protocol.respond("a1", AgentDecision::deny("no"), codexTime(6))->at(0));
  EXPECT_EQ(denied, JSONValue::parse(R"({"id":"a1","jsonrpc":"2.0","result":{"decision":"decline"}})"));

  fed.feed(R"({"id":7,"method":"item/tool/requestUserInput","params":{"questions":[{"id":"q1","question":"Which?",
      "options":[{"label":"A"},{"description":"no label"}]}]}})");
  EXPECT_FALSE(fed.protocol.respond("7", AgentDecision::allow(), codexTime(6)));
  auto answered = codexLine(fed.protocol.respond("7", AgentDecision::withAnswers({{"q1", {"A"}}}), codexTime(6))->at(0));
  EXPECT_EQ(answered, JSONValue::parse(R"({"id":7,"jsonrpc":"2.0","result":{"answers":{"q1":{"answers":["A"]}}}})"));

  auto refused = fed.feed(R"({"id":9,"method":"account/login","params":{}})");
  EXPECT_EQ(*(*codexLine(refused.at(0))["error"])["code"], JSONValue(-32601));
  auto declined = fed.feed(R"({"id":10,"method":"mcpServer/elicitation/request"})");
  EXPECT_EQ(*(*codexLine(declined.at(0))["result"])["action"], JSONValue("decline"));
}

TEST(CodexAppServerProtocolTests, ItemsAndTheTurnsEnd) {
  CodexFed fed;
  fed.open();
  fed.feed(R"({"method":"item/started","params":{"item":{"id":"c","type":"commandExecution","command":"bash -c ls"}}})");
  fed.feed(R"({"method":"item/commandExecution/outputDelta","params":{"itemId":"c","delta":"out"}})");
  fed.feed(R"({"method":"item/completed","params":{"item":{"id":"c","type":"commandExecution","status":"completed","exitCode":2}}})");
  fed.feed(R"({"method":"item/started","params":{"item":{"id":"m","type":"mcpToolCall","server":"s","tool":"t"}}})");
  fed.feed(R"({"method":"turn/completed","params":{"turn":{"status":"failed"}}})");
  const auto& items = fed.protocol.transcript().items;
  auto command = std::get<AgentToolCall>(items[0].kind);
  EXPECT_EQ(command.status, AgentToolCall::Status::failed);
  EXPECT_EQ(command.output, "out");
  EXPECT_EQ(command.title, "command");
  auto mcp = std::get<AgentToolCall>(items[1].kind);
  EXPECT_EQ(mcp.name, "mcp__s__t");
  EXPECT_EQ(mcp.title, "s \u00b7 t");
  EXPECT_EQ(mcp.status, AgentToolCall::Status::failed);  // still running when the turn failed
  EXPECT_EQ(items.back().id, "turn-5.0");
  EXPECT_EQ(std::get<AgentTurnSummary>(items.back().kind).error, "the turn failed");
  EXPECT_EQ(CodexAppServerProtocol::unwrapShellCommand("fish -c ls"), "fish -c ls");
}

// A whole exchange with the fake `codex app-server` first on PATH: start-up, a message, a command
// approval, streamed output and the turn's end.
TEST(CodexAppServerProtocolTests, FakeCodexSessionThroughTheRegistry) {
  test::TempDir dir;
  auto bin = dir / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(testsupport::fixturesDir() + "/agents/fake-codex", bin / "codex");
  ToolLocator::Settings locatorSettings;
  locatorSettings.environment = std::map<std::string, std::string>{{"PATH", bin.string() + ":/usr/bin:/bin"}};
  locatorSettings.home = (dir / "home").string();
  locatorSettings.captureLoginShell = [] { return std::optional<ToolLocator::LoginShellSnapshot>(); };
  AgentSessionRegistry::Settings settings;
  settings.kind = AgentKind::codex;
  settings.locator = std::make_shared<ToolLocator>(locatorSettings);
  AgentSessionRegistry registry(std::move(settings));
  auto log = dir / "received.log";
  registry.setChildEnvironmentExtras({{"FAKE_AGENT_FIXTURE", testsupport::fixturesDir() + "/agents/codex-approval.json"},
                                      {"FAKE_AGENT_LOG", log.string()}});
  auto waitFor = [&](const std::function<bool(const AgentTranscript&)>& condition) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto transcript = registry.transcript("app"); transcript && condition(*transcript)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };

  registry.ensureSession("app", dir.path().string(), std::nullopt);
  ASSERT_TRUE(waitFor([](const auto& t) { return t.meta.sessionID == "thr-1" && t.meta.models.size() == 2; }));
  ASSERT_TRUE(registry.sendMessage("app", "list files", {}, AgentUserMessage::Origin::human));
  ASSERT_TRUE(waitFor([](const auto& t) { return t.meta.requests.size() == 1; }));
  auto request = registry.transcript("app")->meta.requests[0];
  EXPECT_EQ(request.id, "7");
  EXPECT_EQ(std::get<AgentPermissionPrompt>(request.kind).command, "ls -la");
  registry.respond("app", "7", AgentDecision::allow());
  ASSERT_TRUE(waitFor([](const auto& t) { return t.meta.phase == CodexPhaseWord::idle && !t.items.empty() &&
                                                 t.items.back().id == "turn-turn-1"; }));
  auto transcript = *registry.transcript("app");
  std::string warnings;
  for (const auto& item : transcript.items) {
    if (item.id == "cmd-1") {
      const auto& tool = std::get<AgentToolCall>(item.kind);
      EXPECT_EQ(tool.status, AgentToolCall::Status::completed);
      EXPECT_EQ(tool.output, "a.txt\n");
      EXPECT_EQ(tool.title, "ls -la");
    }
    if (item.id == "msg-1") EXPECT_EQ(std::get<AgentAssistantText>(item.kind), (AgentAssistantText{"Done listing.", true}));
    if (item.id.rfind("warn-", 0) == 0) warnings += std::get<AgentNotice>(item.kind).text + ";";
  }
  EXPECT_EQ(warnings, "sandbox is off;");
  auto received = test::readFile(log);
  EXPECT_NE(received.find(R"({"id":7,"jsonrpc":"2.0","result":{"decision":"accept"}})"), std::string::npos) << received;
  registry.close("app");
}

}  // namespace
}  // namespace tw
