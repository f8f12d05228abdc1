#include "Tidewell/Window/Screens/Agents/AgentActivityItems.hpp"

#include <cstdio>
#include <map>

#include "TWCore/Localization.hpp"
#include "TWDomain/Gateway/AgentPresence.hpp"

namespace tw {

std::string ConnectionItem::id() const {
  if (kind == Kind::oneShots) return "one-shot:" + key;
  return records.empty() ? std::string() : records.front().id;
}

std::string HistoryItem::id() const {
  if (kind == Kind::run) return runID;
  return records.empty() ? std::string() : records.front().id;
}

std::string outcomeText(const ToolActivityLog::CallRecord& call) {
  return call.outcome ? toString(*call.outcome) : std::string();
}

std::string runKey(const ToolActivityLog::CallRecord& call) {
  return call.tool + "|" + outcomeText(call) + "|" + call.errorCode.value_or("") + "|" + call.appID.value_or("") +
         "|" + AgentPresence::Client::groupKey(call.caller);
}

std::vector<ConnectionItem> groupConnectionItems(const std::vector<ToolActivityLog::ConnectionRecord>& records) {
  std::vector<ConnectionItem> items;
  std::map<std::string, std::size_t> groupAt;
  for (const auto& record : records) {
    if (record.isOpen() || !AgentPresence::Client::isCLI(record.caller)) {
      items.push_back({ConnectionItem::Kind::single, {}, {record}});
      continue;
    }
    const std::string key = AgentPresence::Client::groupKey(record.caller);
    const auto found = groupAt.find(key);
    if (found != groupAt.end() && items[found->second].kind == ConnectionItem::Kind::oneShots) {
      items[found->second].records.push_back(record);
    } else {
      groupAt[key] = items.size();
      items.push_back({ConnectionItem::Kind::oneShots, key, {record}});
    }
  }
  return items;
}

namespace {

void closeRun(std::vector<ToolActivityLog::CallRecord>& run, const std::string& key, bool tail,
              std::vector<HistoryItem>& items) {
  if (run.size() < 3) {
    for (auto& call : run) items.push_back({HistoryItem::Kind::call, {}, {std::move(call)}});
  } else {
    std::string id = tail ? "run-tail-" + key : "run-" + run.back().id;
    items.push_back({HistoryItem::Kind::run, std::move(id), std::move(run)});
  }
  run.clear();
}

}  // namespace

std::vector<HistoryItem> foldHistoryRuns(const std::vector<ToolActivityLog::CallRecord>& calls) {
  std::vector<HistoryItem> items;
  std::vector<ToolActivityLog::CallRecord> run;
  std::string currentKey;
  for (const auto& call : calls) {
    std::string key = runKey(call);
    if (!run.empty() && key != currentKey) closeRun(run, currentKey, false, items);
    if (run.empty()) currentKey = std::move(key);
    run.push_back(call);
  }
  if (!run.empty()) closeRun(run, currentKey, true, items);
  return items;
}

std::string formatUptime(Instant start, Instant now) {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
  if (seconds < 60) return TW_L("under a minute", "Gateway uptime shorter than a minute");
  if (seconds < 3600) return std::to_string(seconds / 60) + "m";
  char text[48];
  if (seconds < 86400) {
    std::snprintf(text, sizeof text, "%lldh %02lldm", seconds / 3600, (seconds / 60) % 60);
  } else {
    std::snprintf(text, sizeof text, "%lldd %lldh", seconds / 86400, (seconds / 3600) % 24);
  }
  return text;
}

}  // namespace tw
