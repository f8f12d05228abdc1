#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/JSONSchema.hpp"

namespace tw {

// The one error agents and the `tw` command line see: a code from a closed set, a one-line
// message for people and a detail object for agents.
class AgentError : public std::exception {
 public:
  enum class Code {
    notReady,
    appUnavailable,
    badInput,
    notFound,
    notConfigured,
    preconditionFailed,
    conflict,
    validationFailed,
    confirmRequired,
    rateLimited,
    busy,
    denied,
    selfReference,
    upstreamFailed,
    toolMissing,
    timeout,
    internalError,
    cancelled,
  };

  struct Finding {
    std::string field;
    std::string message;
    std::string severity;
  };

  AgentError(Code code, std::string message, JSONValue::Object detail = {})
      : code(code), message(std::move(message)), detail(std::move(detail)) {}

  static const std::vector<Code>& allCodes();
  static std::string wireName(Code code);
  static int httpStatus(Code code);
  static int exitCode(Code code);
  // Exact, case-sensitive wire name.
  static std::optional<Code> codeFromWireName(std::string_view text);

  static AgentError notReady(std::string_view phase, std::string_view reason);
  static AgentError appUnavailable(std::string_view socketPath, bool launched, std::string_view hint);
  static AgentError badInput(std::string message, std::string_view field);
  static AgentError notFound(std::string_view what, std::string_view id);
  static AgentError notFoundWithCandidates(std::string_view what, std::string_view id,
                                           const std::vector<std::string>& candidates, std::string_view hint);
  static AgentError notConfigured(std::string message, std::string_view integration);
  static AgentError preconditionFailed(std::string message, std::string_view reason, JSONValue::Object detail = {});
  static AgentError conflict(std::string message, std::string_view reason, JSONValue::Object detail = {});
  static AgentError validationFailed(const std::vector<Finding>& findings);
  static AgentError schemaIssues(const std::vector<SchemaIssue>& issues);
  static AgentError confirmRequired(std::string_view toolName, JSONValue preview,
                                    const std::optional<std::string>& expected = std::nullopt);
  static AgentError rateLimited(std::int64_t retryAfterSeconds, const std::optional<std::string>& nextSyncAt = std::nullopt);
  static AgentError busy(std::string_view what, std::int64_t depth, std::int64_t limit);
  static AgentError denied(std::string_view reason);
  static AgentError selfReference(std::string_view kind, std::string_view appId);
  static AgentError upstreamFailed(std::string_view service, std::optional<std::int64_t> status,
                                   std::string_view detailText);
  static AgentError toolMissing(std::string_view executable, std::string message);
  static AgentError timeout(double seconds);
  static AgentError internalError(std::string_view message, std::string_view correlationId);
  // Built once and shared.
  static const AgentError& cancelled();

  // {"error": {detail..., "code": wire name, "message": message}}.
  JSONValue jsonPayload() const;
  // wire name + ": " + message.
  std::string summary() const;
  // A copy whose detail values under the given keys (where present) become "(redacted)".
  AgentError redacting(const std::vector<std::string>& keys) const;
  // A copy with the secrets of every text masked. A message put together from its findings or
  // schema issues ("field: message; …") is masked piece by piece and put together again, so that
  // a field named like a secret ("storePassword: storePassword must be …") is never taken for
  // one. `shownField` gives the text shown for a field name; the redacted name by default.
  AgentError redacted(const std::function<std::string(const std::string&)>& shownField = {}) const;
  // Reads an error payload, or the payload of an MCP call result, back; empty when there is none.
  static std::optional<AgentError> fromPayload(const std::optional<JSONValue>& payload);

  int exitCode() const { return exitCode(code); }
  int httpStatus() const { return httpStatus(code); }

  // The description for people: the message alone.
  const char* what() const noexcept override { return message.c_str(); }
  bool operator==(const AgentError& other) const {
    return code == other.code && message == other.message && detail == other.detail;
  }

  Code code;
  std::string message;
  JSONValue::Object detail;
};

std::string toString(AgentError::Code code);

}  // namespace tw
