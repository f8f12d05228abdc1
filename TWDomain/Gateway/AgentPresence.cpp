#include "TWDomain/Gateway/AgentPresence.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "TWCore/AppID.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"

namespace tw {

namespace {

// Fills the "%s" places of a localised pattern in order.
std::string fillPattern(const std::string& pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto next = values.begin();
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern.compare(i, 2, "%s") == 0 && next != values.end()) {
      out += *next++;
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

using Seconds = std::chrono::duration<double>;

Instant minus(Instant now, double seconds) {
  return now - std::chrono::duration_cast<Instant::duration>(Seconds(seconds));
}

void takeLater(std::optional<Instant>& current, const std::optional<Instant>& candidate) {
  if (candidate && (!current || *candidate > *current)) current = candidate;
}

struct Entry {
  ToolActivityLog::Caller caller;
  std::int64_t connections = 0;
  std::int64_t calls = 0;
  std::int64_t inflight = 0;
  std::optional<Instant> lastCallAt;
  Instant firstSeenAt;
};

struct Tally {
  std::int64_t count = 0;
  Instant first;
  Instant last;
  std::map<std::string, std::int64_t> tools;
};

}  // namespace

std::string AgentPresence::clientTitle(const ToolActivityLog::Caller& caller) {
  std::string name = JobOriginNames::displayName(caller.origin);
  if (!caller.sessionKind) return name;
  std::string owner;
  if (!caller.sessionAppID) {
    owner = "?";
  } else if (*caller.sessionAppID == AppID::portfolio) {
    owner = TW_L("portfolio", "Owner of an embedded agent panel: the portfolio-wide panel");
  } else {
    owner = *caller.sessionAppID;
  }
  return fillPattern(TW_L("%s · panel %s", "Agent client name, e.g. 'Claude Code · panel sudoku' (an app's embedded panel)"),
                     {name, owner});
}

std::string AgentPresence::Client::groupKey(const ToolActivityLog::Caller& caller) {
  return caller.origin + "|" + caller.sessionKind.value_or("") + "|" + caller.sessionAppID.value_or("") + "|" +
         caller.cwd.value_or("");
}

std::string AgentPresence::Client::subtitleFor(const ToolActivityLog::Caller& caller) {
  if (caller.cwd && !caller.cwd->empty()) {
    std::string_view path = *caller.cwd;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (path == "/") last = "/";
    if (!last.empty() && last != "/") return std::string(last);
  }
  if (caller.clientName && !caller.clientName->empty()) return *caller.clientName;
  return caller.origin;
}

const AgentPresence& AgentPresence::empty() {
  static const AgentPresence shared{};
  return shared;
}

std::int64_t AgentPresence::persistentClients() const {
  std::int64_t sum = 0;
  for (const Client& client : clients) {
    if (!client.isOneShot) sum += client.connections;
  }
  return sum;
}

bool AgentPresence::hasTransientActivity() const {
  return !bursts.empty() || std::any_of(clients.begin(), clients.end(), [](const Client& c) { return c.isOneShot; });
}

AgentPresence AgentPresence::build(const ToolActivityLog::Snapshot& snapshot, Instant now, double window) {
  // 1. Running calls per connection.
  std::unordered_map<std::string, std::int64_t> running;
  for (const auto& call : snapshot.active) ++running[call.launch + "#" + std::to_string(call.connectionID)];

  std::unordered_map<std::string, Entry> entries;
  auto entryFor = [&](const ToolActivityLog::Caller& caller, Instant firstSeen) -> Entry& {
    auto [it, inserted] = entries.try_emplace(Client::groupKey(caller));
    if (inserted) {
      it->second.caller = caller;
      it->second.firstSeenAt = firstSeen;
    }
    return it->second;
  };

  // 2. Open connections that finished the handshake or made a call.
  for (const auto& connection : snapshot.connections) {
    if (connection.closedAt) continue;
    if (!connection.initializedAt && connection.calls <= 0) continue;
    auto found = running.find(connection.id);
    const std::int64_t runningCalls = found == running.end() ? 0 : found->second;
    Entry& entry = entryFor(connection.caller, connection.openedAt);
    entry.firstSeenAt = std::min(entry.firstSeenAt, connection.openedAt);
    entry.connections += 1;
    entry.calls += Client::isCLI(connection.caller) ? runningCalls : connection.calls;
    entry.inflight += runningCalls;
    takeLater(entry.lastCallAt, connection.lastCallAt);
  }

  // 3. Finished calls of the look-back, newest first; the walk stops at the first older one.
  const Instant lookbackStart = minus(now, burstLookback);
  const Instant windowStart = minus(now, window);
  std::unordered_map<std::string, Tally> tallies;
  for (const auto& call : snapshot.history) {
    const Instant t = call.finishedAt.value_or(call.startedAt);
    if (t < lookbackStart) break;
    const std::string key = Client::groupKey(call.caller);
    auto [it, inserted] = tallies.try_emplace(key);
    Tally& tally = it->second;
    if (inserted) {
      tally.first = call.startedAt;
      tally.last = t;
    }
    tally.count += 1;
    tally.first = std::min(tally.first, call.startedAt);
    tally.last = std::max(tally.last, t);
    tally.tools[call.tool] += 1;
    if (Client::isCLI(call.caller) && t >= windowStart) {
      Entry& entry = entryFor(call.caller, call.startedAt);
      entry.firstSeenAt = std::min(entry.firstSeenAt, call.startedAt);
      entry.calls += 1;
      takeLater(entry.lastCallAt, t);
    }
  }

  // 4. and 5. Client rows, persistent ones first.
  AgentPresence presence;
  for (auto& [key, entry] : entries) {
    const auto& caller = entry.caller;
    Client client;
    client.id = key;
    client.origin = caller.origin;
    client.title = clientTitle(caller);
    client.host = JobOriginNames::displayName(caller.origin);
    if (caller.sessionKind) client.panel = caller.sessionAppID;
    client.subtitle = Client::subtitleFor(caller);
    client.cwd = caller.cwd;
    client.isOneShot = Client::isCLI(caller);
    client.isEmbedded = caller.sessionKind.has_value();
    client.connections = entry.connections;
    client.calls = entry.calls;
    client.inflight = entry.inflight;
    client.lastCallAt = entry.lastCallAt;
    client.firstSeenAt = entry.firstSeenAt;
    presence.clients.push_back(std::move(client));
  }
  std::sort(presence.clients.begin(), presence.clients.end(), [](const Client& a, const Client& b) {
    if (a.isOneShot != b.isOneShot) return !a.isOneShot;
    if (!a.isOneShot && a.firstSeenAt != b.firstSeenAt) return a.firstSeenAt < b.firstSeenAt;
    return a.id < b.id;
  });

  // 6. Bursts.
  for (const auto& [key, tally] : tallies) {
    if (tally.count < burstMinCalls) continue;
    if (tally.last < windowStart) continue;
    const double span = Seconds(tally.last - tally.first).count();
    if (span < burstMinSpan && tally.count < burstAnySpanCalls) continue;
    const std::string* topTool = nullptr;
    std::int64_t topCount = 0;
    for (const auto& [tool, count] : tally.tools) {  // ascending names: the first of equal counts wins
      if (count > topCount) {
        topTool = &tool;
        topCount = count;
      }
    }
    if (!topTool || static_cast<double>(topCount) < static_cast<double>(tally.count) * burstToolShare) continue;
    Burst burst;
    burst.id = key;
    burst.title = key;
    for (const auto& call : snapshot.history) {
      if (Client::groupKey(call.caller) == key) {
        burst.origin = call.caller.origin;
        burst.title = clientTitle(call.caller);
        burst.cwd = call.caller.cwd;
        break;
      }
    }
    burst.calls = tally.count;
    burst.seconds = std::clamp(span, 1.0, 30.0);
    burst.tool = *topTool;
    presence.bursts.push_back(std::move(burst));
  }
  std::sort(presence.bursts.begin(), presence.bursts.end(), [](const Burst& a, const Burst& b) { return a.id < b.id; });
  return presence;
}

}  // namespace tw
