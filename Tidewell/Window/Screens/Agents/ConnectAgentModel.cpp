#include "Tidewell/Window/Screens/Agents/ConnectAgentModel.hpp"

#include "TWExecution/AgentSession.hpp"

#include "TWCore/Localization.hpp"
#include "TWDomain/Onboarding/AgentSurfaceDoctor.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

bool configSaysCodex(const std::optional<TWConfig>& config) {
  return config && config->codingAgent.value_or(std::string(TWConfig::defaultCodingAgent)) == "codex";
}

std::string tilde(const std::string& text, const fs::path& home) {
  const std::string prefix = home.string();
  std::string result = text;
  for (std::size_t at = result.find(prefix); !prefix.empty() && at != std::string::npos;
       at = result.find(prefix, at + 1)) {
    result.replace(at, prefix.size(), "~");
  }
  return result;
}

}  // namespace

AgentHost ConnectAgentModel::initialHost(const std::optional<TWConfig>& config) {
  return configSaysCodex(config) ? AgentHost::codex : AgentHost::claudeCode;
}

std::optional<std::string> ConnectAgentModel::codingAgentToSave(AgentHost target,
                                                                 const AgentHostConnector::Outcome& outcome,
                                                                 const std::optional<TWConfig>& config) {
  // Saving Codex as the coding agent when its registration failed would point the window at an
  // agent that cannot reach Tidewell.
  if (!outcome.allOK()) return std::nullopt;
  const bool toCodex = target == AgentHost::codex;
  if (configSaysCodex(config) == toCodex) return std::nullopt;
  return std::string(toCodex ? "codex" : "claude");
}

bool ConnectAgentModel::needsRestartAfter(AgentHost target, const AgentHostConnector::Outcome& outcome,
                                          const std::optional<std::string>& liveHost) {
  return target == AgentHost::claudeDesktop && outcome.allOK() && !liveHost;
}

ConnectAgentModel::ManualSetup ConnectAgentModel::manualSetup(AgentHost host, bool cliFound, const fs::path& home) {
  const fs::path helper = home / ".local" / "bin" / "tw";
  switch (host) {
    case AgentHost::claudeCode:
      // The command keeps the absolute path: a "~" inside the quotes it may get would not expand.
      return {localized("Or run this in Terminal:"), AgentSurfaceDoctor::claudeAddCommand(helper), std::nullopt};
    case AgentHost::codex:
      if (cliFound) {
        return {localized("Or run this in Terminal:"), AgentSurfaceDoctor::codexAddCommand(helper), std::nullopt};
      } else {
        const fs::path file = codexConfigPath(home);
        return {localized("Or add this to ") + tilde(file.string(), home) + ":",
                AgentHostConnector::codexSnippet(helper.string()), file};
      }
    case AgentHost::claudeDesktop: {
      const fs::path file = desktopConfigPath(home);
      return {localized("Or add this to ") + tilde(file.string(), home) + localized(", then quit and reopen Claude:"),
              AgentHostConnector::desktopSnippet(helper.string()), file};
    }
  }
  return {};
}

std::map<std::string, std::string> ConnectAgentModel::childEnvironment(std::map<std::string, std::string> environment,
                                                                       const std::optional<fs::path>& tool) {
  if (tool) {
    const auto path = environment.find("PATH");
    const std::string rest = path != environment.end() && !path->second.empty() ? path->second : "/usr/bin:/bin";
    environment["PATH"] = tool->parent_path().string() + ":" + rest;
  }
  return environment;
}

bool ConnectAgentModel::beginConnect() {
  if (working_) return false;
  working_ = true;
  failure_.reset();
  return true;
}

void ConnectAgentModel::finishConnect(const AgentHostConnector::Outcome& outcome,
                                      const std::optional<std::string>& liveHost, AgentHost target) {
  failure_ = outcome.firstFailure();
  needsRestart_ = needsRestartAfter(target, outcome, liveHost);
  working_ = false;
}

bool ConnectAgentModel::setLiveHost(std::optional<std::string> liveHost) {
  if (liveHost == liveHost_) return false;
  liveHost_ = std::move(liveHost);
  if (!liveHost_) return false;
  needsRestart_ = false;
  return true;
}

ConnectAgentModel::Installer ConnectAgentModel::installer(AgentHost host) {
  switch (host) {
    case AgentHost::claudeCode: return {std::string("curl -fsSL https://claude.ai/install.sh | bash"), std::nullopt};
    case AgentHost::claudeDesktop: return {std::nullopt, std::string("https://claude.ai/download")};
    case AgentHost::codex: return {std::nullopt, installDocsURL(AgentKind::codex)};
  }
  return {};
}

bool ConnectAgentModel::isConnected() const {
  if (!found_) return false;
  const auto entry = found_->registered.find(host_);
  return entry != found_->registered.end() && entry->second;
}

std::optional<fs::path> ConnectAgentModel::cliPath() const {
  if (!found_) return std::nullopt;
  const auto entry = found_->cliPaths.find(host_);
  if (entry == found_->cliPaths.end()) return std::nullopt;
  return entry->second;
}

std::optional<bool> ConnectAgentModel::isInstalled() const {
  if (!found_) return std::nullopt;
  const bool cli = found_->cliPaths.count(host_) > 0;
  const bool app = found_->appPaths.count(host_) > 0;
  switch (host_) {
    case AgentHost::claudeCode: return cli;
    case AgentHost::claudeDesktop: return app;
    case AgentHost::codex: return cli || app;
  }
  return false;
}

}  // namespace tw
