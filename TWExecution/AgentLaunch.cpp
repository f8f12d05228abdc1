#include "TWExecution/AgentLaunch.hpp"

#include <filesystem>
#include <set>

#include "TWCore/AgentEnvironment.hpp"
#include "TWCore/ChildLocale.hpp"

extern char** environ;

namespace tw::AgentLaunch {

namespace {

void addSplitEntries(std::vector<std::string>& into, const std::optional<std::string>& path) {
  if (!path) return;
  std::size_t start = 0;
  while (start <= path->size()) {
    auto colon = path->find(':', start);
    if (colon == std::string::npos) colon = path->size();
    into.push_back(path->substr(start, colon - start));
    start = colon + 1;
  }
}

}  // namespace

std::vector<std::string> terminalArguments(AgentKind kind, const std::optional<std::string>& model,
                                           const std::optional<std::string>& pluginDir) {
  if (kind == AgentKind::codex) return {"--yolo"};
  std::vector<std::string> arguments = {"--no-chrome"};
  if (pluginDir) arguments.insert(arguments.end(), {"--plugin-dir", *pluginDir});
  if (model) arguments.insert(arguments.end(), {"--model", *model});
  return arguments;
}

std::vector<std::string> structuredArguments(AgentKind kind, const std::optional<std::string>& model,
                                             const std::optional<std::string>& resumeID,
                                             const std::optional<std::string>& pluginDir) {
  if (kind == AgentKind::codex) return {"app-server"};
  std::vector<std::string> arguments = {"-p",        "--input-format", "stream-json", "--output-format",
                                        "stream-json", "--verbose",    "--include-partial-messages",
                                        "--permission-prompt-tool", "stdio", "--no-chrome"};
  if (pluginDir) arguments.insert(arguments.end(), {"--plugin-dir", *pluginDir});
  if (model) arguments.insert(arguments.end(), {"--model", *model});
  if (resumeID) arguments.insert(arguments.end(), {"--resume", *resumeID});
  return arguments;
}

Environment baseChildEnvironment(Environment environment) {
  for (const char* name : {"CI", "TMUX", "TMUX_PANE", "TERM_PROGRAM_VERSION"}) environment.erase(name);
  environment["TERM"] = "xterm-256color";
  environment["COLORTERM"] = "truecolor";
  environment["FORCE_COLOR"] = "1";
  ChildLocale::apply(environment, environment);
  return environment;
}

Environment childEnvironment(AgentKind kind, const std::string& appID, AgentEngine engine,
                             const Environment& inherited, const Environment& extras) {
  Environment environment = baseChildEnvironment(inherited);
  if (engine == AgentEngine::structured) {
    environment.erase("FORCE_COLOR");
    environment.erase("COLORTERM");
  }
  for (const auto& [name, value] : extras) environment[name] = value;
  environment[std::string(AgentEnvironment::sessionKind)] = toString(kind);
  environment[std::string(AgentEnvironment::sessionApp)] = appID;
  return environment;
}

std::string sessionSearchPath(const std::optional<std::string>& loginShellPATH, const std::string& executable,
                              const std::optional<std::string>& inheritedPATH, const std::string& home) {
  std::vector<std::string> candidates;
  addSplitEntries(candidates, loginShellPATH);
  candidates.push_back(std::filesystem::path(executable).parent_path().string());
  candidates.push_back(home + "/.local/bin");
  candidates.push_back("/opt/homebrew/bin");
  candidates.push_back("/usr/local/bin");
  addSplitEntries(candidates, inheritedPATH);
  std::set<std::string> seen;
  std::string joined;
  for (const auto& entry : candidates) {
    if (entry.empty() || !seen.insert(entry).second) continue;
    if (!joined.empty()) joined += ':';
    joined += entry;
  }
  return joined;
}

Environment processEnvironment() {
  Environment environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

}  // namespace tw::AgentLaunch
