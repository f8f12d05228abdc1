#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw {

// The agents around the application right now, built from one activity snapshot: one row per
// client (open connections from the same place folded together, plus command-line callers of the
// last seconds) and the bursts in which one client hammers one tool. A pure value computation.
struct AgentPresence {
  struct Client {
    std::string id{};
    std::string origin{};
    std::string title{};
    std::string host{};
    std::optional<std::string> panel{};
    std::string subtitle{};
    std::optional<std::string> cwd{};
    bool isOneShot = false;
    bool isEmbedded = false;
    std::int64_t connections = 0;
    std::int64_t calls = 0;
    std::int64_t inflight = 0;
    std::optional<Instant> lastCallAt{};
    Instant firstSeenAt{};

    bool operator==(const Client&) const = default;
    bool isBusy() const { return inflight > 0; }

    // origin|sessionKind|sessionAppID|cwd, an absent part as empty text.
    static std::string groupKey(const ToolActivityLog::Caller& caller);
    static bool isCLI(const ToolActivityLog::Caller& caller) { return caller.origin == "cli"; }
    static std::string subtitleFor(const ToolActivityLog::Caller& caller);
  };

  struct Burst {
    std::string id{};
    std::string origin{};
    std::string title{};
    std::optional<std::string> cwd{};
    std::int64_t calls = 0;
    double seconds = 0;
    std::string tool{};

    bool operator==(const Burst&) const = default;
    double perSecond() const { return static_cast<double>(calls) / (seconds > 1 ? seconds : 1); }
  };

  static constexpr double recentWindow = 8;
  static constexpr double burstLookback = 30;
  static constexpr std::int64_t burstMinCalls = 60;
  static constexpr double burstMinSpan = 10;
  static constexpr std::int64_t burstAnySpanCalls = 150;
  static constexpr double burstToolShare = 0.8;

  std::vector<Client> clients{};
  std::vector<Burst> bursts{};

  bool operator==(const AgentPresence&) const = default;

  static const AgentPresence& empty();
  // `window` (seconds) is how long a command-line caller and a burst stay shown after their last call.
  static AgentPresence build(const ToolActivityLog::Snapshot& snapshot, Instant now, double window = recentWindow);

  std::int64_t persistentClients() const;
  bool hasTransientActivity() const;

  // A caller's title as people see it: the origin's name, and for an embedded panel
  // "<name> · panel <app>".
  static std::string clientTitle(const ToolActivityLog::Caller& caller);
};

}  // namespace tw
