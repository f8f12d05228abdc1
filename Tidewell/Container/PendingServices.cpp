#include "Tidewell/Container/PendingServices.hpp"

#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

ServiceUnavailable::ServiceUnavailable(std::string service)
    : std::runtime_error(service + TW_L(" is not available yet", "Follows the name of a feature that is not built yet")),
      service_(std::move(service)) {}

namespace pending {

AgentSessionRegistry::AgentSessionRegistry(AgentKind kind, AgentEngine engine)
    : Service(kind == AgentKind::codex ? "Codex sessions" : "Claude sessions"), kind_(kind), engine_(engine) {}

void AgentSessionRegistry::setChildEnvironmentExtras(std::map<std::string, std::string> extras) {
  std::lock_guard lock(mutex_);
  extras_ = std::move(extras);
}

std::map<std::string, std::string> AgentSessionRegistry::childEnvironmentExtras() const {
  std::lock_guard lock(mutex_);
  return extras_;
}

}  // namespace pending
}  // namespace tw
