#include "tw/CommandLine.hpp"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>

#include "TWCore/Localization.hpp"
#include "agent-protocol/AgentError.hpp"
#include "agent-protocol/CLIGrammar.hpp"
#include "agent-protocol/MCPToolCalls.hpp"
#include "agent-protocol/NumberText.hpp"
#include "tw/AgentClient.hpp"
#include "tw/HelperCatalog.hpp"
#include "tw/HelperFailure.hpp"
#include "tw/MCPRelay.hpp"

namespace tw {

namespace {

constexpr std::string_view kClientName = "tw-cli";

void printOut(const std::string& text) { std::cout << text << '\n' << std::flush; }
void printErr(const std::string& text) { std::cerr << "tw: " << text << '\n' << std::flush; }

// Where to connect and as what, before the full parse has run (the catalogue it needs may have
// to come from the application itself).
struct ConnectionChoice {
  std::string socketPath;
  std::string profile;
  bool autoLaunch = true;
  std::optional<double> timeout;
  bool operator==(const ConnectionChoice&) const = default;
};

ConnectionChoice choiceFrom(const HelperContext& context, const CLIGrammar::Globals& globals) {
  ConnectionChoice choice{context.settings.socketPath, context.settings.profile, context.settings.autoLaunch,
                          globals.timeout};
  if (globals.socket) choice.socketPath = *globals.socket;
  if (globals.profile) choice.profile = *globals.profile;
  if (globals.noAutolaunch) choice.autoLaunch = false;
  return choice;
}

// The connection options as written, read ahead of the parse; the parse has the last word.
CLIGrammar::Globals prescanGlobals(const std::vector<std::string>& arguments) {
  CLIGrammar::Globals globals;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& token = arguments[i];
    auto value = [&](std::string_view option) -> std::optional<std::string> {
      std::string prefix = std::string(option) + "=";
      if (token.rfind(prefix, 0) == 0) return token.substr(prefix.size());
      if (token == option && i + 1 < arguments.size()) return arguments[i + 1];
      return std::nullopt;
    };
    if (auto socket = value("--socket")) globals.socket = socket;
    if (auto profile = value("--profile")) globals.profile = profile;
    if (auto timeout = value("--timeout")) {
      auto seconds = NumberText::parseDouble(*timeout);
      if (seconds && *seconds > 0 && *seconds <= CLIGrammar::maxTimeoutSeconds) globals.timeout = seconds;
    }
    if (token == "--no-autolaunch" || token.rfind("--no-autolaunch=", 0) == 0) globals.noAutolaunch = true;
  }
  return globals;
}

// One initialised MCP session, opened on first need and reopened when the target changes.
class Session {
 public:
  explicit Session(const HelperContext& context) : context_(context) {}

  AgentClient& open(const ConnectionChoice& choice) {
    if (client_ && choice_ == choice) return *client_;
    client_.reset();
    AgentClient client = AgentClient::connect({choice.socketPath, choice.autoLaunch, choice.timeout});
    MCP::ClientInfo info{std::string(kClientName), TW_VERSION};
    // No catalogue hash: the gateway does not read it, and hashing the whole catalogue would cost
    // a one-shot command more than the call itself. `tw mcp` sends it for the agent hosts.
    AgentHello hello = AgentHello::fromEnvironment(context_.environment, info, context_.cwd, std::string(TW_VERSION),
                                                   std::nullopt, true, choice.profile);
    client.initialize(info, hello);
    client_.emplace(std::move(client));
    choice_ = choice;
    return *client_;
  }

  // Descriptors read from the application's tools/list, kept as long as the session.
  std::vector<ToolDescriptor> fetchedCatalog;

