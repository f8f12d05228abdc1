#include "TWDomain/StoreSync/AscListingPull.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "TWCore/Localization.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/StoreSync/PullServiceSupport.hpp"
#include "TWDomain/StoreSync/PulledListingRecord.hpp"
#include "TWDomain/StoreSync/ScreenshotFolders.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {


void createFolder(const fs::path& folder) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
}

// A plain write; its failure ends the run with the file-system error.
void writeBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  if (!out)
    throw fs::filesystem_error("cannot write the store icon", file, std::error_code(errno ? errno : EIO,
                                                                                    std::generic_category()));
}

// Refuses any target or removal that would land outside the project, links followed.
void checkInsideProject(const fs::path& projectRoot, const fs::path& path) {
  try {
    PathContainment::resolve(projectRoot, path, path.string());
  } catch (const std::exception&) {
    throw PullSpecError("path not under project root: " + path.string());
  }
}

}  // namespace

AscPull::Deps AscPull::Deps::live(std::shared_ptr<const ASCClient> client,
                                  std::function<Environment()> environmentProvider, PullDownloads::Context context) {
  Deps deps;
  deps.runDeliverDownload = [environmentProvider, context](const fs::path& projectRoot, const std::string& mode,
                                                           const std::string& source, const fs::path& staging,
                                                           const fs::path& logDir, const Environment& extra,
                                                           std::stop_token stop) {
    PullDownloads::Context call = context;
    call.stop = stop;
    const Environment base = environmentProvider ? environmentProvider() : Environment{};
    return PullDownloads::deliverDownload(projectRoot, mode, source, staging, logDir, extra, base, call);
  };
  deps.fetchStoreIcon = [client](const std::string& bundleId, const std::string& source, std::stop_token stop) {
    if (!client) throw std::runtime_error("no App Store Connect client");
    return client->fetchStoreIcon(bundleId, source, stop);
  };
  return deps;
}

AscPull::AscPull(Deps deps) : deps_(std::move(deps)), log_(TWLog::logger("asc-pull")) {}

