#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/AggregatorStatus.hpp"
#include "TWDomain/Analytics/CrashItem.hpp"

namespace tw {

// Why a sweep did not read one app's crashes, wholly or in part.
struct AppCrashError {
  enum class Status { needsCrashlyticsExport, awaitingFirstEvent, needsReauth, error };

  std::string appId;
  std::string appName;
  Status status = Status::error;
  std::optional<std::string> detail;

  // The long "No Firebase project found" hint for that detail; any other detail unchanged.
  static std::optional<std::string> displayMessage(const std::optional<std::string>& detail);
  JSONValue toJSON() const;
  static AppCrashError fromJSON(const JSONValue& json);
  bool operator==(const AppCrashError&) const = default;
};

std::string toString(AppCrashError::Status status);
std::optional<AppCrashError::Status> appCrashErrorStatusFromString(std::string_view text);

// The portfolio's crash picture, kept in crash-aggregator-state.json between sweeps.
struct PortfolioCrashSnapshot {
  std::optional<std::int64_t> schemaVersion;
  std::optional<Instant> fetchedAt;
  AggregatorStatus status = AggregatorStatus::missing;
  std::int64_t totalUrgent = 0;
  std::optional<std::int64_t> totalUrgentAll;
  std::vector<AggregatedCrashItem> topCrashes;
  std::vector<AppCrashError> appErrors;

  JSONValue toJSON() const;
  static PortfolioCrashSnapshot fromJSON(const JSONValue& json);
  bool operator==(const PortfolioCrashSnapshot&) const = default;
};

// What a sweep gives its caller; not stored.
struct CrashAggregatorResult {
  std::int64_t totalUrgent = 0;
  std::int64_t appsWithCrashes = 0;
  std::int64_t appsWithErrors = 0;
  bool operator==(const CrashAggregatorResult&) const = default;
};

// The reader and writers of crash-aggregator-state.json in a given folder.
struct CrashAggregatorState {
  static constexpr const char* fileName = "crash-aggregator-state.json";
  // Absent, unreadable, another schema or invalid all read as no snapshot.
  static std::optional<PortfolioCrashSnapshot> read(const std::filesystem::path& folder);
  // Always written with schema version 1, compact, keys sorted; throws the file system's error.
  static void write(const std::filesystem::path& folder, const PortfolioCrashSnapshot& snapshot);
  // write under the one process-wide lock of this file.
  static void save(const std::filesystem::path& folder, const PortfolioCrashSnapshot& snapshot);
};

}  // namespace tw
