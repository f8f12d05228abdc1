#include "TWDomain/Analytics/CrashlyticsProvisioning.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Analytics/CrashStateStore.hpp"
#include "TWDomain/Analytics/CrashlyticsData.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

namespace {

// The walk of ios/ never follows links (ios/.symlinks leads into the package cache, whose
// example apps carry other people's Firebase files) and stops at these bounds.
constexpr int iosWalkMaxDepth = 8;
constexpr std::size_t iosWalkMaxEntries = 20000;

const char* noFirebaseProjectText =
    "No Firebase project found in .firebaserc / google-services.json / GoogleService-Info.plist";

std::optional<std::string> firebaseFileMember(const std::filesystem::path& file, const char* outer, const char* inner) {
  auto bytes = ProjectText::readBytes(file);
  if (!bytes) return std::nullopt;
  try {
    const JSONValue json = JSONValue::parse(*bytes);
    const JSONValue* section = json.objectValue() ? json[outer] : nullptr;
    const JSONValue* value = section && section->objectValue() ? (*section)[inner] : nullptr;
    return value ? value->stringValue() : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

struct IosWalk {
  std::size_t entriesSeen = 0;

  std::optional<std::string> search(const std::filesystem::path& folder, int depth) {
    if (depth > iosWalkMaxDepth) return std::nullopt;
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (++entriesSeen > iosWalkMaxEntries) break;
      entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries) {
      std::error_code statusError;
      const auto status = entry.symlink_status(statusError);
      if (statusError || std::filesystem::is_symlink(status)) continue;
      if (std::filesystem::is_regular_file(status) && entry.path().filename() == "GoogleService-Info.plist") {
        if (auto id = ProjectReader::googleServiceInfoProjectId(entry.path()); id && isPlausibleProjectID(*id)) return id;
      } else if (std::filesystem::is_directory(status)) {
        if (auto id = search(entry.path(), depth + 1)) return id;
      }
    }
    return std::nullopt;
  }
};

std::optional<std::string> androidIdFromGradle(const std::filesystem::path& projectFolder) {
  return ProjectReader::androidApplicationId(projectFolder);
}

bool hasExportTable(const std::optional<std::string>& bundleId, const char* platform,
                    const std::set<std::string>& tables) {
  if (!bundleId || bundleId->empty()) return false;
  try {
    return tables.contains(CrashlyticsData::tableName(*bundleId, platform));
  } catch (const std::exception&) {
    return false;  // no table can be named for it
  }
}

double provisioningWallClockSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void writeIgnoringFailure(const std::filesystem::path& runtimeDir, const std::string& appId,
                          const CrashStateEntry& entry, const std::function<double()>& clock) {
  try {
    CrashStateStore::write(runtimeDir, appId, entry, clock);
  } catch (const std::exception&) {
    // Derived data: the next call provisions again.
  }
}

CrashProvisionResult failedCrashProvision(CrashProvisionResult::Status status, std::string detail) {
  CrashProvisionResult result;
  result.status = status;
  result.detail = std::move(detail);
  return result;
}

}  // namespace

bool isPlausibleProjectID(std::string_view candidate) {
  static const Regex pattern("^[A-Za-z0-9][A-Za-z0-9._-]*$");
  return !candidate.empty() && candidate.size() <= 64 && pattern.matches(candidate);
}

std::optional<std::string> discoverFirebaseProjectId(const std::filesystem::path& projectFolder) {
  std::vector<std::optional<std::string>> candidates{firebaseFileMember(projectFolder / ".firebaserc", "projects", "default")};
  for (const auto& config : ProjectReader::androidFirebaseConfigs(projectFolder))
    candidates.push_back(firebaseFileMember(config, "project_info", "project_id"));
  for (const auto& candidate : candidates)
    if (candidate && isPlausibleProjectID(*candidate)) return candidate;
  std::error_code error;
  const auto iosStatus = std::filesystem::symlink_status(projectFolder / "ios", error);
  if (error || !std::filesystem::is_directory(iosStatus)) return std::nullopt;
  return IosWalk{}.search(projectFolder / "ios", 1);
}

namespace CrashlyticsProvisioning {

namespace {

CrashProvisionResult fromUsableEntry(const std::string& appId, const std::filesystem::path& runtimeDir,
                                     CrashStateEntry entry, const std::optional<std::string>& androidId,
                                     const std::optional<std::string>& iosId, const Deps& deps, double now) {
  bool android = entry.hasAndroidDataset.value_or(false);
  bool ios = entry.hasIosDataset.value_or(false);
  const bool complete = (!androidId || androidId->empty() || android) && (!iosId || iosId->empty() || ios);
  // A stamp from the future would put the recheck off for ever.
  const bool recentlyChecked = entry.provisionedAt && now - *entry.provisionedAt >= 0 &&
                               now - *entry.provisionedAt <= recheckAfterSeconds;
  if (!complete && !recentlyChecked) {
    try {
      const auto listed = deps.listDatasetTables(*entry.firebaseProjectId, CrashlyticsData::datasetId);
      const std::set<std::string> tables(listed.begin(), listed.end());
      android = android || hasExportTable(androidId, "ANDROID", tables);
      ios = ios || hasExportTable(iosId, "IOS", tables);
    } catch (const std::exception&) {
      // Not reported; the next listing waits another interval.
    }
    entry.hasAndroidDataset = android;
    entry.hasIosDataset = ios;
    writeIgnoringFailure(runtimeDir, appId, entry, [now] { return now; });
  }
  CrashProvisionResult result;
  result.status = CrashProvisionResult::Status::ok;
  result.firebaseProjectId = entry.firebaseProjectId;
  result.androidBundleId = androidId;
  result.iosBundleId = iosId;
  result.hasAndroidDataset = android;
  result.hasIosDataset = ios;
  return result;
}

}  // namespace

CrashProvisionResult provision(const std::string& appId, const std::filesystem::path& projectFolder,
                               const std::filesystem::path& runtimeDir, const std::string& serviceAccountEmail,
                               const Deps& deps, double now) {
  const std::optional<std::string> projectId = discoverFirebaseProjectId(projectFolder);
  const std::optional<std::string> androidId = androidIdFromGradle(projectFolder);
  const std::optional<std::string> iosId = ProjectReader::pbxprojBundleId(projectFolder);

  if (auto entry = CrashStateStore::read(runtimeDir, appId)) {
    const bool usable = entry->firebaseProjectId && !entry->firebaseProjectId->empty() &&
                        (!projectId || projectId == entry->firebaseProjectId) &&
                        entry->androidBundleId == androidId && entry->iosBundleId == iosId;
    if (usable) return fromUsableEntry(appId, runtimeDir, *entry, androidId, iosId, deps, now);
  }
  if (!projectId) return failedCrashProvision(CrashProvisionResult::Status::error, noFirebaseProjectText);

  std::string userToken;
  try {
    userToken = deps.loadUserADCToken();
  } catch (const GoogleCredsError& failure) {
    return failedCrashProvision(CrashProvisionResult::Status::needsReauth, failure.message());
  } catch (const std::exception& failure) {
    return failedCrashProvision(CrashProvisionResult::Status::needsReauth, failure.what());
  }

  CrashProvisionResult result;
  result.firebaseProjectId = projectId;
  result.androidBundleId = androidId;
  result.iosBundleId = iosId;
  auto failure = [&](const char* prefix, const std::exception& error, bool keepBundleIds) {
    result.status = CrashProvisionResult::Status::error;
    result.detail = prefix + std::string(error.what());
    if (!keepBundleIds) {
      result.androidBundleId.reset();
      result.iosBundleId.reset();
    }
    return result;
  };
  try {
    deps.bootstrap(*projectId, serviceAccountEmail, userToken);
  } catch (const std::exception& error) {
    return failure("GCP bootstrap: ", error, true);
  }
  const std::string consoleLink = deps.consoleRoot + "/project/" + *projectId + "/integrations";
  bool datasetFound = false;
  try {
    datasetFound = deps.datasetExists(*projectId, CrashlyticsData::datasetId);
  } catch (const std::exception& error) {
    return failure("BigQuery: ", error, false);
  }
  if (!datasetFound) {
    result.status = CrashProvisionResult::Status::needsCrashlyticsExport;
    result.consoleIntegrationsURL = consoleLink;
    result.detail = localized("Crashlytics → BigQuery export isn't enabled on Firebase project '") + *projectId +
                    localized("'. Open the Console link, click BigQuery → Link, then toggle Crashlytics on. "
                              "Historical crashes BEFORE you flip the toggle are NOT backfilled.");
    return result;
  }
  std::set<std::string> tables;
  try {
    const auto listed = deps.listDatasetTables(*projectId, CrashlyticsData::datasetId);
    tables.insert(listed.begin(), listed.end());
  } catch (const std::exception& error) {
    return failure("BigQuery list tables: ", error, false);
  }
  result.hasAndroidDataset = hasExportTable(androidId, "ANDROID", tables);
  result.hasIosDataset = hasExportTable(iosId, "IOS", tables);
  if (!result.hasAndroidDataset && !result.hasIosDataset) {
    result.status = CrashProvisionResult::Status::awaitingFirstEvent;
    result.consoleIntegrationsURL = consoleLink;
    result.detail = localized(
        "BigQuery export is linked. Waiting for the first crash event to land in BigQuery so the per-app table can be "
        "created (≤24h on daily export; minutes on Stream export).");
    return result;
  }
  writeIgnoringFailure(runtimeDir, appId,
                       {projectId, androidId, iosId, result.hasAndroidDataset, result.hasIosDataset, std::nullopt},
                       provisioningWallClockSeconds);
  result.status = CrashProvisionResult::Status::ok;
  return result;
}

}  // namespace CrashlyticsProvisioning
}  // namespace tw
