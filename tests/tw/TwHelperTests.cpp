#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "FakeAgentServer.hpp"
#include "TwRunner.hpp"
#include "agent-protocol/AgentError.hpp"
#include "agent-protocol/AgentHello.hpp"
#include "agent-protocol/JSONRPCCodec.hpp"
#include "agent-protocol/MCP.hpp"
#include "agent-protocol/MCPToolCalls.hpp"
#include "agent-protocol/ToolDescriptor.hpp"

using namespace tw;
using tw::testing::FakeAgentServer;
using tw::testing::runTw;
using tw::testing::TwResult;

namespace {

SchemaProperty prop(std::string name, SchemaType type, bool required = false) {
  SchemaProperty property;
  property.name = std::move(name);
  property.type = type;
  property.description = "The " + property.name + ".";
  property.required = required;
  return property;
}

ToolDescriptor tool(std::string name, std::vector<SchemaProperty> properties) {
  ToolDescriptor descriptor;
  descriptor.name = std::move(name);
  descriptor.title = "Title " + descriptor.name;
  descriptor.description = "Does " + descriptor.name + ".";
  descriptor.inputSchema.properties = std::move(properties);
  return descriptor;
}

// Answers like the application's gateway: initialize, tools/list in pages of two, tools/call
// through `call`.
class FakeGateway {
 public:
  using Call = std::function<std::optional<JSONValue>(const std::string& name, const JSONValue& arguments)>;

  explicit FakeGateway(Call call) : call_(std::move(call)) {
    auto remove = tool("app_delete", {prop("appId", SchemaType::string(), true), prop("confirm", SchemaType::boolean())});
    remove.traits.destructive = true;
    tools_ = {tool("app_get", {prop("appId", SchemaType::string(), true), prop("rates", SchemaType::arrayOf(SchemaType::ArrayItem::number)),
                               prop("config", SchemaType::object())}),
              tool("doctor", {}), remove,
              tool("deploy_start", {prop("appId", SchemaType::string(), true)}),
              tool("job_wait", {prop("jobId", SchemaType::string(), true)})};
    server_ = std::make_unique<FakeAgentServer>([this](const std::string& frame) { return answer(frame); });
  }

  const std::string& path() const { return server_->path(); }
  const std::string& folder() const { return server_->folder(); }
  FakeAgentServer& server() { return *server_; }

  std::vector<JSONRPCRequest> requests() const {
    std::vector<JSONRPCRequest> list;
    for (const auto& frame : server_->frames()) {
      auto message = JSONRPCCodec::decode(frame);
      if (auto* request = std::get_if<JSONRPCRequest>(&message)) list.push_back(*request);
    }
    return list;
  }

  std::optional<JSONRPCRequest> request(std::string_view method) const {
    for (auto& request : requests()) {
      if (request.method == method) return request;
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> answer(const std::string& frame) {
    JSONRPCMessage message;
    try {
      message = JSONRPCCodec::decode(frame);
    } catch (const JSONRPCError& error) {
      return NDJSONFramer::encode(JSONRPCCodec::encode(JSONRPCErrorMessage{std::nullopt, error}));
    }
    auto* request = std::get_if<JSONRPCRequest>(&message);
    if (request == nullptr || request->isNotification()) return std::string();
    std::optional<JSONValue> result;
    if (request->method == "initialize") {
      result = MCP::initializeResult("2025-11-25", "tidewell", "0.1.0", "hi", std::nullopt);
    } else if (request->method == "tools/list") {
      const JSONValue* cursor = request->params ? (*request->params)["cursor"] : nullptr;
      auto page = MCP::page(tools_, cursor ? cursor->stringValue() : std::nullopt, 2);
      result = MCP::toolsListResult(page.items, page.nextCursor);
    } else if (request->method == "tools/call") {
      auto params = MCP::ToolCallParams::fromParams(request->params);
      result = call_(params.name, params.arguments);
      if (!result) return std::string();  // never answers
    } else {
      return NDJSONFramer::encode(
          JSONRPCCodec::encode(JSONRPCErrorMessage{request->id, JSONRPCError::methodNotFound(request->method)}));
    }
    return NDJSONFramer::encode(JSONRPCCodec::encode(JSONRPCResponse{*request->id, *result}));
  }

  Call call_;
  std::vector<ToolDescriptor> tools_;
  std::unique_ptr<FakeAgentServer> server_;
};

JSONValue ok(JSONValue value) { return MCP::callToolResult(value, false); }
JSONValue failed(const AgentError& error) { return MCP::callToolResult(error.jsonPayload(), true); }

class TwHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/twhelper.XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    home_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  std::map<std::string, std::string> environment(const std::string& socket) const {
    std::map<std::string, std::string> env{{"HOME", home_.string()},
                                           {"XDG_DATA_HOME", (home_ / "data").string()},
                                           {"XDG_CONFIG_HOME", (home_ / "config").string()},
                                           {"PATH", "/usr/bin:/bin"},
                                           {"TW_NO_AUTOLAUNCH", "1"}};
    if (!socket.empty()) env["TW_SOCKET"] = socket;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) env[name] = value;
    }
    return env;
  }

