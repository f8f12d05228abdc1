#include "Tidewell/Bindings/AgentSurfaceHost.hpp"

#include "TWDomain/Gateway/AgentGateway.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"
#include "Tidewell/Bindings/EventLog.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"

namespace tw {

namespace {

constexpr std::size_t kEventWindowLimit = 500;

class RunningGateway final : public AgentGatewayHandle {
 public:
  explicit RunningGateway(std::shared_ptr<AgentGateway> gateway) : gateway_(std::move(gateway)) {}
  void stop() override { gateway_->stop(); }
  AgentGatewayStats stats() override {
    const AgentGateway::Stats stats = gateway_->stats();
    return AgentGatewayStats{stats.socketPath,  stats.listening, stats.connections,
                             stats.inflight,    stats.toolCalls, stats.startedAt};
  }
  void sendToolsListChanged() override { gateway_->notifyToolsListChanged(); }

 private:
  std::shared_ptr<AgentGateway> gateway_;
};

class AgentSurfaceHost final : public AgentGatewayHost {
 public:
  AgentSurfaceHost()
      : events_(EventLog::create()),
        activity_(ToolActivityLog::create(ToolActivityLog::Config(), [](std::string_view name) {
          return CommandCatalog::descriptor(name) != nullptr;
        })) {}

  void attachEventLog(const std::shared_ptr<EventBus>& bus, JobManager& jobs) override {
    if (bus) events_->start(*bus);
    events_->observe(jobs);
  }

  void loadActivityLog(const std::filesystem::path& file) override { activity_->load(file); }

  std::shared_ptr<AgentGatewayHandle> start(AppServices& services, const AgentGatewayConfig& config,
                                            AgentGatewayDeps deps) override {
    // The statistics read the gateway made below; it exists before the first call can arrive.
    auto made = std::make_shared<std::weak_ptr<AgentGateway>>();

    AgentBindings::Surface surface;
    surface.activity = activity_;
    surface.eventsWait = [events = events_](std::int64_t after, const std::optional<std::set<std::string>>& kinds,
                                            std::int64_t timeoutSeconds, const std::optional<std::string>& launch,
                                            std::stop_token stop) {
      return events->wait(after, kinds, kEventWindowLimit, std::chrono::seconds(timeoutSeconds), launch, stop).json();
    };
    surface.gatewayStats = [made]() -> std::optional<GatewayStatsView> {
      auto gateway = made->lock();
      if (!gateway) return std::nullopt;
      return RunningGateway(gateway).stats();
    };
    ToolRegistry registry = AgentBindings::registerAll(services, surface);

    AgentGateway::Config gatewayConfig(config.serverVersion, config.socketPath);
    gatewayConfig.serverName = config.serverName;
    gatewayConfig.maxConnections = config.maxConnections;
    gatewayConfig.maxInflightPerConnection = config.maxInflightPerConnection;
    gatewayConfig.maxResultBytes = config.maxResultBytes;
    gatewayConfig.toolsPageSize = config.toolsPageSize;
    gatewayConfig.bootGrace =
        std::chrono::duration_cast<AgentGateway::Clock::duration>(std::chrono::duration<double>(config.bootGrace));
    gatewayConfig.bootPollInterval = std::chrono::duration_cast<AgentGateway::Clock::duration>(
        std::chrono::duration<double>(config.bootPollInterval));

    AgentGateway::Deps gatewayDeps;
    gatewayDeps.phase = [phase = deps.phase] { return phase ? phase() : GatewayPhase::booting(); };
    gatewayDeps.guardrails = [guardrails = deps.guardrails] {
      return Guardrails::fromConfig(guardrails ? guardrails() : TWConfig::Agent());
    };
    AgentBindings::PromptGetter getPrompt = AgentBindings::makePromptGetter(services);
    gatewayDeps.prompts = AgentGateway::PromptProvider{
        [] { return AgentBindings::listPrompts(); },
        [getPrompt](const std::string& name, const JSONValue& arguments) {
          AgentBindings::PromptResult result = getPrompt(name, arguments);
          return AgentGateway::PromptText{std::move(result.description), std::move(result.text)};
        }};
    AgentBindings::ResourceReader read = AgentBindings::registerPromptsAndResources(services);
    gatewayDeps.resources = AgentGateway::ResourceProvider{[read](const std::string& uri) {
      AgentBindings::ResourceContent content = read(uri);
      return AgentGateway::ResourceContent{std::move(content.mimeType), std::move(content.text)};
    }};
    gatewayDeps.bus = deps.bus;

    auto gateway = AgentGateway::create(std::move(registry), events_, activity_, std::move(gatewayConfig),
                                        std::move(gatewayDeps), AgentBindings::applicationCatalog());
    *made = gateway;
    gateway->start();
    return std::make_shared<RunningGateway>(gateway);
  }

  void activityAppQuit(Instant now) override { activity_->appQuit(now); }
  std::shared_ptr<ToolActivityLog> activityLog() override { return activity_; }

 private:
  std::shared_ptr<EventLog> events_;
  std::shared_ptr<ToolActivityLog> activity_;
};

}  // namespace

std::shared_ptr<AgentGatewayHost> makeAgentSurfaceHost() { return std::make_shared<AgentSurfaceHost>(); }

}  // namespace tw
