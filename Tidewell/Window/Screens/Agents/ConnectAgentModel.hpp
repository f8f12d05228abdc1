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
#include <vector>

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
  // A message to send the agent on a later visit.
  struct FollowUp {
    std::string id;
    std::string title;
    std::string message;
  };
  struct ManualSetup {
    std::string caption;
    std::string snippet;
    std::optional<std::filesystem::path> file;
    bool operator==(const ManualSetup&) const = default;
  };

  // What a new agent is asked first: the panel offers it, "Start in Terminal" sends it.
  static std::string firstMessage();
  // The follow-up messages, in their fixed order, built afresh at each call.
  static std::vector<FollowUp> followUps();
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

  bool isConnected() const;
  std::optional<std::filesystem::path> cliPath() const;
  // The desktop application's entry (Claude Desktop and Codex only).
  std::optional<std::filesystem::path> appPath() const;
  // The outside agent connected to the gateway now, by its display name.
  const std::optional<std::string>& liveHost() const { return liveHost_; }
  // True when an agent arrived or took another's place: the restart note goes and the hosts are
  // looked at again. A departure only clears the name.
  bool applyLiveHost(std::optional<std::string> live);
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
