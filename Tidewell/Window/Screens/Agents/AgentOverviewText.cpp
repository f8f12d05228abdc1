#include "Tidewell/Window/Screens/Agents/AgentOverviewText.hpp"

#include <cmath>

#include "TWCore/Localization.hpp"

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

std::string joined(const Rows& rows) {
  std::string text;
  for (const auto& [key, value] : rows) text += (text.empty() ? "" : "\n") + key + "  " + value;
  return text;
}

}  // namespace tw::AgentOverviewText
