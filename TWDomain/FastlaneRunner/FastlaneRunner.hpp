#pragma once
// Runs one deploy lane as a job: stages the upload, prepares the lane's environment, spawns
// `bundle exec fastlane <lane>` in its own process group, follows its output, retries an expired
// Google Play edit once, and completes the job with a record, the app's notes, the release of the
// deploy lock and a notification. Every operation may be called from any thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/Deploy/DeployStaging.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"
#include "TWExecution/GroupProcess.hpp"

namespace tw {

class JobManager;
class LockManager;
struct DeployCtx;
struct IosStoreState;
struct PlayState;
struct StagingResult;

struct BundlePreflightResult {
  bool healthy = true;
  bool ranInstall = false;
  std::vector<std::string> lines;
  std::optional<std::string> error;
  bool operator==(const BundlePreflightResult&) const = default;
};

// The inputs of one lane run, as the deploy service hands them over.
struct LaneRun {
  std::string jobId;
  std::filesystem::path projectRoot;
  std::string appId;
  std::string platform;
  std::optional<std::string> pkg;
  std::string lane;
  std::optional<double> rollout;
  bool bumpVersion = false;
  std::optional<std::string> versionBefore;
  std::optional<std::string> versionAfter;
  std::optional<UploadSelection> selection;
  std::optional<std::string> iosBuildName;
  std::optional<std::int64_t> iosBuildNumber;
  std::optional<std::string> submitVersion;
  std::optional<std::string> submitBuildNumber;
  std::int64_t waitForProcessingSeconds = 0;
};

class FastlaneRunner : public std::enable_shared_from_this<FastlaneRunner> {
 public:
  using Environment = std::map<std::string, std::string>;

  struct Deps {
    std::function<std::optional<std::string>()> serviceAccountPath;
    std::function<std::optional<std::string>()> ascKeyPath;
    std::function<std::optional<std::string>()> loginShellPATH;
    // The iOS listing defaults and the Fastfile privacy-URL helper the App Store staging uses.
    std::function<IosMetadataDefaults()> iosDefaults;
    DeployStaging::EnsurePrivacyUrlSupport ensurePrivacyUrlSupport;
    std::function<Environment()> loginShellEnvironment;
    // app id, lane, platform, status word
    std::function<void(const std::string&, const std::string&, const std::string&, const std::string&)> notify;
    // Optional steps: absent means skipped.
    std::function<std::vector<std::pair<bool, std::string>>(const std::filesystem::path&)> androidAutoPatchers;
    std::function<std::vector<std::pair<bool, std::string>>(const std::filesystem::path&)> iosAutoPatchers;
    std::function<void(const std::string&)> postDeployPlayRefresh;
    std::function<void(const std::string&)> postDeployAscRefresh;
    // Whether a successful iOS build upload sends its dSYMs right away, and the upload itself
    // (job id, project root, line callback of text and stream name).
    std::function<bool()> iosAutoUploadDsyms;
    // The store states the preflights ask; both may throw. Absent: the preflight is skipped.
    std::function<PlayState(const std::string& packageName)> playSync;
    std::function<IosStoreState(const std::string& bundleId)> ascSync;
    // The App Store screenshot order after a deploy that uploaded screenshots: report lines.
    std::function<std::vector<std::string>(const std::string& bundleId)> screenshotOrderAfterDeploy;
    std::function<void(const std::string&, const std::filesystem::path&,
                       const std::function<void(const std::string&, const std::string&)>&)>
        dsymInlineUpload;
  };

  struct Settings {
    double cancelWaitSeconds = 5.0;
    double retrySleepSeconds = 3.0;
    std::chrono::milliseconds drainGrace{10000};
    // Ruby tool folders tried when no `bundle` is on the lane's PATH; none: the known ones.
    std::optional<std::vector<std::string>> rubyFolders;
  };

  static constexpr std::size_t summaryLimit = 240;
  static constexpr std::size_t preflightTailLines = 20;

  static std::shared_ptr<FastlaneRunner> make(std::shared_ptr<JobManager> jobs, std::shared_ptr<LockManager> locks,
                                              std::filesystem::path jobsDir, Deps deps, Environment environment,
                                              Settings settings);
  ~FastlaneRunner();
  FastlaneRunner(const FastlaneRunner&) = delete;
  FastlaneRunner& operator=(const FastlaneRunner&) = delete;

  // Makes the job known before its lane starts, so a cancel that arrives before the spawn is
  // recorded and honoured.
  void reserve(const std::string& jobId);
  // Runs the lane on a thread of its own (the job must be reserved); returns at once.
  void start(LaneRun run);
  // The whole run, blocking; `stop` is the task's cancellation (shutdown).
  void run(const LaneRun& run, std::stop_token stop = {});

  bool cancel(const std::string& jobId);
  // Cancels every job and waits until every run has ended.
  void cancelAll();
  // Waits until no run is in progress.
  void waitUntilIdle();
  bool hasCancelRequest(const std::string& jobId) const;
  bool consumeCancelRequest(const std::string& jobId);
  // Drops the job's child, task and pending cancel.
  void forget(const std::string& jobId);

