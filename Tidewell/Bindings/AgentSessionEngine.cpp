// The hidden choice of the engine of embedded agent sessions, read when the container is built.
#include "Platform/UserDefaults.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"

namespace tw {

bool agentSessionsEngineIsTerminal(const UserDefaults& defaults) {
  return defaults.string("agentSessions.engine") == "terminal";
}

bool agentSessionsEngineIsTerminal() { return agentSessionsEngineIsTerminal(UserDefaults::standard()); }

}  // namespace tw
