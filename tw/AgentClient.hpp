#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/AgentConnection.hpp"
#include "agent-protocol/AgentHello.hpp"
#include "agent-protocol/MCP.hpp"

namespace tw {

// The helper's MCP session with the application: connecting (and launching the application
// when allowed), the initialize handshake with the hello, and requests answered by id.
class AgentClient {
 public:
  struct Target {
    std::string socketPath;
    bool autoLaunch = true;
    // Bounds each request and the wait for a launched application.
    std::optional<double> timeoutSeconds;
  };

  static constexpr double defaultRequestSeconds = 600;
  static constexpr double launchWaitSeconds = 30;

  // Validates the path and connects; throws HelperFailure (app_unavailable, an untrusted socket,
  // a path that cannot be a socket).
  static AgentClient connect(const Target& target);

  // Sends initialize with the hello in its "_meta", then notifications/initialized.
  JSONValue initialize(const MCP::ClientInfo& client, const AgentHello& hello);
  // The result of one request; a JSON-RPC error answer, a timeout or a lost connection throws
  // HelperFailure.
  JSONValue request(std::string_view method, JSONValue params);
  bool notify(std::string_view method, std::optional<JSONValue> params = std::nullopt);

  AgentConnection& connection() { return connection_; }
  const std::string& socketPath() const { return socketPath_; }

 private:
  AgentClient(AgentConnection connection, std::string socketPath, std::optional<double> timeoutSeconds)
      : connection_(std::move(connection)), socketPath_(std::move(socketPath)), timeoutSeconds_(timeoutSeconds) {}

  AgentConnection connection_;
  std::string socketPath_;
  std::optional<double> timeoutSeconds_;
  std::int64_t nextId_ = 1;
};

}  // namespace tw
