#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/TWLog.hpp"
#include "TWDomain/Metadata/PullDownloads.hpp"
#include "TWDomain/StoreSync/CopyPlan.hpp"
#include "TWDomain/StoreSync/PulledListing.hpp"
#include "TWDomain/StoreSync/PulledListingSnapshots.hpp"
#include "TWIntegrations/GooglePlay/PlayRecords.hpp"

namespace tw {

class PlayClient;

// One pull of an app's live Google Play listing into its project: supply init downloads the text,
// the Play client the images, both into a work folder of the run; the staged files then replace
// the project's under android/fastlane behind a snapshot. Keeps nothing between runs.
class PlayPull {
 public:
  using Environment = PullDownloads::Environment;
  using ImageListing = std::map<std::string, std::map<std::string, std::vector<PlayImageRef>>>;
  using ApplyStep = std::function<PullPromoteOutcome()>;
  // Runs the promotion (with the app's content lane held) and gives its result, or throws.
  using LaneRunner = std::function<PullPromoteOutcome(const ApplyStep&)>;

  struct Deps {
    // project root, work folder, log folder, package name, key path, track.
    std::function<PullDownloads::SupplyDownloadResult(const std::filesystem::path&, const std::filesystem::path&,
                                                      const std::filesystem::path&, const std::string&,
                                                      const std::string&, const std::string&)>
        runSupplyDownload;
    std::function<ImageListing(const std::string& packageName, const std::vector<std::string>& locales,
                               const std::vector<std::string>& slots)>
        fetchListingImages;
    std::function<std::string(const std::string& url)> downloadImage;

    // The environment is asked for again on every run.
    static Deps live(std::shared_ptr<PlayClient> client, std::function<Environment()> environmentProvider,
                     PullDownloads::Context context = {});
  };

  struct SlotSpec {
    std::string publishDir;
    bool singleFile = false;
  };

  explicit PlayPull(Deps deps);

  // Throws PullFailedError, PullCancelledError and the promotion's or lane runner's errors.
  PlayPullResult run(const std::filesystem::path& projectRoot, const std::filesystem::path& runtimeDir,
                     const std::string& packageName, const PlayPullSpec& spec,
                     const std::vector<std::string>& storeLocales, const std::optional<std::string>& keyPath,
                     const std::string& track, const LaneRunner& laneRunner = nullptr, std::stop_token stop = {}) const;

  static CopyPlan stageText(const std::filesystem::path& workDir, const std::filesystem::path& projectRoot,
                            const std::vector<std::string>& locales, const std::vector<std::string>& fields);
  static bool changelogOrder(const std::filesystem::path& a, const std::filesystem::path& b);

  void pullImages(const std::filesystem::path& workDir, const std::string& packageName,
                  const std::vector<std::string>& locales, const std::vector<std::string>& slots,
                  std::stop_token stop = {}) const;
  static CopyPlan stageImages(const std::filesystem::path& workDir, const std::filesystem::path& projectRoot,
                              const std::vector<std::string>& locales, const std::vector<std::string>& slots);
  static std::vector<std::filesystem::path> imageDeletions(const std::vector<CopyPair>& imagePairs);

  // The Android slots of the store assets: icon and feature graphic are single files.
  static const std::map<std::string, SlotSpec>& slotSpecs();
  // A code usable as a folder name of the listing tree.
  static bool isSafeLocale(const std::string& code);
  // The image id as a file-name part: anything but letters, digits, ".", "_" and "-" becomes "_".
  static std::string safeNamePart(const std::string& text);

  static constexpr const char* backupsFolder = "play-pull-backups";

 private:
  Deps deps_;
  TWLog::Logger log_;
};

}  // namespace tw
