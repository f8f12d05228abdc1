#include "Tidewell/Window/Screens/Agents/AgentOverviewSummary.hpp"

#include <algorithm>
#include <map>

namespace tw {

AgentOverviewSummary AgentOverviewSummary::make(const std::optional<ToolActivityLog::Snapshot>& snapshot,
                                                const AgentPresence& presence, std::optional<std::int64_t> inflight) {
  if (!snapshot) return empty();
  AgentOverviewSummary summary;
  std::map<std::string, std::int64_t> perHost;
  for (const auto& client : presence.clients) {
    if (client.isOneShot) {
      summary.recentCLICalls += client.calls;
      continue;
    }
    summary.connected += client.connections;
    if (client.isEmbedded) summary.embedded += client.connections;
    perHost[client.host] += client.connections;
  }
  for (const auto& [host, count] : perHost) summary.groups.push_back({host, count});
  // The map already sorted by label, so a stable sort by count keeps labels ascending on ties.
  std::stable_sort(summary.groups.begin(), summary.groups.end(),
                   [](const Group& a, const Group& b) { return a.count > b.count; });
  summary.inflight = inflight.value_or(static_cast<std::int64_t>(snapshot->active.size()));
  summary.lifetimeCalls = snapshot->lifetimeCalls;
  summary.lifetimeErrors = snapshot->lifetimeErrors;
  summary.retainedCalls = snapshot->retainedCalls;
  return summary;
}

}  // namespace tw
