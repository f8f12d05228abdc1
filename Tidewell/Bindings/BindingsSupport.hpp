#pragma once
// Shared pieces of the tool handlers: the handler makers of each file and small argument readers.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TWCore/JSONValue.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"

namespace tw {

class AppServices;
struct IosSetupReadiness;

namespace AgentBindings::detail {

// The container, held weakly: the registry lives inside the gateway the container owns.
using ContainerRef = std::weak_ptr<AppServices>;
// The container, or not_ready when it is gone (the application is quitting).
std::shared_ptr<AppServices> lock(const ContainerRef& container);

// A fresh random UUID for correlation ids.
std::string correlationId();
// Only the JSON value true.
bool flag(const ToolArguments& args, std::string_view key);

// Core tools (one maker per tool; each holds only what its tool needs).
Handler agentActivityHandler(const Surface& surface);
Handler systemErrorsHandler();
Handler systemGetHandler(AppServices& services, const Surface& surface);
Handler configGetHandler(AppServices& services);
Handler jobListHandler(AppServices& services);
Handler jobWaitHandler(AppServices& services);
Handler jobLogsHandler(AppServices& services);
Handler jobCancelHandler(AppServices& services);
Handler eventsWaitHandler(const Surface& surface);
Handler doctorHandler(AppServices& services);
Handler describeHandler();
Handler callHandler();
Handler portfolioListHandler(AppServices& services);
Handler portfolioRescanHandler(AppServices& services);

// The app resolver shared by the system tools.
struct AppResolver {
  std::shared_ptr<PortfolioScanner> scanner;
  std::shared_ptr<ConfigStore> configStore;
  ResolvedApp resolve(const std::string& appId) const;
};

// The Play Console's app list filtered by an application id, percent-encoded.
std::string playConsoleURL(std::string_view base, const std::string& applicationId);

// System tools.
Handler systemUpdateHandler(AppServices& services);
Handler systemLoginsHandler(AppServices& services);
Handler configPatchHandler(AppServices& services);
Handler configReloadHandler(AppServices& services);
Handler configImportLegacyHandler(AppServices& services, AppResolver resolver);
Handler prefsSetHandler(AppServices& services);
Handler portfolioRootsHandler(AppServices& services);
Handler portfolioSweepHandler(AppServices& services);
Handler portfolioSnapshotRefreshHandler(AppServices& services);
Handler appCreateHandler(AppServices& services);
Handler appDeleteHandler(AppServices& services, AppResolver resolver);
Handler appOpenHandler(AppServices& services, AppResolver resolver);
Handler appTargetsSetHandler(AppServices& services, AppResolver resolver);
Handler uiNavigateHandler(AppServices& services, AppResolver resolver);
Handler appcheckScanHandler(AppServices& services, AppResolver resolver);

// The parts with the separator between them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// What the iOS set-up readiness check found, component by component.
JSONValue iosReadinessJSON(const IosSetupReadiness& readiness);

}  // namespace AgentBindings::detail
}  // namespace tw
