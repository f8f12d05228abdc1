#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"

namespace tw {

// An argument the deliver download does not accept (an unknown mode or version source).
struct PullSpecError : std::exception {
  explicit PullSpecError(std::string message) : message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }
  bool operator==(const PullSpecError& other) const { return message == other.message; }
  std::string message;
};

// Copies a store listing, as the store holds it, into a staging folder by running fastlane:
// `supply init` for Google Play, `deliver download_metadata` / `download_screenshots` for App
// Store Connect. Each download writes one log and returns its result; it never interprets what
// fastlane wrote. A run that could not start still writes its log and reports exit status 127.
struct PullDownloads {
  PullDownloads() = delete;

  using Environment = std::map<std::string, std::string>;

  struct DownloadResult {
    std::int32_t exitCode = 0;  // 127 when the child never ran
    std::filesystem::path logPath;
    // (not `stdout`/`stderr`: those are macros on some C libraries)
    std::string stdoutText;  // output lines joined by "\n"
    std::string stderrText;  // error lines, or why the child never ran
    bool operator==(const DownloadResult&) const = default;
  };
  using DeliverDownloadResult = DownloadResult;
  using SupplyDownloadResult = DownloadResult;

  struct FastlaneResolution {
    std::vector<std::string> prefix;  // {"bundle", "exec", "fastlane"} or {absolute fastlane path}
    std::string resolution;
    std::optional<std::string> gemsVersion;
    std::optional<std::string> rubyVersion;
    bool operator==(const FastlaneResolution&) const = default;
  };

  struct FastlaneNotFound : std::exception {
    explicit FastlaneNotFound(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
  };

  struct BundlePreflightResult {
    bool healthy = true;
    bool ranInstall = false;
    std::vector<std::string> lines;
    std::optional<std::string> error;
    bool operator==(const BundlePreflightResult&) const = default;
  };

  // The fastlane runner's environment and tool-location operations. The service container fills
  // these from the fastlane runner; `standard()` is a self-contained stand-in.
  struct Toolchain {
    std::function<std::optional<std::string>(const std::string& name, const std::optional<std::string>& path)>
        locateExecutable;
    std::function<Environment(const Environment& extra, const Environment& inherited,
                              const std::vector<std::string>& gemLocations)>
        childEnvironment;
    std::function<BundlePreflightResult(const std::filesystem::path& folder, const Environment& environment)>
        bundlePreflight;
    std::function<std::optional<std::string>(const Environment& environment)> findRuby;
    std::function<std::optional<std::string>(const std::string& interpreter, const Environment& environment)>
        rubyVersion;
    std::function<std::vector<std::string>(const Environment& environment, const std::vector<std::string>& gemLocations,
                                           const std::optional<std::string>& rubyVersion)>
        gemBinCandidates;
    // The folders searched for fastlane besides PATH (version-manager shims, Homebrew, ~/.gem/bin).
    std::function<std::vector<std::string>(const Environment& environment)> knownDirectories;

    static Toolchain standard();
  };

  struct Context {
    Toolchain toolchain = Toolchain::standard();
    // The Gemfile search stops at the portfolio root that holds the project, else at the project.
    std::vector<std::filesystem::path> portfolioRoots;
    std::vector<std::string> gemLocations = defaultGemLocations();
    std::function<Instant()> now;
    // A stop request sends SIGTERM to fastlane's process group; the result still comes back.
    std::stop_token stop;
  };

  static std::vector<std::string> defaultGemLocations();

  // mode "metadata" or "screenshots"; versionSource "editable" or "live". Throws PullSpecError
  // for anything else, before anything is created.
  static DeliverDownloadResult deliverDownload(const std::filesystem::path& projectRoot, const std::string& mode,
                                               const std::string& versionSource,
                                               const std::filesystem::path& stagingDir,
                                               const std::filesystem::path& logDir, const Environment& extraEnvironment,
                                               const Environment& baseEnvironment, const Context& context);
  // Never throws.
  static SupplyDownloadResult supplyDownload(const std::filesystem::path& projectRoot,
                                             const std::filesystem::path& stagingDir,
                                             const std::filesystem::path& logDir, const std::string& packageName,
                                             const std::string& jsonKeyPath, const std::string& track,
                                             const Environment& baseEnvironment, const Context& context);

  // With the stand-in toolchain and no portfolio roots.
  static DeliverDownloadResult deliverDownload(const std::filesystem::path& projectRoot, const std::string& mode,
                                               const std::string& versionSource,
                                               const std::filesystem::path& stagingDir,
                                               const std::filesystem::path& logDir, const Environment& extraEnvironment,
                                               const Environment& baseEnvironment);
  static SupplyDownloadResult supplyDownload(const std::filesystem::path& projectRoot,
                                             const std::filesystem::path& stagingDir,
                                             const std::filesystem::path& logDir, const std::string& packageName,
                                             const std::string& jsonKeyPath, const std::string& track,
                                             const Environment& baseEnvironment);

  // How to start fastlane for `folder`: through Bundler when a Gemfile lies in the folder or an
  // ancestor up to `boundary` (inclusive; without one only the folder itself is examined), else
  // a fastlane executable on PATH or in the gem and tool folders. Throws FastlaneNotFound.
  static FastlaneResolution resolve(const std::filesystem::path& folder, const Environment& environment,
                                    const std::vector<std::string>& gemLocations,
                                    const std::optional<std::vector<std::string>>& extraDirectories,
                                    const std::optional<std::string>& rubyVersion,
                                    const std::optional<std::filesystem::path>& boundary,
                                    const Toolchain& toolchain = Toolchain::standard());

  // The folder where the Gemfile search of a project's platform folder stops: the deepest
  // portfolio root holding the project, else the project itself.
  static std::filesystem::path gemfileBoundary(const std::filesystem::path& projectRoot,
                                               const std::vector<std::filesystem::path>& portfolioRoots);

  // "2026-03-01T09-05-07Z-3f9a0c1e.log": UTC time, eight random lower-case hex digits.
  static std::string logFileName(Instant at);

  static constexpr std::int32_t notRunExitCode = 127;
  static constexpr int maxGemfileFolders = 256;
};

}  // namespace tw
