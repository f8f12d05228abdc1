#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/StateStore.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw {

enum class RunMode { debug, profile, release };
std::string toString(RunMode mode);
std::optional<RunMode> runModeFromString(std::string_view text);

// The live run of one app (memory only).
struct ActiveRun {
  std::string jobID;
  std::string deviceID;
  RunMode mode = RunMode::debug;
  bool operator==(const ActiveRun&) const = default;
};

// The last failed run of one app (memory only).
struct RunLastError {
  std::string jobID;
  std::int64_t exitCode = 0;
  std::optional<std::string> deviceID;
  std::vector<std::string> tail;
  Instant timestamp{};
  bool operator==(const RunLastError&) const = default;
};

// The last run started for one app; kept in state/run-state.json.
struct LastRunRecord {
  std::string appId;
  std::string deviceId;
  RunMode mode = RunMode::debug;
  Instant startedAt{};
  JSONValue toJSON() const;
  static LastRunRecord fromJSON(const JSONValue& json);
  bool operator==(const LastRunRecord&) const = default;
};

struct RunStateFile {
  static constexpr long long currentSchemaVersion = 1;
  long long schemaVersion = currentSchemaVersion;
  std::vector<LastRunRecord> lastRuns;
  JSONValue toJSON() const;
  static RunStateFile fromJSON(const JSONValue& json);
};

// Per app: the live run, the last failure and the last run started (only the last survives a
// restart). Any thread may call; the file is read once, on first need, and rewritten whole after
// every recorded start.
class RunStateStore {
 public:
  explicit RunStateStore(const TWPaths& paths);

  void recordStart(const std::string& appID, const std::string& jobID, const std::string& deviceID, RunMode mode);
  // Removes the app's live run unless a job id is given and names another (newer) run.
  void clearActive(const std::string& appID, const std::optional<std::string>& jobID);
  std::optional<ActiveRun> activeRun(const std::string& appID);
  std::map<std::string, ActiveRun> activeRuns();
  void recordError(const std::string& appID, const std::string& jobID, std::int64_t exitCode,
                   const std::optional<std::string>& deviceID, std::vector<std::string> tail);
  std::optional<RunLastError> lastError(const std::string& appID);
  void clearLastError(const std::string& appID);
  std::optional<LastRunRecord> lastRun(const std::string& appID);
  std::map<std::string, LastRunRecord> lastRuns();

 private:
  void persist();

  StateStore<RunStateFile> store_;
  std::mutex lock_;
  std::mutex writeOrder_;  // writes reach the file in the order their snapshots were taken
  std::map<std::string, ActiveRun> active_;
  std::map<std::string, RunLastError> lastErrors_;
  std::optional<std::map<std::string, LastRunRecord>> lastRunsCache_;
};

}  // namespace tw
