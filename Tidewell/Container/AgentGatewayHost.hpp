#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"
#include "TWCore/TWConfig.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"

namespace tw {

class AppServices;
class EventBus;
class JobManager;
class ToolActivityLog;

// What a running gateway reports about itself: the Agents screen and the status tool show it.
struct AgentGatewayStats {
  std::string socketPath;
  bool listening = false;
  std::int64_t connections = 0;
  std::int64_t inflight = 0;
  std::int64_t toolCalls = 0;  // served since the start
  std::optional<Instant> startedAt;
  bool operator==(const AgentGatewayStats&) const = default;
};

// A gateway the container started: what the container, the shutdown and the tools need of it.
class AgentGatewayHandle {
 public:
  virtual ~AgentGatewayHandle() = default;
  // Closes the listener and every connection; waits for them.
  virtual void stop() = 0;
  virtual AgentGatewayStats stats() = 0;
  bool listening() { return stats().listening; }
  // Sends "notifications/tools/list_changed" to every connected session.
  virtual void sendToolsListChanged() = 0;
};

// The gateway's configuration as the container fills it.
struct AgentGatewayConfig {
  std::string serverName = "Tidewell";
  std::string serverVersion = "0";
  std::string socketPath;
  std::int64_t maxConnections = 64;
  std::int64_t maxInflightPerConnection = 32;
  std::int64_t maxResultBytes = 200000;
  std::int64_t toolsPageSize = 60;
  double bootGrace = 20.0;
  double bootPollInterval = 0.1;
  bool operator==(const AgentGatewayConfig&) const = default;
};

// The gateway's collaborators; each function may be called from any thread.
struct AgentGatewayDeps {
  std::function<GatewayPhase()> phase;
  // The agent-access section in force now; the host turns it into the gateway's guardrails.
  std::function<TWConfig::Agent()> guardrails;
  std::shared_ptr<EventBus> bus;
};

// The agent side the container owns besides its services: the event log, the activity log, the
// tool registry the bindings fill, and the gateway itself. Kept behind this seam so that the
// container builds and boots while the gateway is a separate piece of work.
class AgentGatewayHost {
 public:
  virtual ~AgentGatewayHost() = default;
  // Subscribes the event log to the bus and the job engine's finished jobs.
  virtual void attachEventLog(const std::shared_ptr<EventBus>& bus, JobManager& jobs) = 0;
  // Loads the agent activity log from its file (a corrupt file is logged and ignored).
  virtual void loadActivityLog(const std::filesystem::path& file) = 0;
  // Registers every tool handler, builds the gateway with the prompts and resources of the
  // bindings, and starts it. Throws when it cannot start; the text is shown to the user.
  virtual std::shared_ptr<AgentGatewayHandle> start(AppServices& services, const AgentGatewayConfig& config,
                                                    AgentGatewayDeps deps) = 0;
  // Closes the activity log's open records with the reason "app_quit" and persists it.
  virtual void activityAppQuit(Instant now) = 0;
  // The application's one record of what agents did; never null.
  virtual std::shared_ptr<ToolActivityLog> activityLog() = 0;
};

// The host used until the gateway exists: attaching and loading find nothing to do, and the
// start fails with "the agent gateway is not available yet".
std::shared_ptr<AgentGatewayHost> makeUnavailableGatewayHost();

}  // namespace tw
