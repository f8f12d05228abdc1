#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWDomain/StoreSync/DeployRecord.hpp"

namespace tw {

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
};

}  // namespace tw
