// The session tools over a fake `claude` first on PATH, through the registry the container fills
// and through the real socket with the `tw` helper.
#include <gtest/gtest.h>

#include <chrono>

#include "BindingsFixture.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

class AgentSessionToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    addApp({"tides", "com.example.tides", std::nullopt, std::nullopt});
    writeConfig();
    // A terminal agent that echoes every line it reads.
    const fs::path bin = home_ / "fakebin";
    writeFile(bin / "claude", "#!/bin/sh\necho \"AGENT UP in $(pwd)\"\nwhile read line; do echo \"GOT:$line\"; done\n");
    fs::permissions(bin / "claude", fs::perms::owner_all);
    environment_.set("PATH", bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    defaults_->set("agentSessions.engine", JSONValue("terminal"));
  }

  JSONValue readUntil(const std::string& needle) {
    JSONValue read;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    do {
      read = call("agent_session_read", JSONValue::object({{"kind", "claude"}, {"appId", "tides"}}));
      if (text(read["text"]).find(needle) != std::string::npos) break;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return read;
  }
};

TEST_F(AgentSessionToolsTest, SpawnInjectReadAndKillATerminalSession) {
  boot();
  EXPECT_EQ(call("agent_session_list"), JSONValue::parse(R"({"maxSessions":8,"sessions":[]})"));
  EXPECT_EQ(callError("agent_session_list", JSONValue::object({{"kind", ""}})).message,
            "claude | codex (or omit for both)");
  EXPECT_EQ(callError("agent_session_read", JSONValue::object({{"kind", "claude"}})).message,
            "session not found: claude:__portfolio__");

  JSONValue spawned =
      call("agent_session_control", JSONValue::object({{"kind", "claude"}, {"appId", "tides"}, {"action", "spawn"}}));
  EXPECT_EQ(*spawned["running"], JSONValue(true));
  EXPECT_NE(text(readUntil("AGENT UP")["text"]).find("AGENT UP in " + (portfolio_ / "tides").string()),
            std::string::npos);

  JSONValue injected = call("agent_session_inject", JSONValue::object({{"kind", "claude"},
                                                                      {"appId", "tides"},
                                                                      {"text", "hello \u00e9"},
                                                                      {"settleMs", 0}}));
  EXPECT_EQ(*injected["bytes"], JSONValue(8));
  EXPECT_EQ(*injected["appId"], JSONValue("tides"));
  JSONValue read = readUntil("GOT:");
  EXPECT_NE(text(read["text"]).find("GOT:hello \u00e9"), std::string::npos) << text(read["text"]);
  EXPECT_EQ(*read["engine"], JSONValue("terminal"));

  JSONValue listed = call("agent_session_list", JSONValue::object({{"kind", "claude "}}));
  ASSERT_EQ(listed["sessions"]->arrayValue()->size(), 1u);
  const JSONValue& session = (*listed["sessions"]->arrayValue())[0];
  EXPECT_EQ(*session["engine"], JSONValue("terminal"));
  EXPECT_EQ(*session["running"], JSONValue(true));
  EXPECT_EQ(session.objectValue()->size(), 13u);

  AgentError interrupt = callError("agent_session_control",
                                   JSONValue::object({{"kind", "claude"}, {"appId", "tides"}, {"action", "interrupt"}}));
  EXPECT_EQ(interrupt.message, "interrupt needs a structured session \u2014 this one runs the legacy terminal engine");
  AgentError respond = callError("agent_session_respond", JSONValue::object({{"kind", "claude"},
                                                                             {"appId", "tides"},
                                                                             {"requestId", "r1"},
                                                                             {"decision", "deny"}}));
  EXPECT_EQ(respond.message, "no running claude session for tides");
  EXPECT_EQ(callError("agent_session_respond", JSONValue::object({{"kind", "claude"},
                                                                  {"appId", "tides"},
                                                                  {"requestId", "r1"},
                                                                  {"decision", "answer"},
                                                                  {"answers", JSONValue::object({{"q", 7}})}}))
                .message,
            "question id \u2192 label (or labels)");
  EXPECT_EQ(callError("agent_session_control",
                      JSONValue::object({{"kind", "claude"}, {"appId", "tides"}, {"action", "Spawn"}}))
                .detail.at("field"),
            JSONValue("action"));

  JSONValue killed =
      call("agent_session_control", JSONValue::object({{"kind", "claude"}, {"appId", "tides"}, {"action", "kill"}}));
  EXPECT_EQ(*killed["killed"], JSONValue(true));
  EXPECT_EQ(*(*call("agent_session_list")["sessions"]->arrayValue())[0]["running"], JSONValue(false));
}

TEST_F(AgentSessionToolsTest, CodexInjectionNeedsDestructiveAccessAndSessionsRefuseThemselves) {
  writeConfig(R"(, "agent": {"allowDestructive": false})");
  boot();
  AgentError codex = callError("agent_session_inject",
                               JSONValue::object({{"kind", "codex"}, {"appId", "tides"}, {"text", "x"}}));
  EXPECT_EQ(codex.code, AgentError::Code::denied);
  EXPECT_EQ(codex.detail.at("reason"), JSONValue("destructive_disabled"));

  AgentContext self;
  self.session = AgentHello::Session{"claude", "tides"};
  AgentContext::Scope scope(self);
  EXPECT_EQ(callError("agent_session_inject", JSONValue::object({{"kind", "claude"}, {"appId", "tides"}, {"text", "x"}}))
                .code,
            AgentError::Code::selfReference);
}

