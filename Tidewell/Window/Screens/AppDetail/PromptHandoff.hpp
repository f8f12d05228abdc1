#pragma once
#include <memory>
#include <string>

#include "TWDomain/AppSummary.hpp"

namespace tw {

class AppServices;

// Hands a feature's ready-made prompt for one app to the configured coding agent's session and
// opens its panel. One send per app and feature at a time; a second one is ignored silently.
namespace PromptHandoff {

// The in-flight key of a send: "<app id>/<feature>".
std::string key(const std::string& appId, const std::string& feature);
// Returns at once; the build and the injection run off the GUI thread and report by toast.
void send(const std::shared_ptr<AppServices>& services, const std::string& feature, const AppSummary& app);
// The same, on the calling thread; blocking.
void sendNow(const std::shared_ptr<AppServices>& services, const std::string& feature, const AppSummary& app);

}  // namespace PromptHandoff
}  // namespace tw