AscPullResult AscPull::run(const fs::path& projectRoot, const fs::path& runtimeDir, const std::string& bundleId,
                           const AscPullSpec& spec, const std::vector<std::string>& availableLocales,
                           const Environment& extraEnvironment, const ApplyWrapper& applyWrapper,
                           std::stop_token stop) const {
  const fs::path stagingRoot = runtimeDir / "asc-pull-temp" / PullServiceSupport::newRunID();
  const fs::path logDir = runtimeDir / "asc-pull-logs";
  createFolder(stagingRoot);
  createFolder(logDir);

  const auto& requested = spec.locales.kind == PlayPullLocales::Kind::all ? availableLocales : spec.locales.codes;
  if (requested.empty()) throw PullFailedError(TW_L("No locales available to pull", "Pull failure"));
  const std::vector<std::string> locales = LocaleMap::normalizedList(requested, true);
  // Locales become folder names in the project; anything else is refused before any download.
  for (const auto& locale : locales) {
    if (!isValidLocale(locale))
      throw PullFailedError(DomainText::fill(TW_L("Not a locale code: '%@'", "Pull failure"), {locale}));
  }

  const std::vector<std::string> fields = spec.fields.value_or(std::vector<std::string>{});
  const std::vector<std::string> deviceClasses = spec.deviceClasses.value_or(std::vector<std::string>{});
  const fs::path metadataStaging = stagingRoot / "metadata";
  const fs::path screenshotStaging = stagingRoot / "screenshots";

  std::string source = spec.source;
  bool fallbackApplied = false;
  std::optional<fs::path> currentLog;
  std::vector<std::string> skipped;

  auto download = [&](const std::string& mode, const fs::path& staging) {
    const bool screenshots = mode == "screenshots";
    auto attempt = [&](const std::string& versionSource) {
      DeliverDownloadResult result =
          deps_.runDeliverDownload(projectRoot, mode, versionSource, staging, logDir, extraEnvironment, stop);
      if (!result.logPath.empty()) currentLog = result.logPath;
      std::int32_t status = result.exitCode;
      if (screenshots && status == 0 && screenshotsAlreadyExist(result)) status = 1;
      return std::pair{result, status};
    };
    auto fail = [&](const DeliverDownloadResult& result, std::int32_t status) {
      std::optional<fs::path> logPath;
      if (!result.logPath.empty()) logPath = result.logPath;
      if (!screenshots) {
        throw PullFailedError(
            failureMessage(localizedFormat("fastlane deliver download_metadata exited %lld", {status}), result),
            logPath);
      }
      if (screenshotsAlreadyExist(result)) {
        throw PullFailedError(TW_L("fastlane deliver download_screenshots could not download the store's screenshots "
                                   "(it exits 0 on that) — nothing was imported; see the log",
                                   "Pull failure"),
                              logPath);
      }
      throw PullFailedError(
          failureMessage(localizedFormat("fastlane deliver download_screenshots exited %lld", {status}), result),
          logPath);
    };

    createFolder(staging);
    auto [result, status] = attempt(source);
    if (status == 0) return;
    if (source != "live" || !noLiveVersion(result)) fail(result, status);

    log_->info("asc_pull: no live version for {}; retrying {} against editable", bundleId, mode);
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    createFolder(staging);
    auto [retry, retryStatus] = attempt("editable");
    if (retryStatus != 0) fail(retry, retryStatus);
    source = "editable";
    fallbackApplied = true;
  };

  if (!fields.empty()) download("metadata", metadataStaging);
  if (!deviceClasses.empty()) download("screenshots", screenshotStaging);

  std::optional<fs::path> iconFile;
  if (spec.pullIcon) {
    auto key = extraEnvironment.find("ASC_API_KEY_PATH");
    if (key != extraEnvironment.end() && !key->second.empty()) {
      std::optional<std::string> icon;
      try {
        icon = deps_.fetchStoreIcon(bundleId, source, stop);
      } catch (const std::exception& error) {
        throw PullFailedError(TW_L("fetching App Store icon failed: ", "Pull failure") + std::string(error.what()),
                              currentLog);
      }
      if (!icon) {
        skipped.push_back(TW_L("icon (no storeIcon set on this version)", "Skipped pull target"));
      } else {
        iconFile = stagingRoot / "icon" / "appstore_icon.png";
        writeBytes(*iconFile, *icon);
      }
    } else {
      skipped.push_back(TW_L("icon (no ASC API key configured)", "Skipped pull target"));
    }
  }

  CopyPlan plan;
  std::vector<fs::path> removals;
  if (!fields.empty()) plan.append(metadataCopyPlan(projectRoot, metadataStaging, locales, fields));
  if (!deviceClasses.empty()) {
    CopyPlan shots = screenshotCopyPlan(projectRoot, screenshotStaging, locales, deviceClasses);
    std::vector<fs::path> targets;
    for (const auto& pair : shots.copies) targets.push_back(pair.target);
    removals = staleScreenshotFiles(targets);
    plan.append(std::move(shots));
  }
  if (iconFile) {
    for (const auto& locale : locales)
      plan.copies.push_back({*iconFile, projectRoot / "ios" / "fastlane" / "metadata" / locale / "appstore_icon.png"});
  }
  skipped.insert(skipped.end(), plan.notes.begin(), plan.notes.end());

  if (stop.stop_requested()) throw AscPullCancelled();

  std::vector<PullSnapshots::Move> moves;
  for (const auto& pair : plan.copies) moves.emplace_back(pair.source, pair.target);
  const ApplyStep apply = [moves, removals, projectRoot, runtimeDir, currentLog]() {
    for (const auto& [source, target] : moves) checkInsideProject(projectRoot, target);
    for (const auto& file : removals) checkInsideProject(projectRoot, file);
    return PullSnapshots::promote(moves, removals, projectRoot, runtimeDir, backupsFolder, currentLog);
  };
  const PullPromoteOutcome outcome = applyWrapper ? applyWrapper(apply) : apply();

  if (!fields.empty()) {
    try {
      AscPullLastStore::write(runtimeDir, bundleId, source, AscPullLastStore::gatherValues(metadataStaging, locales),
                              std::chrono::system_clock::now());
    } catch (const std::exception& error) {
      log_->error("asc_pull: last-pulled sidecar write failed: {}", error.what());
    }
  }

  std::error_code removeError;
  fs::remove_all(stagingRoot, removeError);
  if (removeError) log_->error("asc_pull: failed to clean temp {}: {}", stagingRoot.string(), removeError.message());

  AscPullResult result;
  result.writtenFiles = outcome.written;
  result.snapshotID = outcome.snapshotID;
  result.logID = currentLog ? currentLog->stem().string() : "no-log";
  result.skippedTargets = std::move(skipped);
  result.fallbackApplied = fallbackApplied;
  result.effectiveSource = source;
  return result;
}

}  // namespace tw
