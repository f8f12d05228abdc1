// "system_get": the build, the boot phase, the quotas, the certificate watch, the agent socket and
// the command-line helper, each a section the caller may choose.
#include "TWCore/APICounter.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/TWConfig.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/HelperProbe.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"

namespace tw::AgentBindings::detail {

namespace {

JSONValue socketSection(const GatewayState& state, const std::optional<GatewayStatsView>& stats,
                        const std::function<std::string()>& fallbackPath) {
  if (!state.gateway) {
    return JSONValue::object({{"listening", false}, {"error", state.error.value_or("not started")}});
  }
  if (stats) {
    return JSONValue::object({
        {"path", stats->socketPath},
        {"listening", stats->listening},
        {"connections", stats->connections},
        {"inflight", stats->inflight},
        {"toolCalls", stats->toolCalls},
        {"startedAt", stats->startedAt ? JSONValue(ISODate::plain(*stats->startedAt)) : JSONValue()},
    });
  }
  // A gateway without statistics still says where it listens and whether it does.
  bool listening = false;
  try {
    listening = state.gateway->listening();
  } catch (const std::exception&) {
  }
  return JSONValue::object({{"path", fallbackPath()}, {"listening", listening}});
}

}  // namespace

Handler systemGetHandler(AppServices& services, const Surface& surface) {
  return [phaseBox = services.gatewayPhase, counter = services.apiCounter, gatewayBox = services.gatewayBox,
          stats = surface.gatewayStats,
          container = ContainerRef(services.weak_from_this())](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    auto services = lock(container);
    const std::string bundleVersion = services->bundleVersion();
    JSONValue result = JSONValue::object();

    if (args.includes("version")) {
      result.set("version", JSONValue::object({
                                {"bundleVersion", bundleVersion},
                                {"shortVersion", std::string(TW_VERSION)},
                                {"catalogVersion", 1},
                                {"catalogHash", CommandCatalog::catalogHash()},
                                {"bundleId", std::string(Brand::bundleIdentifier)},
                            }));
    }
    if (args.includes("phase")) {
      result.set("phase", std::string(phaseBox->get().value_or(GatewayPhase::booting()).word()));
    }
    if (args.includes("quota")) result.set("quota", quotaJSON(counter->snapshot()));
    if (args.includes("cert_watchdog")) {
      // The certificate watch keeps no state yet: no scan has ever produced one.
      result.set("certWatchdog", JSONValue());
    }
    if (args.includes("socket")) {
      const GatewayState state = gatewayBox->get();
      std::optional<GatewayStatsView> view;
      if (state.gateway && stats) view = stats();
      // Asking the container for the path waits for the main queue: only when the statistics lack it.
      auto fallbackPath = [&] { return services->agentSocketPath().value_or(services->paths.agentSocket().string()); };
      result.set("socket", socketSection(state, view, fallbackPath));
    }
    if (args.includes("helper")) {
      const HelperProbe::Result probe =
          HelperProbe::probe(TWConfig::homeDirectory(), HelperProbe::stableAppPath(), bundleVersion);
      result.set("helper", JSONValue::object({
                               {"symlink", probe.symlink},
                               {"exists", probe.exists},
                               {"target", probe.target ? JSONValue(*probe.target) : JSONValue()},
                               {"resolvesIntoInstalledApp", probe.resolvesIntoInstalledApp},
                               {"helperVersion", probe.helperVersion ? JSONValue(*probe.helperVersion) : JSONValue()},
                               {"appVersion", bundleVersion},
                           }));
    }
    return result;
  };
}

}  // namespace tw::AgentBindings::detail
