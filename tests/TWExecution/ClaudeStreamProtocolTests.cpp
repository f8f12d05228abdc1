#include <gtest/gtest.h>

#include <thread>

#include "TWCore/JSONValue.hpp"
#include "TWExecution/AgentSessionRegistry.hpp"
#include "TWExecution/ClaudeStreamProtocol.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "tests/TWExecution/TestSupport.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
using Phase = AgentTranscriptMeta::Phase;

Instant sinceEpoch(double seconds) {
  return Instant{} + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds));
}

JSONValue parsedLine(const std::string& line) {
  EXPECT_EQ(line.back(), '\n');
  return JSONValue::parse(line);
}

struct Fed {
  ClaudeStreamProtocol protocol{"/p/app", std::nullopt, std::nullopt};
  AgentWireProtocol::Lines feed(const std::string& json) { return protocol.handleLine(json, sinceEpoch(10)); }
  const AgentTranscriptMeta& meta() { return protocol.transcript().meta; }
};

TEST(ClaudeStreamProtocolTests, ControlRequestsAreNumberedAndAnswered) {
  Fed fed;
  auto init = parsedLine(fed.protocol.startupMessages(sinceEpoch(0)).at(0));
  EXPECT_EQ(*init["request_id"], JSONValue("tw-initialize-1"));
  fed.protocol.sendUserMessage("hi", {}, AgentUserMessage::Origin::human, {}, sinceEpoch(1));
  auto model = parsedLine(fed.protocol.setModel(std::nullopt, sinceEpoch(2))->at(0));
  EXPECT_EQ(*model["request_id"], JSONValue("tw-set_model-3"));
  EXPECT_TRUE((*model["request"])["model"]->isNull());

  fed.feed(R"({"type":"control_response","response":{"request_id":"tw-initialize-1","subtype":"error","error":"nope"}})");
  EXPECT_EQ(fed.meta().phase, Phase::working);  // the user message started a turn
  auto notice = fed.protocol.transcript().items.back();
  EXPECT_EQ(notice.id, "ctl-tw-initialize-1");
  EXPECT_EQ(std::get<AgentNotice>(notice.kind).text, "Claude refused initialize: nope");

  auto second = parsedLine(fed.protocol.setModel("opus", sinceEpoch(3))->at(0));
  fed.feed(R"({"type":"control_response","response":{"request_id":"tw-set_model-3","subtype":"error"}})");
  EXPECT_FALSE(fed.protocol.takeRefusedModelSwitch());  // the second switch is still outstanding
  fed.feed(R"({"type":"control_response","response":{"request_id":")" + *second["request_id"]->stringValue() +
           R"(","subtype":"error","error":"no"}})");
  EXPECT_EQ(fed.protocol.takeRefusedModelSwitch(), RefusedModelSwitch{});
  EXPECT_FALSE(fed.protocol.takeRefusedModelSwitch());

  auto refused = fed.feed(R"({"type":"control_request","request_id":"x1","request":{"subtype":"mcp_message"}})");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(*(*parsedLine(refused[0])["response"])["error"], JSONValue("Tidewell does not handle mcp_message requests"));
  EXPECT_TRUE(fed.feed(R"({"type":"control_request","request":{"subtype":"can_use_tool"}})").empty());
  EXPECT_TRUE(fed.feed("not json").empty());

  ClaudeStreamProtocol idle("/p", std::nullopt, std::nullopt);
  EXPECT_TRUE(idle.interrupt(sinceEpoch(0)).empty());
}

TEST(ClaudeStreamProtocolTests, ResumedTranscriptsContinueTheirNumbering) {
  AgentTranscript seed;
  seed.items.push_back({"user-7", sinceEpoch(0), AgentUserMessage{"old", {}, {}, {}}});
  ClaudeStreamProtocol resumed("/p", seed, std::nullopt);
  EXPECT_EQ(*parsedLine(resumed.startupMessages(sinceEpoch(1))[0])["request_id"], JSONValue("tw-initialize-8"));
  resumed.sendUserMessage("again", {}, AgentUserMessage::Origin::human, {}, sinceEpoch(2));
  EXPECT_EQ(resumed.transcript().items.back().id, "user-9");
}

TEST(ClaudeStreamProtocolTests, UserMessagesCarryImagesAsBase64Blocks) {
  ClaudeStreamProtocol protocol("/p", std::nullopt, std::nullopt);
  auto line = parsedLine(protocol.sendUserMessage("  ", {}, AgentUserMessage::Origin::human,
                                                  {{"/a.png", "PNG", "image/png"}}, sinceEpoch(1))
                             ->at(0));
  const auto* content = (*line["message"])["content"]->arrayValue();
  ASSERT_EQ(content->size(), 1u);
  EXPECT_EQ(*(*(*content)[0]["source"])["data"], JSONValue("UE5H"));
  auto plain = parsedLine(protocol.sendUserMessage("  ", {}, AgentUserMessage::Origin::human, {}, sinceEpoch(2))->at(0));
  EXPECT_EQ(*(*plain["message"])["content"], JSONValue("  "));
  EXPECT_EQ(*plain["session_id"], JSONValue(""));
}

