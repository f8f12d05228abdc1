#include "agent-protocol/HelperSettings.hpp"

#include <fstream>
#include <sstream>

#include "TWCore/AgentEnvironment.hpp"
#include "TWCore/TWPaths.hpp"
#include "agent-protocol/WireJSON.hpp"

namespace tw {

namespace {

std::optional<std::string> variable(const std::map<std::string, std::string>& environment, std::string_view name) {
  auto found = environment.find(std::string(name));
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

}  // namespace

HelperSettings HelperSettings::load(const std::map<std::string, std::string>& environment,
                                    const std::filesystem::path& root) {
  return resolve(environment, readAgentSection(root), root);
}

std::optional<TWConfig::Agent> HelperSettings::readAgentSection(const std::filesystem::path& root) {
  std::ifstream in(TWPaths(root).configFile(), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  auto document = WireJSON::parse(bytes.str());
  if (!document || document->kind() != JSONValue::Kind::Object) return std::nullopt;
  const JSONValue* agent = (*document)["agent"];
  if (agent == nullptr || agent->isNull()) return std::nullopt;
  try {
    return TWConfig::Agent::fromJSON(*agent);
  } catch (...) {
    return std::nullopt;
  }
}

HelperSettings HelperSettings::resolve(const std::map<std::string, std::string>& environment,
                                       const std::optional<TWConfig::Agent>& agent,
                                       const std::filesystem::path& root) {
  HelperSettings settings;
  auto profile = variable(environment, AgentEnvironment::profile);
  if (profile && (*profile == "core" || *profile == "full")) {
    settings.profile = *profile;
  } else if (agent) {
    settings.profile = agent->defaultProfile;
  } else {
    settings.profile = "full";
  }

  auto socket = variable(environment, AgentEnvironment::socket);
  if (socket && !socket->empty()) {
    settings.socketPath = *socket;
  } else if (agent && agent->socketPath && !agent->socketPath->empty()) {
    settings.socketPath = TWConfig::expandingTilde(*agent->socketPath);
  } else {
    settings.socketPath = TWPaths(root).agentSocket().string();
  }

  auto noAutolaunch = variable(environment, AgentEnvironment::noAutoLaunch);
  if (noAutolaunch && *noAutolaunch == "1") {
    settings.autoLaunch = false;
  } else if (agent) {
    settings.autoLaunch = agent->autoLaunch;
  } else {
    settings.autoLaunch = true;
  }
  return settings;
}

}  // namespace tw
