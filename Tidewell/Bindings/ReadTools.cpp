// The read-only tools' registration: one app resolver shared by their handlers, the services
// taken from the container once. Bound in the catalogue's order of the read family.
#include "TWDomain/Analytics/CrashAggregator.hpp"
#include "TWDomain/Reviews/ReviewAggregator.hpp"
#include "TWDomain/Analytics/PlayInsightsService.hpp"
#include "TWDomain/Release/ShipIosStages.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"
#include "Tidewell/Bindings/DeployCheckTools.hpp"
#include "Tidewell/Bindings/RunTools.hpp"
#include "Tidewell/Bindings/StorePullTools.hpp"
#include "Tidewell/Bindings/StoreStateTools.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/HealthWiring.hpp"

namespace tw::AgentBindings {

void registerReadTools(ToolRegistry& registry, AppServices& services) {
  const detail::AppResolver resolver{services.scanner, services.configStore};
  registry.registerHandler("app_get", appGetHandler(resolver, services.weak_from_this()));
  registry.registerHandler(
      "app_audit",
      appAuditHandler(resolver, [container = services.weak_from_this(), prefsStore = services.prefsStore,
                                 ascClient = services.ascClient](const ResolvedApp& app) {
        std::optional<TWConfig> config;
        try {
          config = detail::lock(container)->config();
        } catch (const std::exception&) {
        }
        const TWPrefs prefs = prefsStore ? prefsStore->load() : TWPrefs{};
        return ShipIosStages::auditInputs(app.summary, app.root, config, prefs, [ascClient](const std::string& bundleId) {
          return ascClient ? ascClient->cachedState(bundleId) : std::nullopt;
        });
      }));
  registry.registerHandler("store_state_get", storeStateGetHandler(resolver, services.playClient, services.ascClient));
  registry.registerHandler("deploy_preflight", deployPreflightHandler(resolver, services.preflightRunner,
                                                                      std::make_shared<PreflightFlight>()));
  PortfolioSectionReaders sections;
  sections["reviews_snapshot"] = [root = services.paths.root()] {
    return ReviewAggregator::currentSnapshot(root, std::chrono::system_clock::now()).toJSON();
  };
  sections["crashes_snapshot"] = [root = services.paths.root()] {
    return CrashAggregator::loadSnapshot(root, std::chrono::system_clock::now()).toJSON();
  };
  sections["top_movers"] = [insights = services.playInsightsService] { return insights->portfolio().toJSON(); };
  sections["attention"] = [attention = services.attentionService] { return attention->snapshot().toJSON(); };
  const HealthWiring::AnalyticsSources analytics{services.admobService, services.playInsightsService,
                                                 services.dauPortfolio};
  auto aggregates = [scanner = services.scanner, root = services.paths.root(), analytics](std::int64_t days) {
    return PortfolioAggregates::collect(HealthWiring::aggregatesDeps(scanner, root, analytics, days));
  };
  registry.registerHandler("portfolio_get",
                           portfolioGetHandler(services.scanner, services.paths, std::move(sections), aggregates));
  registry.registerHandler("run_devices", RunTools::runDevicesHandler(resolver, services.deviceListCache));

  StorePullContext pulls;
  pulls.resolver = resolver;
  pulls.playPulls = services.playPullService;
  pulls.ascPulls = services.ascPullService;
  pulls.jobs = services.jobs;
  registry.registerHandler("store_pull_info", storePullInfoHandler(std::move(pulls)));
  registry.registerHandler("assets_order_verify",
                           assetsOrderVerifyHandler(resolver, services.ascClient, services.screenshotOrder));
}

const std::set<std::string>& readToolNames() {
  // The other read tools join as their services are built.
  static const std::set<std::string> names{"app_get",       "app_audit",       "store_state_get",    "deploy_preflight",
                                           "portfolio_get", "store_pull_info", "assets_order_verify", "run_devices"};
  return names;
}

}  // namespace tw::AgentBindings
