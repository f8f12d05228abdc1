#pragma once
// The counts behind the Agents overview cards, built fresh from one snapshot and the presence.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Gateway/AgentPresence.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw {

struct AgentOverviewSummary {
  struct Group {
    std::string label{};
    std::int64_t count = 0;
    bool operator==(const Group&) const = default;
  };

  std::int64_t connected = 0;
  std::int64_t embedded = 0;
  std::vector<Group> groups{};
  std::int64_t recentCLICalls = 0;
  std::int64_t inflight = 0;
  std::int64_t lifetimeCalls = 0;
  std::int64_t lifetimeErrors = 0;
  std::int64_t retainedCalls = 0;

  bool operator==(const AgentOverviewSummary&) const = default;

  static AgentOverviewSummary empty() { return {}; }
  // Without a snapshot nothing is known yet, so the presence is ignored.
  static AgentOverviewSummary make(const std::optional<ToolActivityLog::Snapshot>& snapshot,
                                   const AgentPresence& presence, std::optional<std::int64_t> inflight);
};

}  // namespace tw
