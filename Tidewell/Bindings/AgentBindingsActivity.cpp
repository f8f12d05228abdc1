// "agent_activity_get" and "system_errors": the gateway's record of agent calls and the error
// journal, read back for agents.
#include <algorithm>
#include <cmath>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWDomain/Gateway/AgentPresence.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/PendingServices.hpp"

namespace tw::AgentBindings::detail {

namespace {

constexpr std::int64_t kSnapshotHistory = 500;
constexpr double kBurstWindowSeconds = 8;
constexpr std::size_t kSummaryMessageCharacters = 200;

bool passes(const ToolActivityLog::CallRecord& call, const std::optional<std::string>& tool,
            const std::optional<std::string>& origin) {
  if (tool && call.tool != *tool) return false;
  if (origin && call.caller.origin != *origin) return false;
  return true;
}

double perSecond(std::int64_t calls, double seconds) {
  const double rate = static_cast<double>(calls) / std::max(seconds, 1.0);
  return std::round(rate * 10) / 10;
}

// The first `count` characters (code points) of a UTF-8 text.
std::string prefixCharacters(const std::string& text, std::size_t count) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {
      if (characters == count) return text.substr(0, i);
      ++characters;
    }
  }
  return text;
}

// The journal is redacted when written, but a file may come from an older build or a hand edit:
// nothing leaves for an agent unchecked.
ErrorJournal::Record redacted(ErrorJournal::Record record) {
  record.message = SecretsRedactor::redact(record.message);
  if (record.category) record.category = SecretsRedactor::redact(*record.category);
  std::map<std::string, std::string> context;
  for (const auto& [key, value] : record.context)
    context[SecretsRedactor::redact(key)] = SecretsRedactor::redact(value);
  record.context = std::move(context);
  return record;
}

JSONValue summaryOf(const std::vector<ErrorJournal::Record>& records) {
  struct Group {
    JSONValue head;
    std::int64_t count = 0;
  };
  std::vector<std::string> order;
  std::map<std::string, Group> groups;
  for (const ErrorJournal::Record& record : records) {
    const std::string message = prefixCharacters(record.message, kSummaryMessageCharacters);
    const std::string key = record.source + "|" + record.category.value_or("") + "|" + message;
    auto found = groups.find(key);
    if (found == groups.end()) {
      order.push_back(key);
      found = groups
                  .emplace(key, Group{JSONValue::object({
                                          {"source", record.source},
                                          {"category", record.category ? JSONValue(*record.category) : JSONValue()},
                                          {"level", record.level == ErrorJournal::Level::warning ? "warning" : "error"},
                                          {"message", message},
                                          {"lastAt", record.ts},
                                      }),
                                      0})
                  .first;
    }
    found->second.count += 1 + std::max<std::int64_t>(record.repeats, 0);
  }
  JSONValue::Array list;
  for (const std::string& key : order) {
    JSONValue group = groups[key].head;
    group.set("count", groups[key].count);
    list.push_back(std::move(group));
  }
  return JSONValue(std::move(list));
}

}  // namespace

