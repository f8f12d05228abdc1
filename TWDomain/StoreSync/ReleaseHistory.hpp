#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWDomain/StoreSync/DeployRecord.hpp"

namespace tw {

// How long ago one app last shipped a successful release; all but `appId` absent when never.
struct ReleaseAgeAppSummary {
  std::string appId;
  std::optional<std::int64_t> lastReleaseAgeDays;
  std::optional<Instant> lastReleaseAt;
  std::optional<std::string> lastVersion;
  std::optional<std::string> lastPlatform;
  bool operator==(const ReleaseAgeAppSummary&) const = default;
};

// Reads the job records of the jobs folder back as deploy records. Never fails: a folder that
// cannot be listed reads as empty, and files that cannot be read or decoded are skipped.
// Blocks on file I/O on the caller's thread.
struct ReleaseHistory {
  ReleaseHistory() = delete;

  // The lanes whose runs are releases; metadata-only lanes are not.
  static const std::set<std::string>& releaseLanes();

  // Every readable record, latest startedAt first (ties keep listing order); the first `limit`.
  static std::vector<DeployRecord> records(const std::filesystem::path& jobsFolder,
                                           std::optional<std::size_t> limit = std::nullopt);
  // The app's records on every lane, latest startedAt first; cheaper than filtering `records`.
  static std::vector<DeployRecord> appRecords(const std::filesystem::path& jobsFolder, const std::string& appId);
  // The app's records on release lanes, in the given order.
  static std::vector<DeployRecord> releaseRecords(const std::vector<DeployRecord>& records,
                                                  const std::string& appId);
  static std::vector<DeployRecord> recentRecords(const std::vector<DeployRecord>& records,
                                                 const std::string& appId, std::size_t limit);
  static std::vector<DeployRecord> recordsForApps(const std::filesystem::path& jobsFolder,
                                                  const std::string& appId, std::size_t limit);
  // The app's newest release record whose status is "succeeded".
  static std::optional<DeployRecord> lastSuccessfulRelease(const std::filesystem::path& jobsFolder,
                                                           const std::string& appId);
  static ReleaseAgeAppSummary releaseAge(const std::filesystem::path& jobsFolder, const std::string& appId, Instant now);
  // One summary per requested id, in the request's order, from one read of the folder.
  static std::vector<ReleaseAgeAppSummary> releaseAges(const std::filesystem::path& jobsFolder,
                                                       const std::vector<std::string>& appIds, Instant now);
  static std::vector<ReleaseAgeAppSummary> releaseAges(const std::vector<DeployRecord>& records,
                                                       const std::vector<std::string>& appIds, Instant now);
  // Whole UTC calendar days from `from` to `to`; negative when `from` is on a later day.
  static std::int64_t ageInDays(Instant from, Instant to);
};

}  // namespace tw