TEST(ClaudeStreamProtocolTests, PermissionSuggestionsAndWithdrawnRequests) {
  Fed fed;
  fed.feed(R"({"type":"control_request","request_id":"p1","request":{"subtype":"can_use_tool","tool_name":"Write",
      "input":{"file_path":"/p/app/lib/a.dart","content":"x"},"permission_suggestions":[]}})");
  ASSERT_EQ(fed.meta().requests.size(), 1u);
  const auto& prompt = std::get<AgentPermissionPrompt>(fed.meta().requests[0].kind);
  EXPECT_TRUE(prompt.canAllowAlways);
  EXPECT_EQ(prompt.title, "lib/a.dart");
  EXPECT_FALSE(fed.protocol.respond("p1", AgentDecision::withAnswers({{"q", {"a"}}}), sinceEpoch(1)));
  auto always = parsedLine(fed.protocol.respond("p1", AgentDecision::allowAlways(), sinceEpoch(1))->at(0));
  EXPECT_TRUE((*(*always["response"])["response"])["updatedPermissions"]->isNull());
  EXPECT_TRUE(fed.meta().requests.empty());

  fed.feed(R"({"type":"control_request","request_id":"p2","request":{"subtype":"can_use_tool","tool_name":"Bash",
      "input":{"command":"rm -rf build"},"tool_use_id":"t2"}})");
  EXPECT_FALSE(std::get<AgentPermissionPrompt>(fed.meta().requests[0].kind).canAllowAlways);
  fed.feed(R"({"type":"control_cancel_request","request_id":"p2"})");
  EXPECT_TRUE(fed.meta().requests.empty());
  EXPECT_FALSE(fed.protocol.respond("p2", AgentDecision::deny(), sinceEpoch(2)));
  EXPECT_EQ(std::get<AgentToolCall>(fed.protocol.transcript().items.back().kind).status,
            AgentToolCall::Status::awaitingApproval);

  fed.feed(R"({"type":"control_request","request_id":"p3","request":{"subtype":"can_use_tool","tool_name":"Bash",
      "input":{"command":"make"},"tool_use_id":"t3"}})");
  auto denied = parsedLine(fed.protocol.respond("p3", AgentDecision::deny(), sinceEpoch(3))->at(0));
  EXPECT_EQ(*(*(*denied["response"])["response"])["message"], JSONValue("The user declined this action."));
  fed.feed(R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t3","content":"ok"}]}})");
  EXPECT_EQ(std::get<AgentToolCall>(fed.protocol.transcript().items.back().kind).status,
            AgentToolCall::Status::declined);
}

TEST(ClaudeStreamProtocolTests, TurnResultsAndTheProcessEnd) {
  Fed fed;
  fed.feed(R"({"type":"assistant","message":{"id":"M","content":[{"type":"text","text":"Hello"},
      {"type":"tool_use","id":"t1","name":"Read","input":{"file_path":"/p/app/x"}}]}})");
  EXPECT_EQ(fed.protocol.transcript().items[0].id, "M#full0-0");
  fed.feed(R"({"type":"result","subtype":"success","total_cost_usd":0.25,"uuid":"a"})");
  fed.feed(R"({"type":"result","subtype":"error_during_execution","total_cost_usd":0.30,
      "errors":["[ede_diagnostic] x","boom"],"uuid":"b"})");
  const auto& items = fed.protocol.transcript().items;
  EXPECT_EQ(std::get<AgentToolCall>(items[1].kind).status, AgentToolCall::Status::failed);
  auto second = std::get<AgentTurnSummary>(items.back().kind);
  EXPECT_NEAR(*second.costUSD, 0.05, 1e-9);
  EXPECT_EQ(second.error, "boom");
  EXPECT_EQ(fed.meta().phase, Phase::idle);

  fed.protocol.processExited(1, std::nullopt, sinceEpoch(2));
  EXPECT_EQ(fed.meta().phase, Phase::ended);
  EXPECT_EQ(fed.protocol.transcript().items.back().id, "exit-2.0");
  EXPECT_EQ(std::get<AgentNotice>(fed.protocol.transcript().items.back().kind).text, "claude exited with code 1.");
}

