#pragma once
// What the connect-your-agent sheet knows and does for the chosen host (Claude Code, Claude
// Desktop, Codex): whether its tool or app is installed, whether `tw` is registered with it, the
// one-step registration and the manual way. Plain C++ on the GUI thread; `Deps` does the blocking
// work and is called only off it.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "TWCore/SettingsPatch.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Onboarding/AgentHostConnector.hpp"

namespace tw {

class ConnectAgentModel {
 public:
  struct Found {
    std::map<AgentHost, std::filesystem::path> cliPaths;
    std::map<AgentHost, std::filesystem::path> appPaths;
    std::map<AgentHost, bool> registered;
    bool operator==(const Found&) const = default;
  };
  struct ManualSetup {
    std::string caption;
    std::string snippet;
    std::optional<std::filesystem::path> file;
    bool operator==(const ManualSetup&) const = default;
  };

  // Codex when the configured coding agent is "codex", else Claude Code.
  static AgentHost initialHost(const std::optional<TWConfig>& config);
  // The coding agent to save after a connect: the target's, only when the registration succeeded
  // and the configuration says otherwise.
  static std::optional<std::string> codingAgentToSave(AgentHost target, const AgentHostConnector::Outcome& outcome,
                                                      const std::optional<TWConfig>& config);
  static bool needsRestartAfter(AgentHost target, const AgentHostConnector::Outcome& outcome,
                                const std::optional<std::string>& liveHost);
  static ManualSetup manualSetup(AgentHost host, bool cliFound, const std::filesystem::path& home);
  // The tool's folder first on PATH, else "/usr/bin:/bin" after it.
  static std::map<std::string, std::string> childEnvironment(std::map<std::string, std::string> environment,
                                                             const std::optional<std::filesystem::path>& tool);

  explicit ConnectAgentModel(AgentHost host) : host_(host) {}

  AgentHost host() const { return host_; }
  void setHost(AgentHost host) { host_ = host; }
  const std::optional<Found>& found() const { return found_; }
  void setFound(Found found) { found_ = std::move(found); }
  bool working() const { return working_; }
  // False (nothing changes) while a connect runs.
  bool beginConnect();
  void finishConnect(const AgentHostConnector::Outcome& outcome, const std::optional<std::string>& liveHost,
                     AgentHost target);
  const std::optional<std::string>& failure() const { return failure_; }
  bool needsRestart() const { return needsRestart_; }
  const std::optional<std::string>& liveHost() const { return liveHost_; }
  // The outside agent connected now (none: none is). True when a new one came, which clears the
  // restart note and asks for a fresh detection.
  bool setLiveHost(std::optional<std::string> liveHost);
  // What installs the host: a shell command for Claude Code, a web page for the others.
  struct Installer {
    std::optional<std::string> command;
    std::optional<std::string> page;
    bool operator==(const Installer&) const = default;
  };
  static Installer installer(AgentHost host);

  bool isConnected() const;
  std::optional<std::filesystem::path> cliPath() const;
  // None until the first detection.
  std::optional<bool> isInstalled() const;

 private:
  AgentHost host_;
  std::optional<Found> found_;
  bool working_ = false;
  std::optional<std::string> failure_;
  bool needsRestart_ = false;
  std::optional<std::string> liveHost_;
};

}  // namespace tw