 private:
  const HelperContext& context_;
  std::optional<AgentClient> client_;
  ConnectionChoice choice_;
};

const std::vector<ToolDescriptor>& loadCatalog(Session& session, const ConnectionChoice& choice) {
  if (const auto* builtIn = HelperCatalog::builtIn()) return *builtIn;
  AgentClient& client = session.open(choice);
  std::vector<JSONValue> tools;
  std::optional<std::string> cursor;
  for (int pages = 0; pages < 1000; ++pages) {
    JSONValue params = JSONValue::object();
    if (cursor) params.set("cursor", JSONValue(*cursor));
    JSONValue result = client.request(MCP::Method::toolsList, std::move(params));
    if (const JSONValue* list = result["tools"]; list && list->arrayValue()) {
      for (const auto& tool : *list->arrayValue()) tools.push_back(tool);
    }
    const JSONValue* next = result["nextCursor"];
    cursor = next ? next->stringValue() : std::nullopt;
    if (!cursor) break;
  }
  session.fetchedCatalog = HelperCatalog::fromToolsList(tools);
  return session.fetchedCatalog;
}

const ToolDescriptor* resolveForHelp(const std::vector<std::string>& words, const std::vector<ToolDescriptor>& catalog) {
  if (words.empty()) return nullptr;
  if (auto alias = CLIGrammar::commandAliases().find(words[0]); alias != CLIGrammar::commandAliases().end()) {
    for (const auto& tool : catalog) {
      if (tool.name == alias->second) return &tool;
    }
  }
  if (words.size() >= 2 && words[1].rfind("-", 0) != 0) {
    if (const ToolDescriptor* tool = CLIGrammar::lookup(words[0], words[1], catalog)) return tool;
  }
  if (const ToolDescriptor* tool = CLIGrammar::lookup(words[0], std::nullopt, catalog)) return tool;
  // A tool may also be named as it is called: `tw help signing_asc_key_write`.
  for (const auto& tool : catalog) {
    if (tool.name == words[0]) return &tool;
  }
  return nullptr;
}

std::string generalHelp() {
  return TW_L(
      "usage: tw GROUP [VERB] [ARGUMENTS] [OPTIONS]   call one Tidewell tool\n"
      "       tw call TOOL --json '{...}'             call any tool by name\n"
      "       tw tools                                list every command\n"
      "       tw help COMMAND                         show one command's usage\n"
      "       tw mcp                                  serve MCP over standard input and output\n"
      "\n"
      "options: --json (print JSON) --quiet --yes (confirm) --follow (stream a job)\n"
      "         --timeout SECONDS --socket PATH --profile core|full --no-autolaunch",
      "tw: general help");
}

void printPayload(const JSONValue& payload, const CLIGrammar::Globals& globals) {
  if (globals.quiet) return;
  if (globals.json) {
    printOut(CLIGrammar::jsonText(payload));
  } else if (auto text = payload.stringValue()) {
    printOut(*text);
  } else {
    printOut(payload.encoded(true));
  }
}

// Points to the file twin of every secret given literally on the command line.
void noteLiteralSecrets(const CLIGrammar::Invocation& invocation) {
  if (invocation.globals.quiet) return;
  for (const auto& name : invocation.tool.traits.secretParams) {
    if (invocation.arguments[name] == nullptr) continue;
    std::string flag = "--" + CLIGrammar::flagName(name);
    if (CLIGrammar::fileTwin(invocation.tool, name) != nullptr) {
      printErr(flag + TW_L(" puts a secret in the process list and the shell history; pass ", "tw: secret note") +
               "--" + CLIGrammar::flagName(name + "File") + TW_L(" <path> instead", "tw: secret note"));
    } else {
      printErr(flag + TW_L(" puts a secret in the process list and the shell history", "tw: secret note"));
    }
  }
}

std::string joinedCommand(const std::vector<std::string>& words) {
  std::string out = "tw";
  for (const auto& word : words) {
    bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-_./=:,@+").find(c) != std::string_view::npos;
    });
    if (plain) {
      out += " " + word;
    } else {
      std::string quoted = "'";
      for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      out += " " + quoted + "'";
    }
  }
  return out;
}

