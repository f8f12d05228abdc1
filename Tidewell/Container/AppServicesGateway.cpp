// The agent gateway's start and what the agent-surface checks are told about it.
#include "TWCore/TWConfig.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "agent-protocol/SocketPath.hpp"

namespace tw {

void AppServices::startAgentGateway() {
  main->sync([&] { startAgentGatewayOnMain(); });
}

void AppServices::startAgentGatewayOnMain() {
  if (agentGateway_) return;

  std::string socketPath = paths.agentSocket().string();
  try {
    const TWConfig::Agent agent = configStore->ensureLoaded().effectiveAgent();
    if (agent.socketPath && !agent.socketPath->empty()) socketPath = *agent.socketPath;
  } catch (const std::exception&) {
    // The default path serves while config.json cannot be read; the boot reports that.
  }
  store(agentSocketPath_, std::optional<std::string>(socketPath), Property::agentSocketPath);

  try {
    SocketPath::validate(socketPath);
  } catch (const SocketPath::PathError& rejection) {
    store(agentGatewayError_, std::optional<std::string>(rejection.message()), Property::agentGatewayError);
    gatewayBox->set({nullptr, rejection.message()});
    log->error("agent gateway disabled: {}", rejection.message());
    return;
  }

  // A retried boot starts the gateway again after a failed start; the event log and the activity
  // log are set up once, or their counters would count twice.
  if (!eventLogAttached_) {
    gatewayHost->attachEventLog(bus, *jobs);
    eventLogAttached_ = true;
  }
  if (!activityLogLoaded_) {
    gatewayHost->loadActivityLog(paths.stateFile("agent-activity.json"));
    activityLogLoaded_ = true;
  }
  refreshSessionEnvironmentOnMain();

  AgentGatewayConfig config;
  config.serverName = "Tidewell";
  config.serverVersion = bundleVersion();
  config.socketPath = socketPath;

  AgentGatewayDeps deps;
  deps.phase = [box = gatewayPhase] { return box->get().value_or(GatewayPhase::booting()); };
  deps.guardrails = [store = configStore, snapshot = configSnapshot] { return guardrailsFrom(*store, *snapshot); };
  deps.bus = bus;

  try {
    auto gateway = gatewayHost->start(*this, config, std::move(deps));
    store(agentGateway_, gateway, Property::agentGateway);
    store(agentGatewayError_, std::optional<std::string>(), Property::agentGatewayError);
    gatewayBox->set({gateway, std::nullopt});
  } catch (const std::exception& error) {
    const std::string text = error.what();
    store(agentGatewayError_, std::optional<std::string>(text), Property::agentGatewayError);
    gatewayBox->set({nullptr, text});
    log->error("agent gateway failed to start: {}", text);
  }
}

std::optional<AgentGatewayStats> AppServices::agentGatewayStats() const {
  const std::shared_ptr<AgentGatewayHandle> gateway = gatewayBox->get().gateway;
  if (!gateway) return std::nullopt;
  return gateway->stats();
}

std::shared_ptr<ToolActivityLog> AppServices::agentActivity() const { return gatewayHost->activityLog(); }

AppServices::AgentSurfaceInputs AppServices::agentSurfaceDoctorInputs() const {
  return main->sync([&] {
    const std::string socketPath = agentSocketPath_.value_or(paths.agentSocket().string());
    bool listening = false;
    if (agentGateway_) {
      try {
        listening = agentGateway_->listening();
      } catch (const std::exception&) {
      }
    }
    return makeAgentSurfaceInputs(socketPath, listening, agentGatewayError_);
  });
}

AppServices::AgentSurfaceInputs AppServices::makeAgentSurfaceInputs(const std::string& socketPath, bool listening,
                                                                    const std::optional<std::string>& gatewayError) const {
  const std::filesystem::path home = TWConfig::homeDirectory();
  AgentSurfaceInputs inputs;
  inputs.socketPath = socketPath;
  inputs.listening = listening;
  inputs.gatewayError = gatewayError;
  inputs.helperLink = home / ".local" / "bin" / "tw";
  // The installed program the helper link should lead to: the `tw` beside this executable.
  inputs.installedBundle = environment_.executableDirectory;
  inputs.bundleVersion = bundleVersion();
  inputs.home = home;
  inputs.enabled = true;
  return inputs;
}

}  // namespace tw
