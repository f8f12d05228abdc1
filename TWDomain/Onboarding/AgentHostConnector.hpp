#pragma once
// Connecting an outside agent host (Claude Code, Claude Desktop, Codex) to the `tw` MCP server:
// the helper link, the shipped skills, and the host's registration.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWExecution/ToolLocator.hpp"

namespace tw {

enum class AgentHost { claudeCode, claudeDesktop, codex };

std::string toString(AgentHost host);
std::optional<AgentHost> agentHostFromString(std::string_view text);
std::string displayName(AgentHost host);
std::string dotFolder(AgentHost host);
std::optional<Tool> hostTool(AgentHost host);
// Claude Desktop's configuration on Linux: ~/.config/Claude/claude_desktop_config.json.
std::filesystem::path desktopConfigPath(const std::filesystem::path& home);
std::filesystem::path codexConfigPath(const std::filesystem::path& home);

namespace AgentHostConnector {

struct Step {
  std::string id;
  bool ok = false;
  std::string detail;
  bool operator==(const Step&) const = default;
};

struct Outcome {
  std::vector<Step> steps;
  bool operator==(const Outcome&) const = default;
  bool allOK() const;
  std::optional<std::string> firstFailure() const;
};

// A host configuration the connector will not rewrite; what() names the file.
class ConfigError : public std::runtime_error {
 public:
  enum class Case { unreadable, conflicting };
  ConfigError(Case which, const std::filesystem::path& file);
  Case which() const { return which_; }

 private:
  Case which_;
};

// Why the helper link was not made: something that is not a link stands at the link's place, or
// the target is not an executable file (a link to it would dangle or run nothing).
class HelperError : public std::runtime_error {
 public:
  enum class Case { occupied, missingTarget };
  explicit HelperError(const std::filesystem::path& link);
  HelperError(Case which, const std::filesystem::path& path);
  Case which() const { return which_; }

 private:
  Case which_ = Case::occupied;
};

// What the registration probe of the agent surface doctor says about one host.
struct Probe {
  std::string status;  // "ok" when registered
  std::string detail;
};

struct RunResult {
  std::int32_t status = 0;
  std::string output;
};

struct ConnectInputs {
  AgentHost host = AgentHost::claudeCode;
  std::optional<std::filesystem::path> tool;
  std::filesystem::path helperLink;
  std::filesystem::path helperExecutable;
  std::optional<std::filesystem::path> skillsFolder;
  std::filesystem::path home;
  std::function<Probe()> probe;  // asked afresh before each decision
  std::function<RunResult(const std::vector<std::string>& argv)> run;
};

// Never throws: every failure is a step that is not ok, and the later steps still run.
Outcome connect(const ConnectInputs& inputs);

void installHelper(const std::filesystem::path& link, const std::filesystem::path& target);
std::vector<std::string> linkSkills(const std::filesystem::path& skillsFolder, const std::filesystem::path& home,
                                    const std::vector<std::string>& dotFolders);
bool writeDesktopConfig(const std::filesystem::path& file, const std::string& helperPath);
bool writeCodexConfig(const std::filesystem::path& file, const std::string& helperPath);

std::vector<std::string> addArguments(bool isCodex, const std::string& toolPath, const std::string& helperPath);
std::vector<std::string> removeArguments(bool isCodex, const std::string& toolPath);
// A command as the user can paste it into a shell: every argument that needs it single-quoted.
std::string shellCommandText(const std::vector<std::string>& argv);
std::string desktopSnippet(const std::string& helperPath);
std::string codexSnippet(const std::string& helperPath);

// The skills the application ships, in their order.
const std::vector<std::string>& skillList();

}  // namespace AgentHostConnector
}  // namespace tw
