#include "TWDomain/StoreSync/ReleaseHistory.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tw {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool endsWithJSON(const std::string& name) {
  static constexpr std::string_view suffix = ".json";
  return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

const std::set<std::string>& ReleaseHistory::releaseLanes() {
  static const std::set<std::string> lanes = {
      "internal",       "beta",          "production",                "promote_to_production", "first_release",
      "ios_testflight", "ios_app_store", "ios_promote_to_production", "ios_first_release"};
  return lanes;
}

std::vector<DeployRecord> ReleaseHistory::records(const fs::path& jobsFolder, std::optional<std::size_t> limit) {
  std::vector<DeployRecord> decoded;
  std::error_code error;
  fs::directory_iterator it(jobsFolder, error);
  if (!error) {
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) break;
      const std::string name = it->path().filename().string();
      if (!endsWithJSON(name)) continue;
      auto bytes = readWhole(it->path());
      if (!bytes) continue;
      try {
        decoded.push_back(DeployRecord::fromJSON(JSONValue::parse(*bytes)));
      } catch (const std::exception&) {
        // Not a deploy record (yet): skipped without a word.
      }
    }
  }
  std::stable_sort(decoded.begin(), decoded.end(),
                   [](const DeployRecord& a, const DeployRecord& b) { return a.startedAt > b.startedAt; });
  if (limit && decoded.size() > *limit) decoded.resize(*limit);
  return decoded;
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
  return recentRecords(records(jobsFolder), appId, limit);
}

std::optional<DeployRecord> ReleaseHistory::lastSuccessfulRelease(const fs::path& jobsFolder,
                                                                  const std::string& appId) {
  for (auto& record : releaseRecords(records(jobsFolder), appId)) {
    if (record.status == "succeeded") return std::move(record);
  }
  return std::nullopt;
}

std::vector<ReleaseAgeAppSummary> ReleaseHistory::releaseAges(const fs::path& jobsFolder,
                                                              const std::vector<std::string>& appIds, Instant now) {
  return releaseAges(records(jobsFolder), appIds, now);
}

std::vector<ReleaseAgeAppSummary> ReleaseHistory::releaseAges(const std::vector<DeployRecord>& records,
                                                              const std::vector<std::string>& appIds, Instant now) {
  const std::set<std::string> requested(appIds.begin(), appIds.end());
  std::map<std::string, const DeployRecord*> chosen;
  for (const auto& record : records) {
    if (!requested.count(record.appId) || chosen.count(record.appId)) continue;
    if (!releaseLanes().count(record.lane) || record.status != "succeeded") continue;
    chosen.emplace(record.appId, &record);
  }
  std::vector<ReleaseAgeAppSummary> summaries;
  for (const auto& appId : appIds) {
    ReleaseAgeAppSummary summary{appId, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    if (auto found = chosen.find(appId); found != chosen.end()) {
      const DeployRecord& release = *found->second;
      const Instant at = release.finishedAt.value_or(release.startedAt);
      summary.lastReleaseAgeDays = ageInDays(at, now);
      summary.lastReleaseAt = at;
      summary.lastVersion = release.versionAfter;
      summary.lastPlatform = release.platform;
    }
    summaries.push_back(std::move(summary));
  }
  return summaries;
}

std::int64_t ReleaseHistory::ageInDays(Instant from, Instant to) {
  using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;
  return (std::chrono::floor<Days>(to) - std::chrono::floor<Days>(from)).count();
}

}  // namespace tw
