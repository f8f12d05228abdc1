#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "agent-protocol/ToolDescriptor.hpp"

namespace tw {

// Thrown by a tool handler (or the gateway's boot wait) that gave up because its call was
// cancelled; the call is recorded as cancelled and never answered.
struct ToolCallCancelled : std::exception {
  const char* what() const noexcept override { return "cancelled"; }
};

// A call's arguments with typed accessors. Keys are looked up only when the arguments are an
// object; a value of another kind reads as absent. The required accessors throw
// AgentError::badInput "<key> is required".
struct ToolArguments {
  JSONValue raw = JSONValue::object();

  std::optional<JSONValue> value(std::string_view key) const;
  // Trimmed of white space and line breaks at both ends; a blank text gives "".
  std::optional<std::string> string(std::string_view key) const;
  std::optional<std::string> rawString(std::string_view key) const;
  std::string requireString(std::string_view key) const;
  std::string requireRawString(std::string_view key) const;
  // Only a JSON boolean counts.
  bool boolValue(std::string_view key, bool fallback) const;
  // An integer, or a double without a fraction inside the integer range; texts are not parsed.
  std::optional<std::int64_t> intValue(std::string_view key) const;
  std::int64_t intValue(std::string_view key, std::int64_t fallback) const;
  std::optional<double> doubleValue(std::string_view key) const;
  std::optional<JSONValue::Object> object(std::string_view key) const;
  // The string elements of an array, in order, untrimmed.
  std::optional<std::vector<std::string>> stringArray(std::string_view key) const;
  // The object elements of an array, in order.
  std::optional<std::vector<JSONValue::Object>> array(std::string_view key) const;
  // Whether a section is wanted by "include": every section unless it names some.
  bool includes(std::string_view section) const;
  // Text given inline under `key` or in a file named under `key` + "File". The file must be a
  // regular file of at most maxArgumentFileBytes; line breaks at its end are dropped.
  std::optional<std::string> textOrFile(std::string_view key) const;

  static constexpr std::int64_t maxArgumentFileBytes = 1024 * 1024;
};

// What a handler reports back to the gateway; shared by reference, every access locked.
class CallNotes {
 public:
  std::optional<std::string> appID() const;
  void setAppID(std::optional<std::string> appID);
  bool noMutation() const;
  // The call changed nothing after all: no mutation event is published for it.
  void markNoMutation();

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> appID_;
  bool noMutation_ = false;
};

// What a tool handler receives.
struct ToolCall {
  using Progress = std::function<void(const std::string& message)>;

  ToolDescriptor descriptor{};
  ToolArguments args{};
  AgentContext context{};
  // Reports progress of a long call; callable from any thread, never blocks on the network.
  Progress progress{};
  std::shared_ptr<CallNotes> notes = std::make_shared<CallNotes>();
  // Requested when the client cancels, its connection closes or the gateway stops.
  std::stop_token cancellation{};
};

}  // namespace tw