  TwResult run(const FakeGateway& gateway, std::vector<std::string> args, const std::string& input = {}) {
    return runTw(args, environment(gateway.path()), input);
  }

  std::filesystem::path home_;
};

}  // namespace

TEST_F(TwHelperTest, CallsAToolWithTheHelloAndPrintsTheResult) {
  FakeGateway gateway([](const std::string& name, const JSONValue& args) -> std::optional<JSONValue> {
    return ok(JSONValue::object({{"tool", JSONValue(name)}, {"args", args}}));
  });
  TwResult result = run(gateway, {"app", "get", "app1", "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "{\"args\":{\"appId\":\"app1\"},\"tool\":\"app_get\"}\n");

  auto initialize = gateway.request("initialize");
  ASSERT_TRUE(initialize);
  auto params = MCP::InitializeParams::fromParams(initialize->params);
  EXPECT_EQ(params.clientInfo->name, "tw-cli");
  auto hello = AgentHello::fromMeta(params.meta);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->origin, "cli");
  EXPECT_EQ(hello->profile, "full");
  EXPECT_EQ(hello->helperVersion, TW_VERSION);
  EXPECT_TRUE(gateway.request("notifications/initialized"));

  TwResult pretty = run(gateway, {"app", "get", "--app-id=x"});
  EXPECT_EQ(pretty.status, 0);
  EXPECT_NE(pretty.out.find('\n'), pretty.out.size() - 1);  // pretty printed over several lines
  EXPECT_EQ(run(gateway, {"doctor", "--quiet"}).out, "");
}

TEST_F(TwHelperTest, AgentErrorsEndWithTheirExitStatus) {
  FakeGateway gateway([](const std::string& name, const JSONValue&) -> std::optional<JSONValue> {
    if (name == "app_delete") {
      return failed(AgentError::confirmRequired("app_delete", JSONValue::object({{"removes", JSONValue("app1")}})));
    }
    return failed(AgentError::notFound("app", "nope"));
  });
  TwResult missing = run(gateway, {"app", "get", "nope"});
  EXPECT_EQ(missing.status, 8);
  EXPECT_EQ(missing.err, "tw: app not found: nope\n");
  TwResult json = run(gateway, {"app", "get", "nope", "--json"});
  EXPECT_EQ(json.status, 8);
  EXPECT_EQ(json.out, R"({"error":{"code":"not_found","id":"nope","message":"app not found: nope","what":"app"}})" "\n");

  TwResult confirm = run(gateway, {"app", "delete", "app1"});
  EXPECT_EQ(confirm.status, 4);
  EXPECT_NE(confirm.out.find("removes"), std::string::npos);
  EXPECT_NE(confirm.err.find("to go ahead: tw app delete app1 --yes"), std::string::npos) << confirm.err;
}

TEST_F(TwHelperTest, UsageErrorsHelpAndToolList) {
  FakeGateway gateway([](const std::string&, const JSONValue&) -> std::optional<JSONValue> { return ok(JSONValue()); });
  TwResult empty = run(gateway, {});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "tw: no command given (try `tw help`)\n");
  TwResult unknown = run(gateway, {"foo", "bar"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "tw: unknown command: foo bar (try `tw tools`)\n");
  EXPECT_EQ(run(gateway, {"app", "get", "--bogus"}).err, "tw: unknown flag: --bogus\n");

  // Commands and help come from the catalogue built into the helper, without asking the socket.
  TwResult tools = run(gateway, {"tools"});
  EXPECT_EQ(tools.status, 0);
  EXPECT_NE(tools.out.find("\napp\n  audit "), std::string::npos) << tools.out;
  EXPECT_NE(tools.out.find("\njob\n  cancel "), std::string::npos);
  TwResult usage = run(gateway, {"help", "app", "get"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out.rfind("tw app get <app-id>\n  One app's summary", 0), 0u) << usage.out;
  EXPECT_EQ(run(gateway, {"app", "delete", "--help"}).out.rfind("tw app delete <app-id>", 0), 0u);
  EXPECT_EQ(gateway.request("tools/call"), std::nullopt);
}

TEST_F(TwHelperTest, ValuesJSONCannotCarryNeverReachTheSocket) {
  FakeGateway gateway([](const std::string&, const JSONValue&) -> std::optional<JSONValue> { return ok(JSONValue()); });
  const std::string tooDeep = std::string(600, '[') + std::string(600, ']');
  for (const std::string& config : {std::string(R"({"x":1e400})"), tooDeep}) {
    TwResult refused = run(gateway, {"assets", "render", "a", "--config-json", config, "--timeout", "5"});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_EQ(refused.err, "tw: --config-json: not valid JSON\n");
  }
  EXPECT_EQ(gateway.request("tools/call"), std::nullopt);
  for (const auto& frame : gateway.server().frames()) EXPECT_NE(frame, "{}");
}

TEST_F(TwHelperTest, TimesOutWhenTheApplicationNeverAnswers) {
  FakeGateway gateway([](const std::string&, const JSONValue&) -> std::optional<JSONValue> { return std::nullopt; });
  TwResult result = run(gateway, {"doctor", "--timeout", "0.3"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tw: timed out after 0s\n");
}

TEST_F(TwHelperTest, FollowsAJobUntilItIsDone) {
  FakeGateway gateway([](const std::string& name, const JSONValue& args) -> std::optional<JSONValue> {
    if (name == "deploy_start") return ok(JSONValue::object({{"jobId", JSONValue("j1")}}));
    const JSONValue* after = args["afterSeq"];
    if (after && after->intValue() == 0) {
      return ok(JSONValue::parse(R"({"events":[{"seq":1,"line":"building"}],"nextSeq":1,"done":false})"));
    }
    return ok(JSONValue::parse(R"({"events":[{"seq":2,"kind":"status"}],"nextSeq":2,"done":true,"exitCode":0})"));
  });
  TwResult result = run(gateway, {"deploy", "start", "app1", "--follow", "--json"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "{\"jobId\":\"j1\"}\nbuilding\n{\"kind\":\"status\",\"seq\":2}\n");
}

TEST_F(TwHelperTest, RefusesSocketsThatAreNotOurs) {
  FakeGateway gateway([](const std::string&, const JSONValue&) -> std::optional<JSONValue> { return ok(JSONValue()); });
  std::string link = gateway.folder() + "/link";
  std::filesystem::create_symlink(gateway.path(), link);
  TwResult viaLink = runTw({"doctor"}, environment(link));
  EXPECT_EQ(viaLink.status, 1);
  EXPECT_NE(viaLink.err.find("refusing the agent socket"), std::string::npos) << viaLink.err;
  EXPECT_EQ(gateway.server().connections(), 0);

  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(gateway.path().c_str(), 65534, 65534), 0);
    TwResult foreign = run(gateway, {"doctor"});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.err.find("belongs to uid 65534"), std::string::npos) << foreign.err;
    EXPECT_EQ(gateway.server().connections(), 0);
  }

  TwResult tooLong = runTw({"doctor"}, environment("/" + std::string(120, 'a')));
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_NE(tooLong.err.find("unix sockets allow 103"), std::string::npos);
  TwResult absent = runTw({"doctor"}, environment(gateway.folder() + "/none"));
  EXPECT_EQ(absent.status, 3);
  EXPECT_EQ(absent.err.rfind("tw: Tidewell is not running\n", 0), 0u);
}

TEST_F(TwHelperTest, LaunchesTheApplicationBesideItWhenAllowed) {
  std::filesystem::path bin = home_ / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(tw::testing::twBinary(), bin / "tw");
  std::filesystem::path marker = home_ / "launched";
  {
    std::ofstream script(bin / "tidewell");
    script << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  }
  std::filesystem::permissions(bin / "tidewell", std::filesystem::perms::owner_all);
  auto env = environment((home_ / "absent.sock").string());
  env.erase("TW_NO_AUTOLAUNCH");
  TwResult result = runTw({"doctor", "--timeout", "1"}, env, {}, (bin / "tw").string());
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.err.find("was started but did not answer"), std::string::npos) << result.err;
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(std::filesystem::exists(marker));

  std::filesystem::remove(marker);
  TwResult disabled = runTw({"doctor", "--no-autolaunch", "--timeout", "1"}, env, {}, (bin / "tw").string());
  EXPECT_EQ(disabled.status, 3);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(TwHelperTest, McpRelayAddsTheHelloAndPassesFramesThrough) {
  FakeGateway gateway([](const std::string&, const JSONValue&) -> std::optional<JSONValue> { return ok(JSONValue(1)); });
  std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"Claude Code","version":"2"},"capabilities":{},"_meta":{"other":true,"tw":{"origin":"cli"}}}})" "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
      R"({"jsonrpc":"2.0","id":"b","method":"tools/call","params":{"name":"doctor"}})" "\n";
  TwResult result = run(gateway, {"mcp"}, input);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(result.out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 2u) << result.out;
  auto second = JSONRPCCodec::decode(lines[1]);
  ASSERT_TRUE(std::holds_alternative<JSONRPCResponse>(second));
  EXPECT_EQ(std::get<JSONRPCResponse>(second).id, JSONRPCID::string("b"));

  auto initialize = gateway.request("initialize");
  ASSERT_TRUE(initialize);
  auto params = MCP::InitializeParams::fromParams(initialize->params);
  EXPECT_EQ(params.protocolVersion, "2025-06-18");
  EXPECT_EQ(*(*params.meta)["other"], JSONValue(true));
  auto hello = AgentHello::fromMeta(params.meta);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->origin, "agent:claude-code");  // the helper's own hello, not the client's claim
  EXPECT_EQ(hello->client, (MCP::ClientInfo{"Claude Code", "2"}));
}

TEST_F(TwHelperTest, McpRelayAnswersWhenTheApplicationIsAbsent) {
  std::string input = R"({"jsonrpc":"2.0","id":7,"method":"initialize","params":{}})" "\n"
                      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
  TwResult result = runTw({"mcp"}, environment((home_ / "none.sock").string()), input);
  EXPECT_EQ(result.status, 0);
  auto message = JSONRPCCodec::decode(result.out.substr(0, result.out.find('\n')));
  auto* error = std::get_if<JSONRPCErrorMessage>(&message);
  ASSERT_TRUE(error) << result.out;
  EXPECT_EQ(error->id, JSONRPCID::number(7));
  EXPECT_EQ(error->error.code, JSONRPCError::internalErrorCode);
  auto agentError = AgentError::fromPayload(error->error.data);
  ASSERT_TRUE(agentError);
  EXPECT_EQ(agentError->code, AgentError::Code::appUnavailable);
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);  // the notification is not answered
}
