#pragma once
// The entries of the Agents screen's two long lists, folded from the snapshot's records: closed
// command-line connections gathered per caller, and runs of three or more like calls. Pure.
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw {

struct ConnectionItem {
  enum class Kind { single, oneShots };
  Kind kind = Kind::single;
  std::string key;  // oneShots: the callers' group key
  std::vector<ToolActivityLog::ConnectionRecord> records;

  std::string id() const;
  bool operator==(const ConnectionItem&) const = default;
};

struct HistoryItem {
  enum class Kind { call, run };
  Kind kind = Kind::call;
  std::string runID;  // run: stable across newer calls joining it and older ones dropping out
  std::vector<ToolActivityLog::CallRecord> records;

  std::string id() const;
  bool operator==(const HistoryItem&) const = default;
};

// tool|outcome|errorCode|appID|caller group key, each absent part as empty text.
std::string runKey(const ToolActivityLog::CallRecord& call);
// "ok", "error", "cancelled", "failed", or empty for a call without an outcome.
std::string outcomeText(const ToolActivityLog::CallRecord& call);

std::vector<ConnectionItem> groupConnectionItems(const std::vector<ToolActivityLog::ConnectionRecord>& records);
std::vector<HistoryItem> foldHistoryRuns(const std::vector<ToolActivityLog::CallRecord>& calls);

// "under a minute", "12m", "3h 04m", "2d 5h".
std::string formatUptime(Instant start, Instant now);

}  // namespace tw
