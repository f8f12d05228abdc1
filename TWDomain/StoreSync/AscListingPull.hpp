#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TWCore/TWLog.hpp"
#include "TWDomain/Metadata/PullDownloads.hpp"
#include "TWDomain/StoreSync/CopyPlan.hpp"
#include "TWDomain/StoreSync/PulledListing.hpp"
#include "TWDomain/StoreSync/PulledListingSnapshots.hpp"

namespace tw {

class ASCClient;

// The pull was stopped before it changed anything in the project.
struct AscPullCancelled : std::exception {
  const char* what() const noexcept override { return "the App Store Connect pull was cancelled"; }
};

// One pull of an app's App Store Connect listing into its project: deliver downloads the text
// and screenshots into a private staging root, the store icon comes from the API, and the plans
// decide what replaces what under ios/fastlane; all project writes happen in one apply step
// behind a snapshot. Keeps nothing between runs; a run is a blocking call.
class AscPull {
 public:
  using Environment = PullDownloads::Environment;
  using DeliverDownloadResult = PullDownloads::DeliverDownloadResult;
  using ApplyStep = std::function<PullPromoteOutcome()>;
  // Runs the apply step (e.g. with the app's content lane held) and gives its result, or throws.
  using ApplyWrapper = std::function<PullPromoteOutcome(const ApplyStep&)>;

  struct Deps {
    // project folder, mode, version source, staging folder, log folder, extra environment.
    std::function<DeliverDownloadResult(const std::filesystem::path&, const std::string&, const std::string&,
                                        const std::filesystem::path&, const std::filesystem::path&,
                                        const Environment&, std::stop_token)>
        runDeliverDownload;
    // bundle identifier, version source: the store icon's bytes, or nothing.
    std::function<std::optional<std::string>(const std::string&, const std::string&, std::stop_token)>
        fetchStoreIcon;

    // Downloads through PullDownloads with the provider's environment (read once per download)
    // and the given fastlane context; the icon through the client.
    static Deps live(std::shared_ptr<const ASCClient> client, std::function<Environment()> environmentProvider,
                     PullDownloads::Context context = {});
  };

  explicit AscPull(Deps deps);

  // Throws PullFailedError, AscPullCancelled, PullSpecError and the errors of the apply step.
  AscPullResult run(const std::filesystem::path& projectRoot, const std::filesystem::path& runtimeDir,
                    const std::string& bundleId, const AscPullSpec& spec,
                    const std::vector<std::string>& availableLocales, const Environment& extraEnvironment,
                    const ApplyWrapper& applyWrapper = nullptr, std::stop_token stop = {}) const;

  // The plans: they only look at files and never fail.
  static CopyPlan metadataCopyPlan(const std::filesystem::path& projectRoot, const std::filesystem::path& stagingDir,
                                   const std::vector<std::string>& locales, const std::vector<std::string>& fields);
  static CopyPlan screenshotCopyPlan(const std::filesystem::path& projectRoot, const std::filesystem::path& stagingDir,
                                     const std::vector<std::string>& locales,
                                     const std::vector<std::string>& deviceClasses);

  // deliver exits 0 when it could not download the store's existing screenshots.
  static bool screenshotsAlreadyExist(const DeliverDownloadResult& result);
  static bool noLiveVersion(const DeliverDownloadResult& result);
  // The message, plus " — " and the key error line of the log (else of the output), if any.
  static std::string failureMessage(const std::string& message, const DeliverDownloadResult& result);

  static bool isBlankFile(const std::filesystem::path& path);
  // (shorter side, longer side), or nothing when the image cannot be read.
  static std::optional<std::pair<std::int64_t, std::int64_t>> imagePixelSize(const std::filesystem::path& path);
  static bool screenshotMatches(const std::filesystem::path& file, const std::string& candidateClass,
                                const std::string& token);

  // The last line of a tool's output that reports the error ("[!] ..." or "Error: ..."),
  // cleaned, redacted and cut to 200 characters.
  static std::optional<std::string> keyErrorLine(const std::string& output);

  // A locale code safe to use as a folder name of the listing trees.
  static bool isValidLocale(const std::string& code);

  static constexpr const char* backupsFolder = "asc-pull-backups";

 private:
  Deps deps_;
  TWLog::Logger log_;
};

}  // namespace tw
