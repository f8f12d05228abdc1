#include "TWDomain/StoreSync/PlayPull.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <tuple>

#include "TWCore/Localization.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/Metadata/MetadataFieldTables.hpp"
#include "TWDomain/StoreSync/PullQueue.hpp"
#include "TWDomain/StoreSync/PullServiceSupport.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {


std::optional<std::uintmax_t> regularFileSize(const fs::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uintmax_t>(info.st_size);
}

// Every target and removal must stay inside the project once links are followed.
void checkInsideProject(const fs::path& projectRoot, const fs::path& path) {
  try {
    PathContainment::resolve(projectRoot, path, path.string());
  } catch (const std::exception&) {
    throw PullSpecError("path not under project root: " + path.string());
  }
}

}  // namespace

PlayPull::Deps PlayPull::Deps::live(std::shared_ptr<PlayClient> client,
                                    std::function<Environment()> environmentProvider, PullDownloads::Context context) {
  Deps deps;
  deps.runSupplyDownload = [environmentProvider, context](const fs::path& projectRoot, const fs::path& workDir,
                                                          const fs::path& logDir, const std::string& packageName,
                                                          const std::string& keyPath, const std::string& track) {
    const Environment base = environmentProvider ? environmentProvider() : Environment{};
    // supply writes the locale folders straight under its metadata path; the engine reads them
    // from metadata/android of the work folder, the layout of a project's fastlane tree.
    const fs::path supplyDir = workDir / "supply";
    auto result = PullDownloads::supplyDownload(projectRoot, supplyDir, logDir, packageName, keyPath, track, base,
                                                context);
    if (result.exitCode == 0) {
      std::error_code ec;
      fs::create_directories(workDir / "metadata", ec);
      fs::rename(supplyDir / "metadata", workDir / "metadata" / "android", ec);
    }
    return result;
  };
  deps.fetchListingImages = [client](const std::string& packageName, const std::vector<std::string>& locales,
                                     const std::vector<std::string>& slots) {
    return client->listListingImages(packageName, locales, slots);
  };
  deps.downloadImage = [client](const std::string& url) { return client->downloadImage(url, 30); };
  return deps;
}

PlayPull::PlayPull(Deps deps) : deps_(std::move(deps)), log_(TWLog::logger("play-pull")) {}

bool PlayPull::isSafeLocale(const std::string& code) {
  static const Regex pattern("^[A-Za-z]{2,3}(?:-[A-Za-z0-9]{1,8})*$");
  return code.size() <= 35 && pattern.matches(code);
}

PlayPullResult PlayPull::run(const fs::path& projectRoot, const fs::path& runtimeDir, const std::string& packageName,
                             const PlayPullSpec& spec, const std::vector<std::string>& storeLocales,
                             const std::optional<std::string>& keyPath, const std::string& track,
                             const LaneRunner& laneRunner, std::stop_token stop) const {
  const fs::path workDir = runtimeDir / "play-pull-temp" / PullServiceSupport::newRunID();
  const fs::path logDir = runtimeDir / "play-pull-logs";
  std::error_code ignored;
  fs::create_directories(workDir, ignored);
  fs::create_directories(logDir, ignored);

  // Locale codes become folder names: the store's list is filtered, requested codes were checked.
  std::vector<std::string> locales;
  if (spec.locales.kind == PlayPullLocales::Kind::list) {
    locales = spec.locales.codes;
  } else {
    for (const auto& code : storeLocales)
      if (isSafeLocale(code)) locales.push_back(code);
  }
  for (const auto& code : locales) {
    if (!isSafeLocale(code))
      throw PullFailedError(DomainText::fill(TW_L("Not a locale code: '%@'", "Pull failure"), {code}));
  }
  if (locales.empty()) throw PullFailedError(TW_L("No locales available to pull", "Pull failure"));

  const std::vector<std::string> fields = spec.fields.value_or(std::vector<std::string>{});
  const std::vector<std::string> slots = spec.imageSlots.value_or(std::vector<std::string>{});
  std::optional<fs::path> logPath;

  if (!fields.empty()) {
    std::error_code exists;
    if (!keyPath || !fs::is_regular_file(*keyPath, exists)) {
      throw PullFailedError(TW_L("No Google Play service account is set up — choose its key file in Settings → "
                                 "Keys & credentials",
                                 "Pull failure"));
    }
    const auto result = deps_.runSupplyDownload(projectRoot, workDir, logDir, packageName, *keyPath, track);
    if (!result.logPath.empty()) logPath = result.logPath;
    if (result.exitCode != 0)
      throw PullFailedError(localizedFormat("fastlane supply init exited %lld", {result.exitCode}), logPath);
  }

  if (!slots.empty()) {
    try {
      pullImages(workDir, packageName, locales, slots, stop);
    } catch (const PullFailedError&) {
      throw;
    } catch (const PullCancelledError&) {
      throw;
    } catch (const std::exception& error) {
      throw PullFailedError(TW_L("fetching Play images failed: ", "Pull failure") + std::string(error.what()), logPath);
    }
  }

  CopyPlan plan;
  if (!fields.empty()) plan.append(stageText(workDir, projectRoot, locales, fields));
  CopyPlan images;
  if (!slots.empty()) images = stageImages(workDir, projectRoot, locales, slots);
  const std::vector<fs::path> deletions = imageDeletions(images.copies);
  plan.append(std::move(images));

  if (stop.stop_requested()) throw PullCancelledError();

  std::vector<PullSnapshots::Move> moves;
  for (const auto& pair : plan.copies) moves.emplace_back(pair.source, pair.target);
  const ApplyStep promote = [&] {
    for (const auto& [source, target] : moves) checkInsideProject(projectRoot, target);
    for (const auto& file : deletions) checkInsideProject(projectRoot, file);
    return PullSnapshots::promote(moves, deletions, projectRoot, runtimeDir, backupsFolder, logPath);
  };
  const PullPromoteOutcome outcome = laneRunner ? laneRunner(promote) : promote();

  std::error_code removeError;
  fs::remove_all(workDir, removeError);
  if (removeError) log_->error("play_pull: failed to clean temp {}: {}", workDir.string(), removeError.message());

  PlayPullResult result;
  result.writtenFiles = outcome.written;
  result.snapshotID = outcome.snapshotID;
  result.logID = logPath ? logPath->stem().string() : "no-log";
  result.skippedTargets = std::move(plan.notes);
  return result;
}