// Reports an agent error from a call result; returns the exit status.
int reportAgentError(const AgentError& error, const CLIGrammar::Invocation& invocation,
                     const std::vector<ToolDescriptor>& catalog) {
  if (invocation.globals.json) printOut(CLIGrammar::jsonText(error.jsonPayload()));
  printErr(error.message);
  if (error.code == AgentError::Code::confirmRequired && !invocation.globals.json) {
    if (auto preview = error.detail.find("preview"); preview != error.detail.end() && !preview->second.isNull()) {
      printOut(preview->second.encoded(true));
    }
    CLIGrammar::Globals globals = invocation.globals;
    globals.yes = true;
    printErr(TW_L("to go ahead: ", "tw: confirm hint") +
             joinedCommand(CLIGrammar::render(invocation.tool, invocation.arguments, globals, &catalog)));
  }
  return error.exitCode();
}

// Streams a job's events until it finishes; returns the exit status.
int followJob(AgentClient& client, const std::string& jobId, const CLIGrammar::Globals& globals) {
  std::int64_t afterSeq = 0;
  while (true) {
    JSONValue params = JSONValue::object(
        {{"name", JSONValue("job_wait")},
         {"arguments", JSONValue::object({{"jobId", JSONValue(jobId)},
                                          {"afterSeq", JSONValue(static_cast<long long>(afterSeq))},
                                          {"timeoutSec", JSONValue(20)}})}});
    JSONValue result = client.request(MCP::Method::toolsCall, std::move(params));
    auto payload = MCP::callToolPayload(result);
    if (MCP::isErrorResult(result)) {
      auto error = AgentError::fromPayload(result);
      printErr(error ? error->message : TW_L("the job could not be followed", "tw: follow failed"));
      return error ? error->exitCode() : kExitFailure;
    }
    if (!payload) return kExitFailure;
    if (const JSONValue* events = (*payload)["events"]; events && events->arrayValue() && !globals.quiet) {
      for (const auto& event : *events->arrayValue()) {
        std::optional<std::string> line;
        for (const char* key : {"line", "text", "message"}) {
          if (const JSONValue* value = event[key]; value && value->stringValue()) {
            line = value->stringValue();
            break;
          }
        }
        printOut(line ? *line : CLIGrammar::jsonText(event));
      }
    }
    if (const JSONValue* next = (*payload)["nextSeq"]; next && next->intValue()) afterSeq = *next->intValue();
    const JSONValue* done = (*payload)["done"];
    if (done && done->boolValue().value_or(false)) {
      const JSONValue* message = (*payload)["errorMessage"];
      const JSONValue* exitCode = (*payload)["exitCode"];
      if (message && message->stringValue()) printErr(*message->stringValue());
      bool failed = (message && message->stringValue()) || (exitCode && exitCode->intValue().value_or(0) != 0);
      return failed ? kExitFailure : 0;
    }
  }
}

int runMCPMode(const std::vector<std::string>& arguments, HelperContext context) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& token = arguments[i];
    auto value = [&](std::string_view option) -> std::optional<std::string> {
      std::string prefix = std::string(option) + "=";
      if (token.rfind(prefix, 0) == 0) return token.substr(prefix.size());
      if (token == option && i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    if (auto socket = value("--socket")) {
      context.settings.socketPath = *socket;
    } else if (auto profile = value("--profile")) {
      context.settings.profile = *profile;
    } else if (token == "--no-autolaunch") {
      context.settings.autoLaunch = false;
    } else {
      printErr(CLIGrammar::ParseError::unknownFlag(token.substr(0, token.find('='))).text());
      return kExitUsage;
    }
  }
  return runMCPRelay(context);
}

