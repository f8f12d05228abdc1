#pragma once
// Adopts tovrik's runtime state into Tidewell's own files, file by file and only where tovrik's
// copy is newer or adds something. tovrik's folder is only read.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TWCore/APICounter.hpp"

namespace tw {

class JSONValue;

struct LegacyRuntimeImporter {
  enum class Outcome { imported, unchanged, absent, skippedSchemaMismatch, skippedCorrupt, failed };
  struct Row {
    std::string file;
    Outcome outcome = Outcome::absent;
    std::string detail;
    bool operator==(const Row&) const = default;
  };
  struct Report {
    std::vector<Row> rows;
    std::vector<std::string> updatedAggregators;
    bool operator==(const Report&) const = default;
    JSONValue toJSON() const;
  };
  // What the owners of the files lend the import: the locks their own writers hold, so an
  // import and a sweep never lose each other's update, and the live quota counters.
  struct Deps {
    std::function<bool(const APICounter::QuotaFilePayload&)> mergeQuota;
    std::mutex* notifyStateLock = nullptr;
    std::mutex* crashSnapshotLock = nullptr;
    std::mutex* admobStateLock = nullptr;
    std::mutex* playInsightsLock = nullptr;
    std::mutex* certStateLock = nullptr;
  };

  static const std::vector<std::string>& files();
  static std::string_view toString(Outcome outcome);
  // Never throws: every problem becomes its file's row.
  static Report importAll(const std::filesystem::path& source, const std::filesystem::path& target, const Deps& deps);
};

}  // namespace tw
