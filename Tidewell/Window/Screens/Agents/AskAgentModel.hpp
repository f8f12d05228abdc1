#pragma once
// What an ask-agent panel offers: the agent host connected to Tidewell's tools (by preference),
// its command-line tool and its desktop application, and the one shell line that starts the
// agent with the panel's message. Plain C++; the detection reads files and runs off the GUI thread.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/TWConfig.hpp"
#include "TWDomain/Onboarding/AgentHostConnector.hpp"
#include "TWDomain/Onboarding/AgentSurfaceDoctor.hpp"

namespace tw::AskAgentModel {

// What one detection found.
struct Detection {
  std::optional<AgentHost> host;
  std::optional<std::filesystem::path> cli;
  std::optional<std::filesystem::path> desktopApp;  // the application's .desktop file
  bool operator==(const Detection&) const = default;
};

// The hosts whose registration probe reports "ok", in declaration order. Reads files.
std::vector<AgentHost> connectedHosts(const AgentSurfaceDoctor::Inputs& inputs);
// Codex first only for the coding agent "codex" exactly; else Claude Code, Claude Desktop, Codex.
std::optional<AgentHost> preferredHost(const std::vector<AgentHost>& connected, const std::optional<TWConfig>& config);
// The desktop application's .desktop file under the XDG application folders, or none.
std::optional<std::filesystem::path> desktopEntry(AgentHost host, const std::vector<std::filesystem::path>& dataDirs);
// $XDG_DATA_HOME (or ~/.local/share) then $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
std::vector<std::filesystem::path> xdgDataDirs();

// The text in single quotes, each ' written as '\''.
std::string shellQuoted(const std::string& text);
// The explicit folder, else the first portfolio root (canonical), else the home folder.
std::filesystem::path workingFolder(const std::optional<std::filesystem::path>& directory,
                                    const std::optional<TWConfig>& config, const std::filesystem::path& home);
// "cd '<folder>' && '<cli>' '<message>'".
std::string terminalCommand(const std::filesystem::path& folder, const std::filesystem::path& cli,
                            const std::string& message);

}  // namespace tw::AskAgentModel
