#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent-protocol/AgentHello.hpp"

namespace tw {

// Who started an action: the window, the command line, or an agent on a gateway connection.
struct AgentContext {
  static constexpr std::string_view guiOrigin = "gui";

  std::string origin{guiOrigin};
  std::int64_t connectionID = 0;
  std::optional<AgentHello::Session> session{};
  std::optional<std::string> clientName{};
  std::optional<std::string> cwd{};
  std::optional<std::string> clientVersion{};

  bool operator==(const AgentContext&) const = default;

  // The window's context: origin "gui", connection 0, nothing else.
  static const AgentContext& gui();

  // The context bound on this thread (a tool call's caller), the window's outside any call.
  // BlockingIO and the gateway carry it to the threads they start for the call.
  static AgentContext current();

  // Binds the current context until destroyed, then restores the previous one.
  class Scope;

  // The caller runs in the embedded session of exactly this kind and app.
  bool isSession(std::string_view kind, std::string_view appId) const;
  std::string originDisplayName() const;
};

class AgentContext::Scope {
 public:
  explicit Scope(AgentContext context);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  std::optional<AgentContext> previous_;
};

// The names shown to people for job and action origins.
struct JobOriginNames {
  static std::string displayName(std::string_view origin);
};

}  // namespace tw
