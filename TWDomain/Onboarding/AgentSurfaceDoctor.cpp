#include "TWDomain/Onboarding/AgentSurfaceDoctor.hpp"

#include <unistd.h>

#include <system_error>

#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/BundledSkills.hpp"
#include "TWCore/HelperLocation.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw::AgentSurfaceDoctor {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t hostConfigReadCap = 16 * 1024 * 1024;

DoctorProbe makeProbe(const char* id, std::string label, const char* status, std::string detail,
                      std::optional<std::string> fix = std::nullopt) {
  return DoctorProbe{id, std::move(label), status, std::move(detail), std::move(fix), std::nullopt, std::nullopt};
}

// A path between double quotes that the shell takes literally.
std::string shellQuoted(const fs::path& path) {
  std::string quoted = "\"";
  for (char c : path.string()) {
    if (c == '\\' || c == '"' || c == '$' || c == '`') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::optional<JSONValue> readJSONObject(const fs::path& file) {
  try {
    JSONValue value = JSONValue::parse(BoundedFileRead::read(file, hostConfigReadCap));
    if (value.objectValue()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

const JSONValue* twEntry(const JSONValue& config) {
  const JSONValue* servers = config["mcpServers"];
  if (!servers || !servers->objectValue()) return nullptr;
  const JSONValue* entry = (*servers)["tw"];
  return entry && entry->objectValue() ? entry : nullptr;
}

std::string entryCommand(const JSONValue& entry) {
  const JSONValue* command = entry["command"];
  return command && command->stringValue() ? *command->stringValue() : std::string();
}

// The shipped skills folder: share/tidewell beside an installation, else the build tree's.
fs::path skillsFolder(const fs::path& installedBundle) {
  const fs::path resources = BundledSkills::defaultResourcesFolder(installedBundle);
  return BundledSkills::skillsDirectory(resources).value_or(resources / BundledSkills::pluginFolderName / "skills");
}

// The skills of the agents' list that this installation ships: only those can be installed.
std::vector<std::string> shippedSkills(const fs::path& installedBundle) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& name : AgentHostConnector::skillList())
    if (fs::is_regular_file(skillsFolder(installedBundle) / name / "SKILL.md", error)) names.push_back(name);
  return names;
}

}  // namespace

fs::path expectedHelperTarget(const fs::path& installedBundle) {
  return HelperLocation::helperExecutable(installedBundle);
}

std::string claudeAddCommand(const fs::path& helperLink) {
  return "claude mcp add -s user tw -- " + shellQuoted(helperLink) + " mcp";
}

std::string codexAddCommand(const fs::path& helperLink) {
  return "codex mcp add tw -- " + shellQuoted(helperLink) + " mcp --profile core";
}

std::string helperFixCommand(const fs::path& installedBundle, const fs::path& helperLink) {
  return "mkdir -p " + shellQuoted(helperLink.parent_path()) + " && ln -sfn " +
         shellQuoted(expectedHelperTarget(installedBundle)) + " " + shellQuoted(helperLink);
}

std::string skillsFixCommand(const fs::path& installedBundle) {
  std::string line;
  const std::vector<std::string> names = shippedSkills(installedBundle);
  for (const char* folder : {"~/.claude", "~/.codex"})
    for (const auto& name : names) {
      std::string source;
      for (char c : (skillsFolder(installedBundle) / name / "SKILL.md").string())
        source += c == '\'' ? std::string("'\\''") : std::string(1, c);
      std::string target = std::string(folder) + "/skills/" + name;
      if (!line.empty()) line += " && ";
      line += "mkdir -p " + target + " && cp '" + source + "' " + target + "/";
    }
  return line;
}

DoctorProbe socketProbe(const Inputs& inputs, const std::function<bool()>& ping) {
  const std::string label = localized("Agent socket");
  if (!inputs.enabled)
    return makeProbe("agent.socket", label, "skipped",
                     localized("Agent access is off (Settings → Agent access) — only needed to drive Tidewell from your "
                               "own Claude Code / Codex sessions."));
  if (inputs.socketPath.size() > socketPathLimit)
    return makeProbe("agent.socket", label, "fail",
                     localized("socket path is ") + std::to_string(inputs.socketPath.size()) +
                         localized(" bytes; sun_path allows ") + std::to_string(socketPathLimit) +
                         localized(". Set agent.socketPath in config.json to a shorter path."));
  if (inputs.gatewayError)
    return makeProbe("agent.socket", label, "fail", localized("gateway failed to start: ") + *inputs.gatewayError);
  if (inputs.listening) {
    if (ping && ping())
      return makeProbe("agent.socket", label, "ok",
                       localized("listening at ") + inputs.socketPath + localized("; ping round-trip ok"));
    return makeProbe("agent.socket", label, "fail",
                     localized("listening at ") + inputs.socketPath + localized(" but the ping round-trip failed"));
  }
  return makeProbe("agent.socket", label, "fail",
                   localized("gateway is not listening at ") + inputs.socketPath +
                       localized(" — Settings → Agent access → Enabled"));
}

DoctorProbe helperProbe(const Inputs& inputs) {
  const std::string label = localized("tw helper");
  const fs::path expected = expectedHelperTarget(inputs.installedBundle);
  const std::string fix = helperFixCommand(inputs.installedBundle, inputs.helperLink);
  std::error_code error;
  fs::path stored = fs::read_symlink(inputs.helperLink, error);
  if (error) {
    if (fs::exists(fs::symlink_status(inputs.helperLink, error)))
      return makeProbe("agent.helper", label, "fail", inputs.helperLink.string() + localized(" exists but is not a symlink"),
                       fix);
    return makeProbe("agent.helper", label, "warn",
                     localized("Not installed (optional) — only needed to drive Tidewell from your own Claude Code / "
                               "Codex sessions. Settings → Agent access → Install helper."),
                     fix);
  }
  if (stored != expected)
    return makeProbe("agent.helper", label, "warn",
                     inputs.helperLink.string() + " \u2192 " + stored.string() + localized("; expected ") + expected.string(),
                     fix);
  if (!fs::is_regular_file(expected, error) || ::access(expected.c_str(), X_OK) != 0)
    return makeProbe("agent.helper", label, "fail", expected.string() + localized(" is missing — reinstall Tidewell"));
  // The macOS bundle's version check has no counterpart: a Linux installation carries no Info.plist.
  return makeProbe("agent.helper", label, "ok", inputs.helperLink.string() + " \u2192 " + expected.string());
}

DoctorProbe claudeCodeProbe(const Inputs& inputs) {
  const std::string label = localized("Claude Code registration");
  const fs::path file = inputs.home / ".claude.json";
  const std::string add = claudeAddCommand(inputs.helperLink);
  auto config = readJSONObject(file);
  if (!config) return makeProbe("agent.claude", label, "warn", localized("No ") + file.string(), add);
  const JSONValue* entry = twEntry(*config);
  if (!entry) return makeProbe("agent.claude", label, "warn", localized("mcpServers.tw is not registered"), add);
  std::string command = entryCommand(*entry);
  if (command == inputs.helperLink.string() || command == "tw") {
    std::string arguments;
    if (const auto* args = (*entry)["args"] ? (*entry)["args"]->arrayValue() : nullptr) {
      bool allText = true;
      for (const auto& arg : *args) allText = allText && arg.stringValue();
      if (allText)
        for (const auto& arg : *args) arguments += (arguments.empty() ? "" : " ") + *arg.stringValue();
    }
    return makeProbe("agent.claude", label, "ok", "mcpServers.tw \u2192 " + command + " " + arguments);
  }
  return makeProbe("agent.claude", label, "warn",
                   localized("mcpServers.tw.command is ") + command + localized("; expected ") + inputs.helperLink.string(),
                   "claude mcp remove -s user tw; " + add);
}

DoctorProbe claudeDesktopProbe(const Inputs& inputs) {
  const std::string label = "Claude Desktop";
  const fs::path file = desktopConfigPath(inputs.home);
  auto config = readJSONObject(file);
  if (!config) return makeProbe("agent.claude_desktop", label, "warn", localized("No ") + file.string());
  const JSONValue* entry = twEntry(*config);
  if (!entry) return makeProbe("agent.claude_desktop", label, "warn", localized("mcpServers.tw is not registered"));
  std::string command = entryCommand(*entry);
  if (command == inputs.helperLink.string())
    return makeProbe("agent.claude_desktop", label, "ok", "mcpServers.tw \u2192 " + command);
  return makeProbe("agent.claude_desktop", label, "warn",
                   localized("mcpServers.tw.command is ") + command + localized("; expected ") + inputs.helperLink.string());
}

DoctorProbe codexProbe(const Inputs& inputs) {
  const std::string label = localized("Codex registration");
  const fs::path file = codexConfigPath(inputs.home);
  const std::string add = codexAddCommand(inputs.helperLink);
  std::string text;
  try {
    text = BoundedFileRead::read(file, hostConfigReadCap);
  } catch (const std::exception&) {
    return makeProbe("agent.codex", label, "warn", localized("No ") + file.string(), add);
  }
  const std::string header = "[mcp_servers.tw]";
  auto found = text.find(header);
  if (found == std::string::npos)
    return makeProbe("agent.codex", label, "warn", localized("[mcp_servers.tw] is not registered"), add);
  std::string piece = text.substr(found + header.size());
  std::string commandLine;
  std::size_t start = 0;
  while (start <= piece.size()) {
    auto end = piece.find('\n', start);
    if (end == std::string::npos) end = piece.size();
    std::string line = trimmingWhitespace(piece.substr(start, end - start));
    if (!line.empty() && line.front() == '[') break;
    if (line.rfind("command", 0) == 0) {
      commandLine = line;
      break;
    }
    start = end + 1;
  }
  if (commandLine.find(inputs.helperLink.string()) != std::string::npos || commandLine.find("\"tw\"") != std::string::npos)
    return makeProbe("agent.codex", label, "ok", "[mcp_servers.tw] \u2192 " + inputs.helperLink.string());
  return makeProbe("agent.codex", label, "warn",
                   localized("[mcp_servers.tw] command does not point at ") + inputs.helperLink.string(), add);
}

DoctorProbe skillsProbe(const Inputs& inputs) {
  const std::string label = localized("Agent skills");
  std::vector<std::string> installed, missing;
  for (auto [name, folder] : {std::pair{"Claude Code", ".claude"}, std::pair{"Codex", ".codex"}}) {
    bool all = true;
    for (const auto& skill : shippedSkills(inputs.installedBundle))
      all = all && fs::exists(inputs.home / folder / "skills" / skill / "SKILL.md");
    (all ? installed : missing).push_back(name);
  }
  auto joined = [](const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
  };
  if (!missing.empty()) {
    std::string detail = localized("missing for ") + joined(missing);
    if (!installed.empty()) detail += localized(" (installed for ") + joined(installed) + ")";
    return makeProbe("agent.skill", label, "warn", detail, skillsFixCommand(inputs.installedBundle));
  }
  return makeProbe("agent.skill", label, "ok", localized("installed for Claude Code and Codex"));
}

DoctorProbe probe(AgentHost host, const Inputs& inputs) {
  switch (host) {
    case AgentHost::claudeCode: return claudeCodeProbe(inputs);
    case AgentHost::claudeDesktop: return claudeDesktopProbe(inputs);
    case AgentHost::codex: return codexProbe(inputs);
  }
  return claudeCodeProbe(inputs);
}

bool isRegistered(AgentHost host, const Inputs& inputs) { return probe(host, inputs).status == "ok"; }

DoctorSection run(const Inputs& inputs, const std::function<bool()>& ping) {
  std::vector<DoctorProbe> probes{socketProbe(inputs, ping), helperProbe(inputs), claudeCodeProbe(inputs),
                                  codexProbe(inputs), skillsProbe(inputs)};
  return makeDoctorSection(std::string(sectionID), localized("Agent access"), std::move(probes));
}

}  // namespace tw::AgentSurfaceDoctor
