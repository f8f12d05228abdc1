#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// One lane run as its job record file (<jobs folder>/<job id>.json) holds it.
struct DeployRecord {
  std::string id;
  std::string appId;
  std::optional<std::string> pkg;
  std::string lane;
  std::string platform = "android";
  Instant startedAt{};
  std::optional<Instant> finishedAt;
  std::optional<std::int64_t> exitCode;
  std::string status = "running";
  bool bumpVersion = false;
  std::optional<double> rollout;
  std::optional<std::string> versionBefore;
  std::optional<std::string> versionAfter;
  std::optional<std::int64_t> aabVersionCode;
  std::optional<std::string> aabVersionName;
  std::optional<std::string> track;
  std::optional<std::string> releaseStatus;
  std::optional<std::string> summary;
  std::optional<JSONValue> selection;
  std::optional<std::string> selectionSummary;
  std::optional<JSONValue> uploadReceipt;
  std::optional<std::string> releaseOutcome;
  std::optional<std::string> publicAvailability;
  std::optional<JSONValue> releaseReadiness;
  std::optional<std::vector<std::string>> nextActions;

  // Absent optionals are left out; dates in the record form (ISODate::string).
  JSONValue toJSON() const;
  // Rejects the whole record (JSONDecodeError) on a missing id, appId, lane or startedAt, on any
  // value of the wrong kind, and on an unreadable date; null counts as absent.
  static DeployRecord fromJSON(const JSONValue& json);

  bool operator==(const DeployRecord&) const = default;
};

}  // namespace tw
