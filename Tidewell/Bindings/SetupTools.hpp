#pragma once
// The setup family: setup_status, extras_status, setup_guide and skill_get. Its other tools
// (credentials_*, terminal_run) are registered with the deploy-check family.
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "TWCore/JSONValue.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"

namespace tw {

class AppServices;

namespace AgentBindings {

// The setup_status payload for the portfolio or one app. Throws not_found for an app text that
// names no app or several.
JSONValue setupStatusPayload(AppServices& services, const std::optional<std::string>& appId, bool refresh);
// The extras_status payload. Throws nothing of its own.
JSONValue gatherSetupFacts(AppServices& services, bool refresh);

// The hand-over text of skill_get.
std::string skillHowToRun(const std::filesystem::path& envFile, bool browser,
                          const std::optional<std::string>& projectPath);
// ~/.local/bin/tw when it is an executable file, else the `tw` beside the application.
std::filesystem::path helperExecutableURL(const std::filesystem::path& bundledHelper);

void registerSetup(ToolRegistry& registry, AppServices& services);
const std::set<std::string>& setupToolNames();

}  // namespace AgentBindings
}  // namespace tw