  BundlePreflightResult bundlePreflight(const std::string& jobId, const std::filesystem::path& folder,
                                        const Environment& environment);

  std::filesystem::path logURL(const std::string& jobId) const;

  // A byte window of a job's saved log, as the deploy screen and the job tools read it.
  struct LogTail {
    std::string jobId;
    std::int64_t from = 0;  // offset of the first byte read
    std::int64_t to = 0;    // offset just after the last
    std::int64_t size = 0;  // the file's size when read; 0 when it could not be read
    std::string data;       // UTF-8, ill-formed bytes (a character cut at an edge too) as U+FFFD
    bool operator==(const LogTail&) const = default;
  };
  // `from` clamped to the file, at most `maxBytes` bytes. The log is opened only for a job id
  // that is a plain name and only as a regular file, never through a link: anything else, or a
  // missing log, reads as size 0 with `to` equal to `from`. Never throws.
  LogTail tail(const std::string& jobId, std::int64_t from, std::int64_t maxBytes) const;
  static LogTail readLogTail(const std::filesystem::path& jobsDir, const std::string& jobId, std::int64_t from,
                             std::int64_t maxBytes);
  // The job ids that go into file names: 1 to 64 of [A-Za-z0-9_-].
  static bool isSafeJobId(const std::string& jobId);
  const Settings& settings() const { return settings_; }

 private:
  struct Task;
  struct Attempt;
  struct CaptureRun {
    std::int32_t exitCode = 127;
    std::vector<std::string> tail;
    std::vector<std::string> bundleComplete;
  };

  FastlaneRunner(std::shared_ptr<JobManager> jobs, std::shared_ptr<LockManager> locks, std::filesystem::path jobsDir,
                 Deps deps, Environment environment, Settings settings);

  void logLine(DeployCtx& ctx, const std::string& jobId, const std::string& line);
  void note(const std::string& jobId, const std::string& text);
  void fail(DeployCtx& ctx, const std::string& jobId, const std::string& message, bool cancelled = false);
  std::pair<Environment, std::vector<std::string>> prepareCredentials(const LaneRun& run);
  std::optional<std::string> applyPreLanePatches(DeployCtx& ctx, const LaneRun& run);
  void applyGradleChecks(DeployCtx& ctx, const LaneRun& run);
  Environment childEnvironment(const LaneRun& run, const Environment& laneVariables);
  void spawnAndSupervise(DeployCtx& ctx, const LaneRun& run, const std::vector<std::string>& command,
                         const Environment& environment, std::stop_token stop);
  void registerChild(const std::string& jobId, const GroupProcess::Handle& handle);
  void inlineDsymUpload(DeployCtx& ctx, const LaneRun& run);
  void screenshotOrderCheck(DeployCtx& ctx, const LaneRun& run);
  // After a successful iOS build upload: waits for App Store processing within the run's bound.
  void waitForIosProcessing(DeployCtx& ctx, const LaneRun& run);
  // Sleeps up to `seconds`; false when a cancel of the job was requested meanwhile.
  bool sleepUnlessCancelled(const std::string& jobId, double seconds);
  // The store questions before the lane; a refusal text ends the run.
  std::optional<std::string> storePreflights(DeployCtx& ctx, const LaneRun& run, Environment& laneVariables);
  std::optional<PlayState> playState(const std::string& packageName, std::string& error);
  // Drops the child's handle once it has exited (only when it is still the job's current one).
  void releaseChild(const std::string& jobId, const GroupProcess::Handle& handle);
  void terminate(const GroupProcess::Handle& handle);
  bool waitForExit(const GroupProcess::Handle& handle, double seconds);
  void retryPause(const std::string& jobId, std::stop_token stop);
  CaptureRun runCapture(const std::string& jobId, const std::string& executable,
                        const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                        const Environment& environment);
  void complete(DeployCtx& ctx, const LaneRun& run, std::chrono::system_clock::time_point startedAt);
  void writeNotes(const DeployCtx& ctx, const LaneRun& run);
  void writeRecord(const DeployCtx& ctx, const LaneRun& run, std::chrono::system_clock::time_point startedAt,
                   std::chrono::system_clock::time_point finishedAt, const std::string& status);
  std::vector<std::string> diagnosticLines(const DeployCtx& ctx, const LaneRun& run, const std::string& status) const;

  std::shared_ptr<JobManager> jobs_;
  std::shared_ptr<LockManager> locks_;
  std::filesystem::path jobsDir_;
  Deps deps_;
  Environment environment_;
  Settings settings_;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::map<std::string, GroupProcess::Handle> running_;
  std::set<std::string> cancelRequested_;
  std::map<std::string, std::shared_ptr<Task>> tasks_;
  int activeRuns_ = 0;
};

}  // namespace tw
