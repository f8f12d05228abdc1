#pragma once
// What the updater remembers between runs, kept in state/app-update.json under the data root.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "TWDomain/Updates/InstalledVersion.hpp"
#include "TWDomain/Updates/UpdateRelease.hpp"

namespace tw {

class TWPaths;

struct AppUpdateRecord {
  using Time = std::chrono::system_clock::time_point;
  std::optional<UpdateRelease> lastKnownRelease;
  std::optional<std::int64_t> notifiedBuild;
  std::optional<Time> notifiedAt;
  std::optional<std::int64_t> snoozedBuild;
  std::optional<Time> snoozedUntil;
  std::optional<std::int64_t> lastRunBuild;
  bool operator==(const AppUpdateRecord&) const = default;

  // Absent fields are left out; times are whole-second ISO 8601 texts ending in Z.
  JSONValue toJSON() const;
  // Throws JSONDecodeError on any field of the wrong kind or an unreadable time.
  static AppUpdateRecord fromJSON(const JSONValue& json);
};

class AppUpdateStore final {
 public:
  explicit AppUpdateStore(const TWPaths& paths);
  explicit AppUpdateStore(std::filesystem::path url) : url_(std::move(url)) {}

  const std::filesystem::path& url() const { return url_; }
  // The stored record, or an empty one when the file is missing or does not decode.
  AppUpdateRecord load() const;
  // Replaces the file atomically; throws the encoding or write error.
  void save(const AppUpdateRecord& record) const;

 private:
  std::filesystem::path url_;
  mutable std::mutex lock_;
};

}  // namespace tw
