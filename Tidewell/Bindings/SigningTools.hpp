#pragma once
// The signing family of agent tools: keystores, key.properties, fastlane scaffolds, the iOS
// Appfile, App Store Connect keys and bundle ids, the shared upload key and the two wire tools.
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Gateway/ToolCall.hpp"
#include "TWDomain/Signing/SigningSetup.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"

namespace tw {

class AppServices;
class LockManager;
class ProjectLanes;

namespace AgentBindings {

// The tools this family binds.
const std::set<std::string>& signingToolNames();
void registerSigning(ToolRegistry& registry, AppServices& services);

// Refuses while a deploy of the app holds its android or ios lock (conflict "lock_held"); otherwise
// runs the body holding the app's tree lane, waiting at most `timeout` for it.
void withProjectWriteGuard(const std::string& appId, ProjectLanes& lanes, const LockManager& locks,
                           std::chrono::milliseconds timeout, const std::function<void()>& body,
                           std::stop_token stop = {});

struct KeyPasswords {
  std::string storePassword;
  std::string keyPassword;
};
KeyPasswords keyPasswordsArgument(const ToolArguments& args);
SigningSetup::Dname dnameArgument(const JSONValue::Object& dname);

struct AppleIdentity {
  std::string bundleId;
  std::string appleId;
  std::string teamId;
  std::optional<std::string> itcTeamId;
};
AppleIdentity appleIdentityArgument(const ToolArguments& args);

}  // namespace AgentBindings
}  // namespace tw
