#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/JSONRPCCodec.hpp"

namespace tw::MCP {

inline constexpr std::string_view protocolVersion = "2025-11-25";
inline constexpr std::string_view previousProtocolVersion = "2025-06-18";
inline const std::vector<std::string> supportedProtocolVersions{"2025-11-25", "2025-06-18"};

namespace Method {
inline constexpr std::string_view initialize = "initialize";
inline constexpr std::string_view initialized = "notifications/initialized";
inline constexpr std::string_view ping = "ping";
inline constexpr std::string_view toolsList = "tools/list";
inline constexpr std::string_view toolsCall = "tools/call";
inline constexpr std::string_view promptsList = "prompts/list";
inline constexpr std::string_view promptsGet = "prompts/get";
inline constexpr std::string_view resourcesList = "resources/list";
inline constexpr std::string_view resourceTemplatesList = "resources/templates/list";
inline constexpr std::string_view resourcesRead = "resources/read";
inline constexpr std::string_view cancelled = "notifications/cancelled";
inline constexpr std::string_view progress = "notifications/progress";
inline constexpr std::string_view setLevel = "logging/setLevel";
inline constexpr std::string_view toolsListChanged = "notifications/tools/list_changed";
}  // namespace Method

// The version a session uses: the requested one when supported, else the newest.
std::string negotiateVersion(const std::optional<std::string>& requested);

struct ClientInfo {
  std::string name;
  std::string version;

  // An object with a string "name"; "version" defaults to empty text.
  static std::optional<ClientInfo> fromJSON(const JSONValue* value);
  JSONValue jsonValue() const;
  bool operator==(const ClientInfo&) const = default;
};

struct InitializeParams {
  std::optional<std::string> protocolVersion;
  std::optional<ClientInfo> clientInfo;
  std::optional<JSONValue> capabilities;
  std::optional<JSONValue> meta;

  // Never fails: absent or non-object params read as all fields absent.
  static InitializeParams fromParams(const std::optional<JSONValue>& params);
  JSONValue jsonValue() const;
  bool operator==(const InitializeParams&) const = default;
};

JSONValue initializeResult(std::string_view protocolVersion, std::string_view serverName,
                           std::string_view serverVersion, std::string_view instructions,
                           const std::optional<JSONValue>& meta);

struct PromptArgument {
  std::string name;
  std::string description;
  bool required = false;
  JSONValue jsonValue() const;
  bool operator==(const PromptArgument&) const = default;
};

struct PromptDescriptor {
  std::string name;
  std::optional<std::string> title;
  std::string description;
  std::vector<PromptArgument> arguments;
  JSONValue jsonValue() const;
  bool operator==(const PromptDescriptor&) const = default;
};

JSONValue promptsListResult(const std::vector<PromptDescriptor>& prompts,
                            const std::optional<std::string>& nextCursor);
JSONValue promptsGetResult(const std::optional<std::string>& description, std::string_view text);

struct ResourceDescriptor {
  std::string uri;
  std::string name;
  std::optional<std::string> title;
  std::string description;
  std::string mimeType;
  JSONValue jsonValue() const;
  bool operator==(const ResourceDescriptor&) const = default;
};

struct ResourceTemplate {
  std::string uriTemplate;
  std::string name;
  std::optional<std::string> title;
  std::string description;
  std::string mimeType;
  JSONValue jsonValue() const;
  bool operator==(const ResourceTemplate&) const = default;
};

JSONValue resourcesListResult(const std::vector<ResourceDescriptor>& resources,
                              const std::optional<std::string>& nextCursor);
JSONValue resourceTemplatesListResult(const std::vector<ResourceTemplate>& templates);
JSONValue resourcesReadResult(std::string_view uri, std::string_view mimeType, std::string_view text);

struct CancelledParams {
  JSONRPCID requestId = JSONRPCID::number(0);
  std::optional<std::string> reason;

  // Empty when params are absent or "requestId" is no integer or string.
  static std::optional<CancelledParams> fromParams(const std::optional<JSONValue>& params);
  JSONValue jsonValue() const;
  bool operator==(const CancelledParams&) const = default;
};

JSONRPCRequest progressNotification(const JSONValue& progressToken, double progress,
                                    std::optional<double> total = std::nullopt,
                                    const std::optional<std::string>& message = std::nullopt);

}  // namespace tw::MCP
