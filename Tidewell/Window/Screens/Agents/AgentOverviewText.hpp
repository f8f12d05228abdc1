#pragma once
// The words of the Agents overview's Clients and Access cards: fact rows from the summary and
// from the agent-access settings, the lifetime line with its error share. Pure.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/TWConfig.hpp"
#include "Tidewell/Container/AgentGatewayHost.hpp"
#include "Tidewell/Window/Screens/Agents/AgentOverviewSummary.hpp"

namespace tw::AgentOverviewText {

using Rows = std::vector<std::pair<std::string, std::string>>;

// One row per host group, then embedded panels and recent command-line calls when there are any;
// empty when nothing is connected and no command-line call came just now.
Rows clientRows(const AgentOverviewSummary& summary);
// The error share in whole percent, halves away from zero; 0 without calls.
long long errorShare(std::int64_t calls, std::int64_t errors);
Rows totalsRows(const AgentOverviewSummary& summary);
std::string accessHeadline(bool enabled);
Rows accessRows(const TWConfig::Agent& agent);
// What the Gateway card states; `clockText` gives the time of day of a moment.
struct GatewayFacts {
  std::optional<AgentGatewayStats> stats;
  std::optional<std::string> socketPath;  // the card's own, before the gateway's
  std::string home;
  Instant now{};
  std::string bundleVersion;
  std::string catalogHash;
};
// "up" while the gateway has started, then "socket", "this launch" and "server".
Rows gatewayRows(const GatewayFacts& facts, const std::function<std::string(Instant)>& clockText);
// "key  value" lines.
std::string joined(const Rows& rows);

}  // namespace tw::AgentOverviewText
