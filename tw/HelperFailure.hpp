#pragma once
#include <exception>
#include <optional>
#include <string>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

// Why a `tw` command ends without a result: the text shown, the exit status, and the agent
// error behind it when there is one.
struct HelperFailure : std::exception {
  HelperFailure(std::string message, int exitStatus) : message(std::move(message)), exitStatus(exitStatus) {}
  explicit HelperFailure(AgentError error)
      : message(error.message), exitStatus(error.exitCode()), agentError(std::move(error)) {}

  const char* what() const noexcept override { return message.c_str(); }

  std::string message;
  int exitStatus = 1;
  std::optional<AgentError> agentError;
};

// Exit statuses of the helper's own failures; agent errors bring their own.
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailure = 1;

}  // namespace tw
