// The `tw` helper against a real gateway: its command-line form and its MCP relay.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "../tw/TwRunner.hpp"
#include "GatewayHarness.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"

namespace tw {
namespace {

std::map<std::string, std::string> helperEnvironment(const std::string& socket, const std::string& home) {
  std::map<std::string, std::string> env{{"HOME", home},
                                         {"XDG_DATA_HOME", home + "/data"},
                                         {"XDG_CONFIG_HOME", home + "/config"},
                                         {"PATH", "/usr/bin:/bin"},
                                         {"TW_NO_AUTOLAUNCH", "1"},
                                         {"TW_SOCKET", socket}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  return env;
}

// Runs `tw mcp` the way an MCP client in a session does: its input stays open until the answers
// are in.
std::vector<std::string> relay(const std::map<std::string, std::string>& environment, const std::string& input,
                               std::size_t answers) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string binary = testing::twBinary();
  std::string command = "mcp";
  char* argv[] = {binary.data(), command.data(), nullptr};
  std::vector<std::string> envText;
  for (const auto& [key, value] : environment) envText.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  std::vector<std::string> received;
  if (spawned == 0) {
    [[maybe_unused]] auto written = ::write(in[1], input.data(), input.size());
    std::string pending;
    char buffer[4096];
    while (received.size() < answers) {
      pollfd entry{out[0], POLLIN, 0};
      if (::poll(&entry, 1, 30000) <= 0) break;
      ssize_t got = ::read(out[0], buffer, sizeof buffer);
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        received.push_back(pending.substr(0, end));
      }
    }
  }
  ::close(in[1]);
  ::close(out[0]);
  if (spawned == 0) ::waitpid(pid, nullptr, 0);
  return received;
}

class TwHelperGatewayTests : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(testing::twBinary())) GTEST_SKIP() << "the tw helper is not built";
    std::signal(SIGPIPE, SIG_IGN);
  }

  // The helper resolves commands against the catalogue built into it, so the gateway offers one
  // real catalogue tool ("doctor") next to the test tools.
  static std::shared_ptr<const GatewayCatalog> catalogWithDoctor() {
    auto tools = test::testTools();
    tools.push_back(*CommandCatalog::descriptor("doctor"));
    return test::testCatalog(tools);
  }

  test::GatewayHarness harness{[](ToolRegistry& registry) {
                                 registry.registerHandler("doctor", [](const ToolCall& call) {
                                   return JSONValue::object({{"echo", call.args.raw},
                                                             {"origin", JSONValue(call.context.origin)}});
                                 });
                               },
                               {}, catalogWithDoctor()};
};

TEST_F(TwHelperGatewayTests, TheCommandLineCallsAToolThroughTheGateway) {
  testing::TwResult result =
      testing::runTw({"doctor", "get", "--json"}, helperEnvironment(harness.path, harness.dir.str()));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "{\"echo\":{\"action\":\"get\"},\"origin\":\"cli\"}\n");
  auto record = harness.lastFinishedCall();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->tool, "doctor");
  EXPECT_EQ(record->caller.origin, "cli");
  EXPECT_EQ(record->outcome, ToolActivityLog::Outcome::ok);
}

TEST_F(TwHelperGatewayTests, TheMCPRelayReachesTheGateway) {
  const std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"codex","version":"1"},"capabilities":{}}})" "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"doctor","arguments":{"action":"run"}}})" "\n";
  auto answers = relay(helperEnvironment(harness.path, harness.dir.str()), input, 2);
  ASSERT_EQ(answers.size(), 2u);
  JSONValue initialized = JSONValue::parse(answers[0]);
  EXPECT_EQ((*initialized["result"])["protocolVersion"]->stringValue(), "2025-06-18");
  EXPECT_EQ((*(*initialized["result"])["serverInfo"])["name"]->stringValue(), "Tidewell");
  JSONValue called = JSONValue::parse(answers[1]);
  EXPECT_EQ(*(*called["result"])["structuredContent"],
            JSONValue::object({{"echo", JSONValue::object({{"action", JSONValue("run")}})},
                               {"origin", JSONValue("agent:codex")}}));
  EXPECT_EQ(harness.lastFinishedCall()->caller.origin, "agent:codex");
}

}  // namespace
}  // namespace tw
