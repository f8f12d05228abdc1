#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/MCP.hpp"

namespace tw {

// How a client introduces itself in the "_meta" of its initialize request. Every field is the
// client's own claim: the gateway uses it to attribute calls, never to grant anything.
struct AgentHello {
  struct Session {
    std::string kind;
    std::string appId;
    bool operator==(const Session&) const = default;
  };

  static constexpr std::string_view metaKey = "tw";
  static const std::string& sessionKindVariable();
  static const std::string& sessionAppVariable();
  static const std::string& originVariable();
  static const std::string& profileVariable();
  static const std::string& noAutolaunchVariable();

  std::optional<MCP::ClientInfo> client;
  std::string origin = "agent:unknown";
  std::optional<Session> session;
  std::optional<std::string> cwd;
  std::optional<std::string> helperVersion;
  std::optional<std::string> catalogHash;
  std::optional<std::string> profile;

  // The helper's hello: the session from TW_SESSION_KIND and TW_SESSION_APP (both non-empty),
  // origin "cli" for a command line, else derived from the client name.
  static AgentHello fromEnvironment(const std::map<std::string, std::string>& environment,
                                    const std::optional<MCP::ClientInfo>& client,
                                    const std::optional<std::string>& cwd,
                                    const std::optional<std::string>& helperVersion,
                                    const std::optional<std::string>& catalogHash, bool commandLine,
                                    const std::optional<std::string>& profile);
  // Reads the "tw" member of an initialize request's "_meta"; empty when there is no hello.
  static std::optional<AgentHello> fromMeta(const std::optional<JSONValue>& meta);
  static std::string originForClientName(const std::optional<std::string>& clientName);

  JSONValue jsonValue() const;
  // {"tw": jsonValue()}
  JSONValue metaValue() const;

  bool operator==(const AgentHello&) const = default;
};

}  // namespace tw
