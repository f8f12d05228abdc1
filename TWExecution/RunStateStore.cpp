#include "TWExecution/RunStateStore.hpp"

#include <chrono>
#include <stdexcept>

namespace tw {

namespace {

const JSONValue& requiredField(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (value == nullptr) throw std::runtime_error("missing key " + std::string(key));
  return *value;
}

std::string requiredText(const JSONValue& json, std::string_view key) {
  auto text = requiredField(json, key).stringValue();
  if (!text) throw std::runtime_error(std::string(key) + " is not a text");
  return *text;
}

Instant wholeSeconds(Instant instant) { return std::chrono::floor<std::chrono::seconds>(instant); }

}  // namespace

std::string toString(RunMode mode) {
  switch (mode) {
    case RunMode::debug: return "debug";
    case RunMode::profile: return "profile";
    case RunMode::release: return "release";
  }
  return "debug";
}

std::optional<RunMode> runModeFromString(std::string_view text) {
  if (text == "debug") return RunMode::debug;
  if (text == "profile") return RunMode::profile;
  if (text == "release") return RunMode::release;
  return std::nullopt;
}

JSONValue LastRunRecord::toJSON() const {
  return JSONValue::object({{"app_id", appId},
                            {"device_id", deviceId},
                            {"mode", toString(mode)},
                            {"started_at", ISODate::encodePlainJSON(startedAt)}});
}

LastRunRecord LastRunRecord::fromJSON(const JSONValue& json) {
  LastRunRecord record;
  record.appId = requiredText(json, "app_id");
  record.deviceId = requiredText(json, "device_id");
  auto mode = runModeFromString(requiredText(json, "mode"));
  if (!mode) throw std::runtime_error("unknown run mode");
  record.mode = *mode;
  record.startedAt = ISODate::decodePlainJSON(requiredField(json, "started_at"));
  return record;
}

JSONValue RunStateFile::toJSON() const {
  JSONValue runs = JSONValue::array();
  for (const auto& record : lastRuns) runs.push(record.toJSON());
  return JSONValue::object({{"schema_version", schemaVersion}, {"last_runs", std::move(runs)}});
}

RunStateFile RunStateFile::fromJSON(const JSONValue& json) {
  RunStateFile file;
  auto version = requiredField(json, "schema_version").intValue();
  if (!version) throw std::runtime_error("schema_version is not a number");
  file.schemaVersion = *version;
  const auto* runs = requiredField(json, "last_runs").arrayValue();
  if (runs == nullptr) throw std::runtime_error("last_runs is not an array");
  for (const auto& run : *runs) file.lastRuns.push_back(LastRunRecord::fromJSON(run));
  return file;
}

RunStateStore::RunStateStore(const TWPaths& paths) : store_(paths.stateFile("run-state.json")) {}

void RunStateStore::recordStart(const std::string& appID, const std::string& jobID, const std::string& deviceID,
                                RunMode mode) {
  {
    std::lock_guard guard(lock_);
    active_[appID] = ActiveRun{jobID, deviceID, mode};
  }
  lastRuns();
  {
    std::lock_guard guard(lock_);
    (*lastRunsCache_)[appID] = LastRunRecord{appID, deviceID, mode, wholeSeconds(std::chrono::system_clock::now())};
  }
  persist();
}

void RunStateStore::clearActive(const std::string& appID, const std::optional<std::string>& jobID) {
  std::lock_guard guard(lock_);
  auto found = active_.find(appID);
  if (found == active_.end()) return;
  if (jobID && *jobID != found->second.jobID) return;
  active_.erase(found);
}

std::optional<ActiveRun> RunStateStore::activeRun(const std::string& appID) {
  std::lock_guard guard(lock_);
  auto found = active_.find(appID);
  if (found == active_.end()) return std::nullopt;
  return found->second;
}

std::map<std::string, ActiveRun> RunStateStore::activeRuns() {
  std::lock_guard guard(lock_);
  return active_;
}

void RunStateStore::recordError(const std::string& appID, const std::string& jobID, std::int64_t exitCode,
                                const std::optional<std::string>& deviceID, std::vector<std::string> tail) {
  std::lock_guard guard(lock_);
  lastErrors_[appID] = RunLastError{jobID, exitCode, deviceID, std::move(tail), std::chrono::system_clock::now()};
}

std::optional<RunLastError> RunStateStore::lastError(const std::string& appID) {
  std::lock_guard guard(lock_);
  auto found = lastErrors_.find(appID);
  if (found == lastErrors_.end()) return std::nullopt;
  return found->second;
}

void RunStateStore::clearLastError(const std::string& appID) {
  std::lock_guard guard(lock_);
  lastErrors_.erase(appID);
}

std::optional<LastRunRecord> RunStateStore::lastRun(const std::string& appID) {
  auto runs = lastRuns();
  auto found = runs.find(appID);
  if (found == runs.end()) return std::nullopt;
  return found->second;
}

std::map<std::string, LastRunRecord> RunStateStore::lastRuns() {
  {
    std::lock_guard guard(lock_);
    if (lastRunsCache_) return *lastRunsCache_;
  }
  std::map<std::string, LastRunRecord> loaded;
  if (auto file = store_.load()) {
    for (auto& record : file->lastRuns) loaded[record.appId] = std::move(record);  // a later duplicate wins
  }
  std::lock_guard guard(lock_);
  if (!lastRunsCache_) lastRunsCache_ = std::move(loaded);
  return *lastRunsCache_;
}

void RunStateStore::persist() {
  // The snapshot is taken once this write's turn has come, so the last write carries the newest map.
  std::lock_guard order(writeOrder_);
  RunStateFile file;
  {
    std::lock_guard guard(lock_);
    if (lastRunsCache_) {
      for (const auto& [appID, record] : *lastRunsCache_) file.lastRuns.push_back(record);
    }
  }
  try {
    store_.save(file);
  } catch (...) {
    // The memory copy stays the authority; the next start writes it again.
  }
}

}  // namespace tw
