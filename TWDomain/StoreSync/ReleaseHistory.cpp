#include "TWDomain/StoreSync/ReleaseHistory.hpp"

#include "TWDomain/StoreSync/DeployRecordCache.hpp"

#include <algorithm>
#include <chrono>
#include <map>

namespace tw {

namespace fs = std::filesystem;

const std::set<std::string>& ReleaseHistory::releaseLanes() {
  static const std::set<std::string> lanes = {
      "internal",       "beta",          "production",                "promote_to_production", "first_release",
      "ios_testflight", "ios_app_store", "ios_promote_to_production", "ios_first_release"};
  return lanes;
}

namespace {

std::vector<DeployRecord> newestFirst(std::vector<DeployRecord> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const DeployRecord& a, const DeployRecord& b) { return a.startedAt > b.startedAt; });
  return records;
}

}  // namespace

std::vector<DeployRecord> ReleaseHistory::records(const fs::path& jobsFolder, std::optional<std::size_t> limit) {
  std::vector<DeployRecord> decoded = newestFirst(DeployRecordCache::recordsIn(jobsFolder));
  if (limit && decoded.size() > *limit) decoded.resize(*limit);
  return decoded;
}

std::vector<DeployRecord> ReleaseHistory::appRecords(const fs::path& jobsFolder, const std::string& appId) {
  return newestFirst(
      DeployRecordCache::recordsIn(jobsFolder, [&](const DeployRecord& record) { return record.appId == appId; }));
}

std::vector<DeployRecord> ReleaseHistory::releaseRecords(const std::vector<DeployRecord>& records,
                                                         const std::string& appId) {
  std::vector<DeployRecord> kept;
  for (const auto& record : records) {
    if (record.appId == appId && releaseLanes().count(record.lane)) kept.push_back(record);
  }
  return kept;
}

std::vector<DeployRecord> ReleaseHistory::recentRecords(const std::vector<DeployRecord>& records,
                                                        const std::string& appId, std::size_t limit) {
  auto kept = releaseRecords(records, appId);
  if (kept.size() > limit) kept.resize(limit);
  return kept;
}

std::vector<DeployRecord> ReleaseHistory::recordsForApps(const fs::path& jobsFolder, const std::string& appId,
                                                         std::size_t limit) {
  return recentRecords(appRecords(jobsFolder, appId), appId, limit);
}

std::optional<DeployRecord> ReleaseHistory::lastSuccessfulRelease(const fs::path& jobsFolder,
                                                                  const std::string& appId) {
  for (auto& record : releaseRecords(appRecords(jobsFolder, appId), appId)) {
    if (record.status == "succeeded") return std::move(record);
  }
  return std::nullopt;
}

namespace {

ReleaseAgeAppSummary ageSummary(const std::string& appId, const DeployRecord* release, Instant now) {
  ReleaseAgeAppSummary summary;
  summary.appId = appId;
  if (!release) return summary;
  const Instant at = release->finishedAt.value_or(release->startedAt);
  summary.lastReleaseAgeDays = ReleaseHistory::ageInDays(at, now);
  summary.lastReleaseAt = at;
  summary.lastVersion = release->versionAfter;
  summary.lastPlatform = release->platform;
  return summary;
}

std::int64_t utcDayNumber(Instant instant) {
  return std::chrono::floor<std::chrono::days>(instant.time_since_epoch()).count();
}

}  // namespace

std::int64_t ReleaseHistory::ageInDays(Instant from, Instant to) { return utcDayNumber(to) - utcDayNumber(from); }

ReleaseAgeAppSummary ReleaseHistory::releaseAge(const fs::path& jobsFolder, const std::string& appId, Instant now) {
  const std::optional<DeployRecord> release = lastSuccessfulRelease(jobsFolder, appId);
  return ageSummary(appId, release ? &*release : nullptr, now);
}

std::vector<ReleaseAgeAppSummary> ReleaseHistory::releaseAges(const fs::path& jobsFolder,
                                                              const std::vector<std::string>& appIds, Instant now) {
  if (appIds.empty()) return {};
  return releaseAges(records(jobsFolder), appIds, now);
}

std::vector<ReleaseAgeAppSummary> ReleaseHistory::releaseAges(const std::vector<DeployRecord>& all,
                                                              const std::vector<std::string>& appIds, Instant now) {
  std::vector<ReleaseAgeAppSummary> summaries;
  const std::set<std::string> wanted(appIds.begin(), appIds.end());
  std::map<std::string, const DeployRecord*> chosen;
  for (const DeployRecord& record : all) {
    if (!wanted.count(record.appId) || chosen.count(record.appId)) continue;
    if (!releaseLanes().count(record.lane) || record.status != "succeeded") continue;
    chosen[record.appId] = &record;
  }
  for (const std::string& appId : appIds) {
    auto found = chosen.find(appId);
    summaries.push_back(ageSummary(appId, found == chosen.end() ? nullptr : found->second, now));
  }
  return summaries;
}

}  // namespace tw