// A whole exchange with the fake agent first on PATH: start, a message, a permission prompt, a
// question, the turn's end and a failing exit.
TEST(ClaudeStreamProtocolTests, FakeClaudeSessionThroughTheRegistry) {
  test::TempDir dir;
  auto bin = dir / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(testsupport::fixturesDir() + "/agents/fake-claude", bin / "claude");
  ToolLocator::Settings locatorSettings;
  locatorSettings.environment = std::map<std::string, std::string>{{"PATH", bin.string() + ":/usr/bin:/bin"}};
  locatorSettings.home = (dir / "home").string();
  locatorSettings.captureLoginShell = [] { return std::optional<ToolLocator::LoginShellSnapshot>(); };
  AgentSessionRegistry::Settings settings;
  settings.kind = AgentKind::claude;
  settings.locator = std::make_shared<ToolLocator>(locatorSettings);
  settings.diagnosticsDir = dir / "logs";
  AgentSessionRegistry registry(std::move(settings));
  auto log = dir / "received.log";
  registry.setChildEnvironmentExtras(
      {{"FAKE_AGENT_FIXTURE", testsupport::fixturesDir() + "/agents/claude-permission.json"},
       {"FAKE_AGENT_LOG", log.string()}});

  auto waitFor = [&](const std::function<bool(const AgentSessionStatus&)>& condition) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto status = registry.status("app"); status && condition(*status)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  registry.ensureSession("app", dir.path().string(), std::nullopt);
  ASSERT_TRUE(waitFor([](const auto& s) { return s.sessionID == "sess-1" && s.phase == Phase::idle; }));
  auto meta = registry.transcript("app")->meta;
  EXPECT_EQ(meta.commands.size(), 1u);  // the initialize answer wins over the init list
  EXPECT_EQ(meta.model, "sonnet");

  ASSERT_TRUE(registry.sendMessage("app", "list files", {}, AgentUserMessage::Origin::human));
  ASSERT_TRUE(waitFor([](const auto& s) { return s.pendingRequests == 1; }));
  auto request = registry.transcript("app")->meta.requests.at(0);
  const auto& prompt = std::get<AgentPermissionPrompt>(request.kind);
  EXPECT_EQ(prompt.command, "ls");
  EXPECT_EQ(prompt.detail, "Bash is not allowed yet\n\nList files");
  EXPECT_TRUE(prompt.canAllowAlways);
  registry.respond("app", "perm-1", AgentDecision::allowAlways());

  ASSERT_TRUE(waitFor([&](const auto& s) {
    auto transcript = registry.transcript("app");
    return s.pendingRequests == 1 && transcript->meta.requests[0].id == "ask-1";
  }));
  EXPECT_THROW(registry.respond("app", "ask-1", AgentDecision::allow()), AgentRespondError);
  registry.respond("app", "ask-1", AgentDecision::withAnswers({{"Keep it?", {"Yes"}}}));
  ASSERT_TRUE(waitFor([](const auto& s) { return s.phase == Phase::idle && s.pendingRequests == 0; }));

  auto transcript = *registry.transcript("app");
  auto find = [&](const std::string& id) -> const AgentItem* {
    for (const auto& item : transcript.items)
      if (item.id == id) return &item;
    return nullptr;
  };
  ASSERT_TRUE(find("msg-1#0"));
  EXPECT_EQ(std::get<AgentAssistantText>(find("msg-1#0")->kind), (AgentAssistantText{"Let me look.", true}));
  ASSERT_TRUE(find("toolu_1"));
  EXPECT_EQ(std::get<AgentToolCall>(find("toolu_1")->kind).status, AgentToolCall::Status::completed);
  EXPECT_EQ(std::get<AgentToolCall>(find("toolu_1")->kind).output, "file.txt");
  ASSERT_TRUE(find("turn-r1"));
  EXPECT_EQ(std::get<AgentTurnSummary>(find("turn-r1")->kind).costUSD, 0.25);

  auto received = test::readFile(log);
  EXPECT_EQ(received.rfind("{\"request\":{\"subtype\":\"initialize\"},\"request_id\":\"tw-initialize-1\"", 0), 0u)
      << received;
  EXPECT_NE(received.find(R"("updatedPermissions":[{"destination":"session","type":"addRules"},"keep"])"),
            std::string::npos);
  EXPECT_NE(received.find(R"("answers":{"Keep it?":"Yes"})"), std::string::npos);

  ASSERT_TRUE(registry.sendMessage("app", "bye", {}, AgentUserMessage::Origin::human));
  ASSERT_TRUE(waitFor([](const auto& s) { return s.phase == Phase::ended; }));
  auto last = registry.transcript("app")->items.back();
  auto text = std::get<AgentNotice>(last.kind).text;
  EXPECT_EQ(text.rfind("claude exited with code 3.\n", 0), 0u) << text;
  EXPECT_NE(text.find("fatal: the model went away"), std::string::npos) << text;
}

}  // namespace
}  // namespace tw
