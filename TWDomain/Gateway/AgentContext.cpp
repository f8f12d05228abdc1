#include "TWDomain/Gateway/AgentContext.hpp"

#include "TWCore/BlockingIO.hpp"
#include "TWCore/Localization.hpp"

namespace tw {

namespace {

thread_local std::optional<AgentContext> boundContext;

// Work handed to BlockingIO keeps the caller it was started for.
const bool propagatorRegistered = [] {
  BlockingIO::addContextPropagator([] {
    auto context = boundContext;
    return [context] { boundContext = context; };
  });
  return true;
}();

}  // namespace

const AgentContext& AgentContext::gui() {
  static const AgentContext shared{};
  return shared;
}

AgentContext AgentContext::current() {
  (void)propagatorRegistered;
  return boundContext ? *boundContext : gui();
}

AgentContext::Scope::Scope(AgentContext context) : previous_(boundContext) { boundContext = std::move(context); }

AgentContext::Scope::~Scope() { boundContext = std::move(previous_); }

bool AgentContext::isSession(std::string_view kind, std::string_view appId) const {
  return session && session->kind == kind && session->appId == appId;
}

std::string AgentContext::originDisplayName() const { return JobOriginNames::displayName(origin); }

std::string JobOriginNames::displayName(std::string_view origin) {
  if (origin == "agent:claude-code") return "Claude Code";
  if (origin == "agent:claude-desktop") return "Claude Desktop";
  if (origin == "agent:codex") return "Codex";
  if (origin == "cli") return "CLI";
  if (origin == AgentContext::guiOrigin) return TW_L("you", "Origin of an action started in the window by the user");
  constexpr std::string_view agentPrefix = "agent:";
  if (origin.starts_with(agentPrefix)) {
    if (origin.size() > agentPrefix.size()) return std::string(origin.substr(agentPrefix.size()));
  } else if (!origin.empty()) {
    return std::string(origin);
  }
  return TW_L("an agent", "Origin of an action started by an agent that did not name itself");
}

}  // namespace tw
