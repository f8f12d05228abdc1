#include "Tidewell/Window/Screens/Agents/AgentBurstText.hpp"

#include <algorithm>
#include <cmath>

#include "TWCore/Localization.hpp"

namespace tw::AgentBurstText {

std::int64_t rate(const AgentPresence::Burst& burst) {
  return static_cast<std::int64_t>(std::llround(static_cast<double>(burst.calls) / std::max(burst.seconds, 1.0)));
}

std::optional<std::string> folder(const AgentPresence::Burst& burst, const std::string& home) {
  if (!burst.cwd || burst.cwd->empty() || *burst.cwd == "/") return std::nullopt;
  const std::string& cwd = *burst.cwd;
  if (!home.empty() && home != "/") {
    if (cwd == home) return std::string("~");
    if (cwd.size() > home.size() && cwd.compare(0, home.size(), home) == 0 && cwd[home.size()] == '/') {
      return "~" + cwd.substr(home.size());
    }
  }
  return cwd;
}

std::string title(const AgentPresence::Burst& burst, const std::string& home) {
  const std::string perSecond = std::to_string(rate(burst));
  if (const auto shown = folder(burst, home)) {
    return burst.title + TW_L(" in ", "Agents screen warning: a caller in a tight loop, with its working folder") +
           *shown + localized(" is calling ") + burst.tool + localized(" about ") + perSecond +
           localized(" times a second");
  }
  return burst.title + TW_L(" is calling ", "Agents screen warning: a caller in a tight loop") + burst.tool +
         localized(" about ") + perSecond + localized(" times a second");
}

std::string detail(const AgentPresence::Burst& burst) {
  if (burst.tool == "job_wait") {
    return localized("That is usually a script polling in a loop. `tw job wait <id> --follow` waits for a job "
                     "without polling — stop the loop if nothing needs it.");
  }
  return localized("That is usually a script polling in a loop — stop it if nothing needs it, or let it pause "
                   "between calls.");
}

}  // namespace tw::AgentBurstText
