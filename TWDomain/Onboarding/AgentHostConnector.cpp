#include "TWDomain/Onboarding/AgentHostConnector.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t configReadCap = 16 * 1024 * 1024;
constexpr std::string_view codexTableHeader = "[mcp_servers.tw]";

std::string quotedForConfig(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '"') escaped += "\\\"";
    else escaped += c;
  }
  return "\"" + escaped + "\"";
}

std::string codexTable(const std::string& helperPath) {
  return std::string(codexTableHeader) + "\ncommand = " + quotedForConfig(helperPath) +
         "\nargs = [\"mcp\", \"--profile\", \"core\"]";
}

// A configuration reached through a symbolic link is read and written at the link's target, so
// the link the user made stays in place.
fs::path writtenPath(const fs::path& file) {
  std::error_code error;
  if (!fs::is_symlink(file, error)) return file;
  fs::path target = fs::read_symlink(file, error);
  if (error) return file;
  return target.is_absolute() ? target : file.parent_path() / target;
}

// The value of a TOML `command = "..."` line, unescaped; none when the line holds no quoted text.
std::optional<std::string> commandValue(const std::string& line) {
  auto equals = line.find('=');
  if (equals == std::string::npos) return std::nullopt;
  std::string value = trimmingWhitespace(line.substr(equals + 1));
  if (value.size() < 2 || value.front() != '"') return std::nullopt;
  std::string text;
  for (std::size_t index = 1; index < value.size(); ++index) {
    char c = value[index];
    if (c == '\\' && index + 1 < value.size()) {
      text += value[++index];
      continue;
    }
    if (c == '"') return text;
    text += c;
  }
  return std::nullopt;
}

std::string lastCharacters(const std::string& text, std::size_t count) {
  if (text.size() <= count) return text;
  std::size_t start = text.size() - count;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) ++start;
  return text.substr(start);
}

std::string describe(const std::exception& error) { return error.what(); }

}  // namespace

std::string toString(AgentHost host) {
  switch (host) {
    case AgentHost::claudeCode: return "claude";
    case AgentHost::claudeDesktop: return "claude_desktop";
    case AgentHost::codex: return "codex";
  }
  return "claude";
}

std::optional<AgentHost> agentHostFromString(std::string_view text) {
  for (AgentHost host : {AgentHost::claudeCode, AgentHost::claudeDesktop, AgentHost::codex})
    if (toString(host) == text) return host;
  return std::nullopt;
}

std::string displayName(AgentHost host) {
  switch (host) {
    case AgentHost::claudeCode: return "Claude Code";
    case AgentHost::claudeDesktop: return "Claude Desktop";
    case AgentHost::codex: return "Codex";
  }
  return "Claude Code";
}

std::string dotFolder(AgentHost host) { return host == AgentHost::codex ? ".codex" : ".claude"; }

std::optional<Tool> hostTool(AgentHost host) {
  if (host == AgentHost::claudeCode) return Tool::claude;
  if (host == AgentHost::codex) return Tool::codex;
  return std::nullopt;
}

fs::path desktopConfigPath(const fs::path& home) { return home / ".config" / "Claude" / "claude_desktop_config.json"; }
fs::path codexConfigPath(const fs::path& home) { return home / ".codex" / "config.toml"; }