CopyPlan PlayPull::stageText(const fs::path& workDir, const fs::path& projectRoot,
                             const std::vector<std::string>& locales, const std::vector<std::string>& fields) {
  const fs::path sourceRoot = workDir / "metadata" / "android";
  const fs::path destinationRoot = projectRoot / "android" / "fastlane" / "metadata" / "android";
  CopyPlan plan;
  for (const auto& locale : locales) {
    for (const auto& field : fields) {
      const std::string skipped = "metadata:" + field + " (" + locale + ")";
      fs::path source;
      fs::path destination;
      if (field == "changelog") {
        std::vector<fs::path> changelogs;
        std::error_code ec;
        for (fs::directory_iterator it(sourceRoot / locale / "changelogs", ec), end; !ec && it != end; it.increment(ec))
          if (it->path().extension() == ".txt") changelogs.push_back(it->path());
        if (changelogs.empty()) {
          plan.notes.push_back("metadata:changelog (" + locale + ")");
          continue;
        }
        std::sort(changelogs.begin(), changelogs.end(), changelogOrder);
        source = changelogs.back();
        destination = destinationRoot / locale / "changelogs" / "default.txt";
      } else {
        const auto& table = MetadataFieldTables::androidFiles();
        auto file = table.find(field);
        if (file == table.end()) {
          plan.notes.push_back(skipped);
          continue;
        }
        source = sourceRoot / locale / file->second;
        destination = destinationRoot / locale / file->second;
      }
      std::error_code ec;
      if (!fs::exists(source, ec)) {
        plan.notes.push_back(skipped);
        continue;
      }
      const auto sourceSize = regularFileSize(source);
      const auto destinationSize = regularFileSize(destination);
      const bool sourceHasText = sourceSize && *sourceSize != 0;
      const bool destinationHasText = destinationSize && *destinationSize > 0;
      if (!sourceHasText && destinationHasText) {
        plan.notes.push_back(DomainText::fill(TW_L("metadata:%@ (%@) — store empty, kept local", "Skipped pull target"),
                                              {field, locale}));
        continue;
      }
      plan.copies.push_back({source, destination});
    }
  }
  return plan;
}

bool PlayPull::changelogOrder(const fs::path& a, const fs::path& b) {
  auto key = [](const fs::path& file) {
    const std::string name = file.stem().string();
    long long value = 0;
    const bool digits = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
      auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
      if (error == std::errc() && end == name.data() + name.size()) return std::tuple(1, value, std::string());
    }
    return std::tuple(0, 0LL, name);
  };
  return key(a) < key(b);
}

}  // namespace tw
