#include "Tidewell/Window/Screens/Agents/AskAgentModel.hpp"

#include <cstdlib>
#include <sstream>
#include <system_error>

namespace tw::AskAgentModel {

namespace fs = std::filesystem;

std::vector<AgentHost> connectedHosts(const AgentSurfaceDoctor::Inputs& inputs) {
  std::vector<AgentHost> hosts;
  for (AgentHost host : {AgentHost::claudeCode, AgentHost::claudeDesktop, AgentHost::codex}) {
    if (AgentSurfaceDoctor::probe(host, inputs).status == "ok") hosts.push_back(host);
  }
  return hosts;
}

std::optional<AgentHost> preferredHost(const std::vector<AgentHost>& connected, const std::optional<TWConfig>& config) {
  const bool codexFirst = config && config->codingAgent && *config->codingAgent == "codex";
  const std::vector<AgentHost> order = codexFirst
                                           ? std::vector{AgentHost::codex, AgentHost::claudeCode, AgentHost::claudeDesktop}
                                           : std::vector{AgentHost::claudeCode, AgentHost::claudeDesktop, AgentHost::codex};
  for (AgentHost host : order) {
    for (AgentHost found : connected) {
      if (found == host) return host;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> desktopEntry(AgentHost host, const std::vector<fs::path>& dataDirs) {
  // The Linux builds' desktop files, in order of preference.
  const std::vector<std::string> stems = host == AgentHost::codex ? std::vector<std::string>{"codex", "chatgpt"}
                                                                   : std::vector<std::string>{"claude-desktop", "claude"};
  for (const auto& stem : stems) {
    for (const auto& folder : dataDirs) {
      std::error_code error;
      const fs::path file = folder / "applications" / (stem + ".desktop");
      if (fs::is_regular_file(file, error)) return file;
    }
  }
  return std::nullopt;
}

std::vector<fs::path> xdgDataDirs() {
  std::vector<fs::path> folders;
  if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) {
    folders.emplace_back(dataHome);
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folders.push_back(fs::path(home) / ".local" / "share");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  for (std::string folder; std::getline(list, folder, ':');) {
    if (!folder.empty()) folders.emplace_back(folder);
  }
  return folders;
}

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char character : text) {
    if (character == '\'') {
      quoted += "'\\''";
    } else {
      quoted += character;
    }
  }
  return quoted + "'";
}

fs::path workingFolder(const std::optional<fs::path>& directory, const std::optional<TWConfig>& config,
                       const fs::path& home) {
  if (directory) return *directory;
  if (config && !config->portfolioRoots.empty()) {
    return TWConfig::canonicalPath(config->portfolioRoots.front().path);
  }
  return home;
}

std::string terminalCommand(const fs::path& folder, const fs::path& cli, const std::string& message) {
  return "cd " + shellQuoted(folder.string()) + " && " + shellQuoted(cli.string()) + " " + shellQuoted(message);
}

}  // namespace tw::AskAgentModel
