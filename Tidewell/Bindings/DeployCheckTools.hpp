#pragma once
// The agent tools over the deploy checks: deploy_preflight, assets_order_verify,
// assets_order_repair, release_status, app_audit, portfolio_get, credentials_play_key_use,
// terminal_run and app_get.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "TWCore/SingleFlight.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWDomain/DeployChecks/PreflightResult.hpp"
#include "TWDomain/Release/IosShipAudit.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

class ASCClient;
struct PortfolioAggregates;
class LockManager;
class PlayClient;
class PreflightRunner;
class ScreenshotOrderService;
class ToolRegistry;

namespace AgentBindings {

using PreflightFlight = SingleFlight<std::string, PreflightResult>;

Handler deployPreflightHandler(detail::AppResolver resolver, std::shared_ptr<PreflightRunner> runner,
                               std::shared_ptr<PreflightFlight> flight);
Handler assetsOrderVerifyHandler(detail::AppResolver resolver, std::shared_ptr<ASCClient> client,
                                 std::shared_ptr<ScreenshotOrderService> service);
Handler assetsOrderRepairHandler(detail::AppResolver resolver, std::shared_ptr<ASCClient> client,
                                 std::shared_ptr<LockManager> locks, std::shared_ptr<ScreenshotOrderService> service);
// What release_status and release_submit are asked about: the app, the platform and the version
// and build (the pubspec's unless given). Throws bad_input on field "version".
struct ReleaseTarget {
  ResolvedApp app;
  Platform platform = Platform::android;
  std::string version;
  std::string buildNumber;
};
ReleaseTarget releaseTarget(const ToolArguments& args, const detail::AppResolver& resolver);

Handler releaseStatusHandler(detail::AppResolver resolver, std::shared_ptr<ASCClient> ascClient,
                             std::shared_ptr<PlayClient> playClient);
// The facts of the iOS ship audit that live outside the project (settings, App Store Connect cache).
using ShipAuditInputs = std::function<IosShipAudit::Inputs(const ResolvedApp&)>;
Handler appAuditHandler(detail::AppResolver resolver, ShipAuditInputs shipInputs = {});
// The readers of portfolio_get's sections, by section name ("crashes_snapshot", ...); each runs
// only when its section is included. A section without a reader answers "not_implemented".
using PortfolioSectionReaders = std::map<std::string, std::function<JSONValue()>>;
// `aggregates` gathers the portfolio's numbers for the ranked and digest sections, with revenue
// and daily users over the given number of days.
Handler portfolioGetHandler(std::shared_ptr<PortfolioScanner> scanner, TWPaths paths, PortfolioSectionReaders readers,
                            std::function<PortfolioAggregates(std::int64_t days)> aggregates);
// `save` stores the key path (home written as "~") as the Play key; false when it could not.
Handler credentialsPlayKeyUseHandler(TWPaths paths, std::shared_ptr<ConfigStore> configStore,
                                     std::function<bool(const std::string& storedPath)> save);
// `open` shows the script in the user's terminal; false when no terminal could be opened.
Handler terminalRunHandler(TWPaths paths, std::function<bool(const std::filesystem::path& script)> open);
Handler appGetHandler(detail::AppResolver resolver, std::weak_ptr<AppServices> container);

// assets_order_repair, release_status, credentials_play_key_use and terminal_run, registered over
// the container's services; the others above are read tools.
void registerDeployCheckTools(ToolRegistry& registry, AppServices& services);
const std::set<std::string>& deployCheckToolNames();

}  // namespace AgentBindings
}  // namespace tw