namespace AgentHostConnector {

bool Outcome::allOK() const {
  for (const auto& step : steps)
    if (!step.ok) return false;
  return true;
}

std::optional<std::string> Outcome::firstFailure() const {
  for (const auto& step : steps)
    if (!step.ok) return step.detail;
  return std::nullopt;
}

ConfigError::ConfigError(Case which, const fs::path& file)
    : std::runtime_error(file.string() +
                         (which == Case::unreadable
                              ? localized(" isn't valid JSON — fix or remove it, then retry. Tidewell left it unchanged.")
                              : localized(" already has an [mcp_servers.tw] entry pointing elsewhere — edit it to the "
                                          "lines below."))),
      which_(which) {}

HelperError::HelperError(const fs::path& link) : HelperError(Case::occupied, link) {}

HelperError::HelperError(Case which, const fs::path& path)
    : std::runtime_error(path.string() +
                         (which == Case::occupied
                              ? localized(" is an existing file, not a link — move it aside, then retry.")
                              : localized(" is not an executable file — build or reinstall Tidewell, then retry."))),
      which_(which) {}

const std::vector<std::string>& skillList() {
  static const std::vector<std::string> names{"kel-tidewell", "kel-app-to-stores", "kel-tidewell-extras"};
  return names;
}

void installHelper(const fs::path& link, const fs::path& target) {
  // A link to nothing would report success and leave every agent host with a dead command.
  std::error_code missing;
  if (!fs::is_regular_file(target, missing) || ::access(target.c_str(), X_OK) != 0)
    throw HelperError(HelperError::Case::missingTarget, fs::absolute(target));
  fs::create_directories(link.parent_path());
  std::error_code error;
  if (fs::is_symlink(link, error)) {
    if (fs::read_symlink(link) == fs::absolute(target)) return;
    fs::remove(link);
  } else if (fs::exists(fs::symlink_status(link))) {
    throw HelperError(link);
  }
  fs::create_symlink(fs::absolute(target), link);
}

std::vector<std::string> linkSkills(const fs::path& skillsFolder, const fs::path& home,
                                    const std::vector<std::string>& dotFolders) {
  std::vector<std::string> kept;
  for (const auto& name : skillList())
    if (fs::exists(skillsFolder / name / "SKILL.md")) kept.push_back(name);
  for (const auto& dot : dotFolders)
    for (const auto& name : kept) {
      fs::path folder = home / dot / "skills" / name;
      fs::create_directories(folder);
      fs::path file = folder / "SKILL.md";
      if (fs::exists(file) || fs::is_symlink(fs::symlink_status(file))) fs::remove(file);
      fs::copy_file(skillsFolder / name / "SKILL.md", file);
    }
  return kept;
}

bool writeDesktopConfig(const fs::path& file, const std::string& helperPath) {
  fs::path target = writtenPath(file);
  JSONValue config = JSONValue::object();
  bool exists = fs::exists(target);
  if (exists) {
    std::string bytes;
    try {
      bytes = BoundedFileRead::read(target, configReadCap);
    } catch (const std::exception&) {
      throw ConfigError(ConfigError::Case::unreadable, file);
    }
    if (!trimmingWhitespaceAndNewlines(bytes).empty()) {
      try {
        config = JSONValue::parse(bytes);
      } catch (const std::exception&) {
        throw ConfigError(ConfigError::Case::unreadable, file);
      }
      if (!config.objectValue()) throw ConfigError(ConfigError::Case::unreadable, file);
    }
  }
  const JSONValue* servers = config["mcpServers"];
  const JSONValue* entry = servers ? (*servers)["tw"] : nullptr;
  if (entry && entry->objectValue()) {
    const JSONValue* command = (*entry)["command"];
    const JSONValue* args = (*entry)["args"];
    if (command && command->stringValue() == helperPath && args && *args == JSONValue::array({"mcp"})) return false;
  }
  JSONValue updatedServers = servers && servers->objectValue() ? *servers : JSONValue::object();
  updatedServers.set("tw", JSONValue::object({{"command", helperPath}, {"args", JSONValue::array({"mcp"})}}));
  config.set("mcpServers", std::move(updatedServers));
  fs::create_directories(target.parent_path());
  if (exists) {
    fs::path backup = file;
    backup += ".before-tidewell";
    std::error_code ignored;
    fs::remove(backup, ignored);
    fs::copy_file(target, backup);
  }
  AtomicFile::writeData(config.encoded(true), target);
  return true;
}

bool writeCodexConfig(const fs::path& file, const std::string& helperPath) {
  fs::path target = writtenPath(file);
  std::string text;
  try {
    text = BoundedFileRead::read(target, configReadCap);
  } catch (const std::exception&) {
    text.clear();
  }
  if (auto header = text.find(codexTableHeader); header != std::string::npos) {
    std::string piece = text.substr(header + codexTableHeader.size());
    std::size_t start = 0;
    while (start <= piece.size()) {
      auto end = piece.find('\n', start);
      if (end == std::string::npos) end = piece.size();
      std::string line = trimmingWhitespace(piece.substr(start, end - start));
      if (!line.empty() && line.front() == '[') break;
      // The registration is there only when the command is exactly the helper, not merely
      // mentions it.
      if (line.rfind("command", 0) == 0 && commandValue(line) == helperPath) return false;
      start = end + 1;
    }
    throw ConfigError(ConfigError::Case::conflicting, file);
  }
  fs::create_directories(target.parent_path());
  if (!text.empty()) {
    if (text.back() != '\n') text += '\n';
    text += '\n';
  }
  text += codexTable(helperPath) + "\n";
  AtomicFile::writeString(text, target);
  return true;
}

std::vector<std::string> addArguments(bool isCodex, const std::string& toolPath, const std::string& helperPath) {
  if (isCodex) return {toolPath, "mcp", "add", "tw", "--", helperPath, "mcp", "--profile", "core"};
  return {toolPath, "mcp", "add", "-s", "user", "tw", "--", helperPath, "mcp"};
}

std::vector<std::string> removeArguments(bool isCodex, const std::string& toolPath) {
  if (isCodex) return {toolPath, "mcp", "remove", "tw"};
  return {toolPath, "mcp", "remove", "-s", "user", "tw"};
}

std::string shellCommandText(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& argument : argv) {
    bool plain = !argument.empty() && argument.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./:=+,@") ==
                                          std::string::npos;
    if (!line.empty()) line += ' ';
    if (plain) {
      line += argument;
      continue;
    }
    line += '\'';
    for (char c : argument) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

std::string desktopSnippet(const std::string& helperPath) {
  return "{\n  \"mcpServers\": {\n    \"tw\": {\n      \"command\": " + quotedForConfig(helperPath) +
         ",\n      \"args\": [\"mcp\"]\n    }\n  }\n}";
}

std::string codexSnippet(const std::string& helperPath) { return codexTable(helperPath); }

Outcome connect(const ConnectInputs& inputs) {
  Outcome outcome;
  try {
    installHelper(inputs.helperLink, inputs.helperExecutable);
    outcome.steps.push_back(
        {"helper", true, inputs.helperLink.string() + " \u2192 " + fs::absolute(inputs.helperExecutable).string()});
  } catch (const std::exception& error) {
    outcome.steps.push_back({"helper", false, describe(error)});
  }
  if (inputs.skillsFolder) {
    try {
      auto names = linkSkills(*inputs.skillsFolder, inputs.home, {dotFolder(inputs.host)});
      std::string joined;
      for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
      outcome.steps.push_back({"skills", !names.empty(), joined});
    } catch (const std::exception& error) {
      outcome.steps.push_back({"skills", false, describe(error)});
    }
  }
  const std::string name = displayName(inputs.host);
  auto probeStep = [&] {
    Probe probe = inputs.probe();
    if (probe.status == "ok") return Step{"register", true, localized("Registered with ") + name + "."};
    return Step{"register", false, probe.detail};
  };
  if (inputs.probe().status == "ok") {
    outcome.steps.push_back({"register", true, localized("Already connected.")});
    return outcome;
  }
  const std::string helperPath = inputs.helperLink.string();
  bool isCodex = inputs.host == AgentHost::codex;
  if (inputs.host == AgentHost::claudeDesktop || (isCodex && !inputs.tool)) {
    try {
      if (isCodex)
        writeCodexConfig(codexConfigPath(inputs.home), helperPath);
      else
        writeDesktopConfig(desktopConfigPath(inputs.home), helperPath);
      outcome.steps.push_back(probeStep());
    } catch (const std::exception& error) {
      outcome.steps.push_back({"register", false, describe(error)});
    }
    return outcome;
  }
  if (!inputs.tool) {
    outcome.steps.push_back({"register", false, name + localized(" isn't installed yet.")});
    return outcome;
  }
  inputs.run(removeArguments(isCodex, inputs.tool->string()));
  RunResult added = inputs.run(addArguments(isCodex, inputs.tool->string(), helperPath));
  if (added.status != 0) {
    outcome.steps.push_back({"register", false, lastCharacters(trimmingWhitespaceAndNewlines(added.output), 600)});
    return outcome;
  }
  outcome.steps.push_back(probeStep());
  return outcome;
}

}  // namespace AgentHostConnector
}  // namespace tw
