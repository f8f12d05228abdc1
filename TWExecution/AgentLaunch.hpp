#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWExecution/AgentSession.hpp"

namespace tw {

// The command lines and environment of agent sessions. The agent runs directly (no shell), so
// nothing here is quoted.
namespace AgentLaunch {

using Environment = std::map<std::string, std::string>;

std::vector<std::string> terminalArguments(AgentKind kind, const std::optional<std::string>& model,
                                           const std::optional<std::string>& pluginDir);
std::vector<std::string> structuredArguments(AgentKind kind, const std::optional<std::string>& model,
                                             const std::optional<std::string>& resumeID,
                                             const std::optional<std::string>& pluginDir);

// This process's environment made fit for an agent's terminal.
Environment baseChildEnvironment(Environment inherited);
Environment childEnvironment(AgentKind kind, const std::string& appID, AgentEngine engine,
                             const Environment& inherited, const Environment& extras);

// The login shell's folders, the executable's folder, the usual install folders and the
// inherited PATH, each once, in that order.
std::string sessionSearchPath(const std::optional<std::string>& loginShellPATH, const std::string& executable,
                              const std::optional<std::string>& inheritedPATH, const std::string& home);

// This process's environment as a map.
Environment processEnvironment();

}  // namespace AgentLaunch

}  // namespace tw