class AgentSessionSocketTest : public AgentSessionToolsTest {};

TEST_F(AgentSessionSocketTest, TheHelperDrivesASessionThroughTheSocket) {
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  const BoundedProcess::Result spawn = tw({"agent", "session-control", "claude", "tides", "--action", "spawn"});
  ASSERT_EQ(spawn.exitCode, 0) << spawn.stdoutData << spawn.stderrData;
  EXPECT_EQ(*JSONValue::parse(spawn.stdoutData)["running"], JSONValue(true));
  const BoundedProcess::Result list = tw({"agent", "session-list", "claude"});
  ASSERT_EQ(list.exitCode, 0) << list.stdoutData << list.stderrData;
  EXPECT_EQ(JSONValue::parse(list.stdoutData)["sessions"]->arrayValue()->size(), 1u);
  const BoundedProcess::Result kill =
      tw({"agent", "session-control", "claude", "tides", "--action", "kill"});
  ASSERT_EQ(kill.exitCode, 0) << kill.stdoutData << kill.stderrData;
  EXPECT_EQ(*JSONValue::parse(kill.stdoutData)["killed"], JSONValue(true));
}

// A structured Claude Code session of the fake agent: started, sent a message, asked a
// permission that the helper answers, then closed.
TEST_F(AgentSessionSocketTest, TheHelperAnswersAStructuredSessionsPermissionPrompt) {
  const fs::path bin = home_ / "fakebin";
  fs::remove(bin / "claude");
  fs::copy_file(testsupport::fixturesDir() + "/agents/fake-claude", bin / "claude");
  environment_.set("FAKE_AGENT_FIXTURE", testsupport::fixturesDir() + "/agents/claude-permission.json");
  defaults_->set("agentSessions.engine", JSONValue("structured"));
  bootWithSurface();
  registry_.emplace(AgentBindings::registerAll(*services_, {}));
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");
  const auto waitForSession = [&](const std::function<bool(const JSONValue&)>& condition) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      JSONValue sessions = call("agent_session_list", JSONValue::object({{"kind", "claude"}}));
      const auto* list = sessions["sessions"]->arrayValue();
      if (!list->empty() && condition(list->front())) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };

  ASSERT_EQ(tw({"agent", "session-control", "claude", "tides", "--action", "spawn"}).exitCode, 0);
  ASSERT_TRUE(waitForSession([](const JSONValue& s) { return *s["phase"] == JSONValue("idle"); }));
  JSONValue injected = call("agent_session_inject",
                            JSONValue::object({{"kind", "claude"}, {"appId", "tides"}, {"text", "list files"}}));
  EXPECT_EQ(*injected["bytes"], JSONValue(10));
  ASSERT_TRUE(waitForSession([](const JSONValue& s) { return *s["pendingRequests"] == JSONValue(1); }));

  JSONValue read = call("agent_session_read", JSONValue::object({{"kind", "claude"}, {"appId", "tides"}}));
  EXPECT_EQ(*read["engine"], JSONValue("structured"));
  EXPECT_EQ(*read["sessionId"], JSONValue("sess-1"));
  const JSONValue& pending = (*read["pending"]->arrayValue())[0];
  EXPECT_EQ(*pending["id"], JSONValue("perm-1"));
  EXPECT_EQ(*pending["command"], JSONValue("ls"));
  EXPECT_NE(text(read["text"]).find("> list files"), std::string::npos) << text(read["text"]);

  const BoundedProcess::Result respond =
      tw({"agent", "session-respond", "claude", "tides", "--request-id", "perm-1", "--decision", "allow"});
  ASSERT_EQ(respond.exitCode, 0) << respond.stdoutData << respond.stderrData;
  EXPECT_EQ(*JSONValue::parse(respond.stdoutData)["answered"], JSONValue(true));
  ASSERT_TRUE(waitForSession([](const JSONValue& s) { return *s["pendingRequests"] == JSONValue(1); }));
  EXPECT_EQ(callError("agent_session_respond", JSONValue::object({{"kind", "claude"},
                                                                  {"appId", "tides"},
                                                                  {"requestId", "ask-1"},
                                                                  {"decision", "allow"}}))
                .message,
            "a question takes answers (or deny to skip it), not allow");
  call("agent_session_respond",
       JSONValue::object({{"kind", "claude"},
                          {"appId", "tides"},
                          {"requestId", "ask-1"},
                          {"decision", "answer"},
                          {"answers", JSONValue::object({{"Keep it?", "Yes"}})}}));
  ASSERT_TRUE(waitForSession([](const JSONValue& s) {
    return *s["phase"] == JSONValue("idle") && *s["pendingRequests"] == JSONValue(0);
  }));
  read = call("agent_session_read", JSONValue::object({{"kind", "claude"}, {"appId", "tides"}, {"extractFence", true}}));
  EXPECT_NE(text(read["text"]).find("There is one file."), std::string::npos) << text(read["text"]);
  EXPECT_EQ(*read["fence"], JSONValue());  // no reply holds a code block

  const BoundedProcess::Result kill = tw({"agent", "session-control", "claude", "tides", "--action", "kill"});
  ASSERT_EQ(kill.exitCode, 0) << kill.stdoutData << kill.stderrData;
  EXPECT_TRUE(waitForSession([](const JSONValue& s) { return *s["running"] == JSONValue(false); }));
}

}  // namespace
}  // namespace tw::testing
