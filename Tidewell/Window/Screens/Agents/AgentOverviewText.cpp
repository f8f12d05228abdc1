#include "Tidewell/Window/Screens/Agents/AgentOverviewText.hpp"

#include <cmath>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityItems.hpp"
#include "Tidewell/Window/Screens/Agents/AgentCallText.hpp"

namespace tw::AgentOverviewText {

Rows clientRows(const AgentOverviewSummary& summary) {
  Rows rows;
  for (const auto& group : summary.groups) rows.emplace_back(group.label, std::to_string(group.count));
  if (summary.embedded > 0) rows.emplace_back(localized("embedded panels"), std::to_string(summary.embedded));
  if (summary.recentCLICalls > 0) {
    rows.emplace_back(localized("command line"), std::to_string(summary.recentCLICalls) + localized(" calls just now"));
  }
  return rows;
}

long long errorShare(std::int64_t calls, std::int64_t errors) {
  if (calls <= 0) return 0;
  return std::llround(static_cast<double>(errors) / static_cast<double>(calls) * 100.0);
}

Rows totalsRows(const AgentOverviewSummary& summary) {
  return {{localized("lifetime"), std::to_string(summary.lifetimeCalls) + localized(" calls · ") +
                                      std::to_string(summary.lifetimeErrors) + localized(" errors (") +
                                      std::to_string(errorShare(summary.lifetimeCalls, summary.lifetimeErrors)) + "%)"},
          {localized("retained"), std::to_string(summary.retainedCalls) + localized(" calls in history")}};
}

std::string accessHeadline(bool enabled) {
  return enabled ? localized("Agents allowed") : localized("Agent surface disabled");
}

Rows accessRows(const TWConfig::Agent& agent) {
  std::string deny;
  for (const auto& tool : agent.denyTools) deny += (deny.empty() ? "" : ", ") + tool;
  return {{localized("profile"), agent.defaultProfile},
          {localized("destructive"), agent.allowDestructive ? localized("allowed") : localized("blocked")},
          {localized("deny list"), deny.empty() ? localized("empty") : deny}};
}

Rows gatewayRows(const GatewayFacts& facts, const std::function<std::string(Instant)>& clockText) {
  Rows rows;
  const auto& stats = facts.stats;
  if (stats && stats->startedAt) {
    rows.emplace_back(localized("up"), formatUptime(*stats->startedAt, facts.now) + localized(" · since ") +
                                           clockText(*stats->startedAt));
  }
  std::string socket = "\u2013";
  if (facts.socketPath && !facts.socketPath->empty()) {
    socket = *facts.socketPath;
  } else if (stats && !stats->socketPath.empty()) {
    socket = stats->socketPath;
  }
  rows.emplace_back(localized("socket"), AgentCallText::homeRelativePath(socket, facts.home));
  rows.emplace_back(localized("this launch"), std::to_string(stats ? stats->toolCalls : 0) + localized(" calls · ") +
                                                  std::to_string(stats ? stats->inflight : 0) + localized(" in flight"));
  rows.emplace_back(localized("server"), localized("v") + facts.bundleVersion + localized(" · catalog v") + "1 " +
                                             facts.catalogHash.substr(0, 8));
  return rows;
}

std::string joined(const Rows& rows) {
  std::string text;
  for (const auto& [key, value] : rows) text += (text.empty() ? "" : "\n") + key + "  " + value;
  return text;
}

}  // namespace tw::AgentOverviewText