int runCommand(const std::vector<std::string>& arguments, const HelperContext& context) {
  Session session(context);
  ConnectionChoice early = choiceFrom(context, prescanGlobals(arguments));

  // Listing commands is no reason to start the application.
  ConnectionChoice lookOnly = early;
  lookOnly.autoLaunch = false;

  const std::string& first = arguments.front();
  if (first == "help" || first == "--help" || first == "-h") {
    std::vector<std::string> topic(arguments.begin() + 1, arguments.end());
    if (topic.empty()) {
      printOut(generalHelp());
      try {
        const auto& catalog = loadCatalog(session, lookOnly);
        if (!catalog.empty()) printOut("\n" + CLIGrammar::listing(catalog));
      } catch (const HelperFailure& failure) {
        printErr(TW_L("the command list needs Tidewell: ", "tw: help without app") + failure.message);
      }
      return 0;
    }
    const auto& catalog = loadCatalog(session, lookOnly);
    const ToolDescriptor* tool = resolveForHelp(topic, catalog);
    if (tool == nullptr) {
      std::vector<std::string> words{topic[0]};
      if (topic.size() > 1) words.push_back(topic[1]);
      printErr(CLIGrammar::ParseError::unknownCommand(words).text());
      return kExitUsage;
    }
    printOut(CLIGrammar::usage(*tool));
    return 0;
  }
  if (first == "tools" && arguments.size() == 1) {
    printOut(CLIGrammar::listing(loadCatalog(session, lookOnly)));
    return 0;
  }
  if ((first == "--version" || first == "version") && arguments.size() == 1) {
    printOut(std::string("tw ") + TW_VERSION);
    return 0;
  }

  const auto& catalog = loadCatalog(session, early);
  if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
    std::vector<std::string> words;
    for (const auto& argument : arguments) {
      if (argument != "--help") words.push_back(argument);
    }
    if (const ToolDescriptor* tool = resolveForHelp(words, catalog)) {
      printOut(CLIGrammar::usage(*tool));
      return 0;
    }
  }

  CLIGrammar::Invocation invocation;
  try {
    invocation = CLIGrammar::parse(arguments, catalog);
  } catch (const CLIGrammar::ParseError& error) {
    printErr(error.text());
    return kExitUsage;
  }
  noteLiteralSecrets(invocation);

  AgentClient& client = session.open(choiceFrom(context, invocation.globals));
  MCP::ToolCallParams params{invocation.tool.name, invocation.arguments, std::nullopt};
  JSONValue result = client.request(MCP::Method::toolsCall, params.jsonValue());
  if (MCP::isErrorResult(result)) {
    if (auto error = AgentError::fromPayload(result)) return reportAgentError(*error, invocation, catalog);
    auto payload = MCP::callToolPayload(result);
    printErr(payload ? CLIGrammar::jsonText(*payload) : TW_L("the tool failed", "tw: unreadable error"));
    return kExitFailure;
  }
  auto payload = MCP::callToolPayload(result);
  if (!payload) {
    printErr(TW_L("the application's answer holds no result", "tw: unreadable result"));
    return kExitFailure;
  }
  printPayload(*payload, invocation.globals);

  if (invocation.globals.follow) {
    std::optional<std::string> jobId;
    if (invocation.tool.name == "job_wait") {
      if (const JSONValue* id = invocation.arguments["jobId"]) jobId = id->stringValue();
    } else if (const JSONValue* id = (*payload)["jobId"]) {
      jobId = id->stringValue();
    }
    if (jobId) return followJob(client, *jobId, invocation.globals);
  }
  return 0;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments, const HelperContext& context) {
  if (arguments.empty()) {
    printErr(CLIGrammar::ParseError::emptyCommand().text());
    return kExitUsage;
  }
  if (arguments.front() == "mcp") return runMCPMode(arguments, context);
  try {
    return runCommand(arguments, context);
  } catch (const HelperFailure& failure) {
    bool json = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      auto container = [](const std::string& text) { return !text.empty() && (text[0] == '{' || text[0] == '['); };
      if (arguments[i] == "--json") json = json || i + 1 >= arguments.size() || !container(arguments[i + 1]);
      if (arguments[i].rfind("--json=", 0) == 0) json = json || !container(arguments[i].substr(7));
    }
    if (json && failure.agentError) printOut(CLIGrammar::jsonText(failure.agentError->jsonPayload()));
    printErr(failure.message);
    if (failure.agentError) {
      if (auto hint = failure.agentError->detail.find("hint"); hint != failure.agentError->detail.end()) {
        if (auto text = hint->second.stringValue(); text && !text->empty()) printErr(*text);
      }
    }
    return failure.exitStatus;
  }
}

}  // namespace tw