Handler agentActivityHandler(const Surface& surface) {
  return [activity = surface.activity](const ToolCall& call) -> JSONValue {
    if (!activity) throw ServiceUnavailable("Agent activity");
    const ToolArguments& args = call.args;
    const std::int64_t limit = std::max<std::int64_t>(args.intValue("limit", 50), 0);
    const std::optional<std::string> tool = args.string("tool");
    const std::optional<std::string> origin = args.string("origin");
    std::optional<ToolActivityLog::Outcome> outcome;
    if (auto text = args.string("outcome")) outcome = activityOutcomeFromString(*text);
    const bool includeClosed = args.boolValue("includeClosed", true);

    const ToolActivityLog::Snapshot snapshot = activity->snapshot(kSnapshotHistory);
    const Instant now = std::chrono::system_clock::now();

    JSONValue result = JSONValue::object({{"launch", snapshot.launch}});
    if (args.includes("connections")) {
      JSONValue::Array connections;
      for (const auto& connection : snapshot.connections) {
        if (!includeClosed && connection.closedAt) continue;
        connections.push_back(connection.jsonValue(snapshot.inflight(connection.connectionID, connection.launch)));
      }
      result.set("connections", JSONValue(std::move(connections)));
    }
    if (args.includes("active")) {
      JSONValue::Array active;
      for (const auto& running : snapshot.active)
        if (passes(running, tool, origin)) active.push_back(running.jsonValue(now));
      result.set("active", JSONValue(std::move(active)));
    }
    if (args.includes("history")) {
      JSONValue::Array history;
      for (const auto& past : snapshot.history) {
        if (static_cast<std::int64_t>(history.size()) >= limit) break;
        if (!passes(past, tool, origin)) continue;
        if (outcome && past.outcome != outcome) continue;
        history.push_back(past.jsonValue(now));
      }
      result.set("history", JSONValue(std::move(history)));
    }
    if (args.includes("tools")) {
      JSONValue::Array tools;
      for (const auto& stats : snapshot.tools)
        if (!tool || stats.tool == *tool) tools.push_back(stats.jsonValue());
      result.set("tools", JSONValue(std::move(tools)));
    }

    JSONValue::Array bursts;
    for (const auto& burst : AgentPresence::build(snapshot, now, kBurstWindowSeconds).bursts) {
      bursts.push_back(JSONValue::object({
          {"origin", burst.origin},
          {"cwd", burst.cwd ? JSONValue(*burst.cwd) : JSONValue()},
          {"tool", burst.tool},
          {"calls", burst.calls},
          {"perSecond", perSecond(burst.calls, burst.seconds)},
      }));
    }
    result.set("bursts", JSONValue(std::move(bursts)));

    std::int64_t openConnections = 0;
    for (const auto& connection : snapshot.connections)
      if (!connection.closedAt) ++openConnections;
    result.set("totals",
               JSONValue::object({
                   {"lifetimeCalls", snapshot.lifetimeCalls},
                   {"lifetimeErrors", snapshot.lifetimeErrors},
                   {"retainedCalls", snapshot.retainedCalls},
                   {"openConnections", openConnections},
                   {"activeCalls", static_cast<std::int64_t>(snapshot.active.size())},
                   {"oldestRetainedAt", snapshot.oldestRetainedAt
                                            ? JSONValue(ToolActivityLog::isoString(*snapshot.oldestRetainedAt))
                                            : JSONValue()},
               }));
    return result;
  };
}

Handler systemErrorsHandler() {
  return [](const ToolCall& call) -> JSONValue {
    std::shared_ptr<ErrorJournal> journal = ErrorJournal::shared();
    if (!journal)
      throw AgentError::notReady("booting", "the error journal starts once this instance owns the state directory");

    const ToolArguments& args = call.args;
    const std::int64_t limit = std::clamp<std::int64_t>(args.intValue("limit", 100), 1, 1000);
    std::optional<Instant> since;
    if (auto text = args.string("since")) {
      since = ISODate::parsePlain(*text);
      if (!since) since = ErrorJournal::parseTimestamp(*text);
      if (!since) throw AgentError::badInput("ISO 8601 time, e.g. 2026-10-05T00:00:00Z", "since");
    }
    std::optional<ErrorJournal::Level> level;
    if (auto text = args.string("level")) level = errorJournalLevelFromString(*text);
    const std::optional<std::string> source = args.string("source");
    const std::optional<std::string> query = args.string("query");
    const bool summary = args.boolValue("summary", false);

    return BlockingIO::run([&]() -> JSONValue {
      std::vector<ErrorJournal::Record> records;
      for (auto& record : journal->read(static_cast<std::size_t>(limit), since, source, level, query))
        records.push_back(redacted(std::move(record)));

      JSONValue::Array encoded;
      for (const auto& record : records) encoded.push_back(record.toJSON());
      JSONValue::Array files;
      std::int64_t totalBytes = 0;
      for (const auto& file : journal->journalFiles()) {
        files.push_back(JSONValue::object({{"name", file.name}, {"bytes", file.bytes}}));
        totalBytes += file.bytes;
      }

      JSONValue result = JSONValue::object({
          {"records", JSONValue(std::move(encoded))},
          {"count", static_cast<std::int64_t>(records.size())},
          {"directory", journal->directory().string()},
          {"files", JSONValue(std::move(files))},
          {"totalBytes", totalBytes},
          {"maxTotalBytes", journal->policy().maxTotalBytes()},
      });
      if (summary) result.set("summary", summaryOf(records));
      return result;
    });
  };
}

}  // namespace tw::AgentBindings::detail
