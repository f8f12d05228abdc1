#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "TWCore/Brand.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/Deploy/DeployLane.hpp"
#include "TWDomain/Deploy/DeployStaging.hpp"
#include "TWDomain/DeployChecks/ReleaseWait.hpp"
#include "TWDomain/Firebase/FirebaseWirer.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWDomain/DeployChecks/FastlaneEnvironment.hpp"
#include "TWDomain/FastlaneRunner/DeployCtx.hpp"
#include "TWDomain/FastlaneRunner/LaneEnvironment.hpp"
#include "TWExecution/GroupKill.hpp"
#include "TWExecution/JobManager.hpp"

#include <spdlog/spdlog.h>

namespace tw {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct FastlaneRunner::Task {
  std::stop_source stop;
};

namespace {

std::string joinedWords(const std::vector<std::string>& words, const std::string& separator) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) text += (i ? separator : "") + words[i];
  return text;
}

std::string shortTag() { return std::string(Brand::shortTag); }

// Sends `signal` to the child's group (or to the child alone when that is all that is safe);
// false when the child no longer exists.
bool signalChild(std::int32_t pid, int signal) {
  const GroupKill::Target target = GroupKill::target(pid);
  switch (target.kind) {
    case GroupKill::Target::Kind::group:
      if (::kill(-target.groupID, signal) == 0) return true;
      if (errno == ESRCH) return false;
      return ::kill(pid, signal) == 0 || errno != ESRCH;
    case GroupKill::Target::Kind::pidOnly:
      return ::kill(pid, signal) == 0 || errno != ESRCH;
    case GroupKill::Target::Kind::gone:
      return false;
  }
  return false;
}

std::FILE* openLogFile(const fs::path& path) {
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "w");
  if (!file) ::close(fd);
  return file;
}

std::optional<std::string> readKeyField(const JSONValue& key, const char* name) {
  if (const JSONValue* value = key[name]) return value->stringValue();
  return std::nullopt;
}

}  // namespace

std::shared_ptr<FastlaneRunner> FastlaneRunner::make(std::shared_ptr<JobManager> jobs,
                                                     std::shared_ptr<LockManager> locks, fs::path jobsDir, Deps deps,
                                                     Environment environment, Settings settings) {
  return std::shared_ptr<FastlaneRunner>(new FastlaneRunner(std::move(jobs), std::move(locks), std::move(jobsDir),
                                                            std::move(deps), std::move(environment),
                                                            std::move(settings)));
}

FastlaneRunner::FastlaneRunner(std::shared_ptr<JobManager> jobs, std::shared_ptr<LockManager> locks, fs::path jobsDir,
                               Deps deps, Environment environment, Settings settings)
    : jobs_(std::move(jobs)),
      locks_(std::move(locks)),
      jobsDir_(std::move(jobsDir)),
      deps_(std::move(deps)),
      environment_(std::move(environment)),
      settings_(std::move(settings)) {}

FastlaneRunner::~FastlaneRunner() = default;

bool FastlaneRunner::isSafeJobId(const std::string& jobId) {
  if (jobId.empty() || jobId.size() > 64) return false;
  for (unsigned char c : jobId)
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  return true;
}

fs::path FastlaneRunner::logURL(const std::string& jobId) const {
  if (!isSafeJobId(jobId)) throw std::invalid_argument("job id is not a plain name: " + jobId);
  return jobsDir_ / (jobId + ".log");
}

// ---- Tasks and cancellation ----

void FastlaneRunner::reserve(const std::string& jobId) {
  std::lock_guard lock(mutex_);
  if (!tasks_.count(jobId)) tasks_[jobId] = std::make_shared<Task>();
}

void FastlaneRunner::start(LaneRun run) {
  std::stop_token token;
  {
    std::lock_guard lock(mutex_);
    auto& task = tasks_[run.jobId];
    if (!task) task = std::make_shared<Task>();
    token = task->stop.get_token();
    ++activeRuns_;
  }
  std::thread([self = shared_from_this(), run = std::move(run), token] {
    self->run(run, token);
    std::lock_guard lock(self->mutex_);
    --self->activeRuns_;
    self->changed_.notify_all();
  }).detach();
}

bool FastlaneRunner::hasCancelRequest(const std::string& jobId) const {
  std::lock_guard lock(mutex_);
  return cancelRequested_.count(jobId) > 0;
}

bool FastlaneRunner::consumeCancelRequest(const std::string& jobId) {
  std::lock_guard lock(mutex_);
  return cancelRequested_.erase(jobId) > 0;
}

bool FastlaneRunner::cancel(const std::string& jobId) {
  std::optional<GroupProcess::Handle> handle;
  {
    std::lock_guard lock(mutex_);
    auto found = running_.find(jobId);
    const bool known = tasks_.count(jobId) > 0;
    if (found == running_.end()) {
      if (!known) return false;
      cancelRequested_.insert(jobId);
      changed_.notify_all();
      return true;
    }
    if (found->second.currentExitCode()) {
      if (known) cancelRequested_.insert(jobId);
      changed_.notify_all();
      return false;
    }
    cancelRequested_.insert(jobId);
    handle = found->second;
  }
  changed_.notify_all();
  if (!signalChild(handle->pid, SIGTERM)) return false;
  if (!waitForExit(*handle, settings_.cancelWaitSeconds)) signalChild(handle->pid, SIGKILL);
  return true;
}

bool FastlaneRunner::waitForExit(const GroupProcess::Handle& handle, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (!handle.currentExitCode()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void FastlaneRunner::terminate(const GroupProcess::Handle& handle) {
  if (handle.currentExitCode()) return;
  if (!signalChild(handle.pid, SIGTERM)) return;
  if (waitForExit(handle, settings_.cancelWaitSeconds)) return;
  if (signalChild(handle.pid, SIGKILL)) handle.exitCode();
}

void FastlaneRunner::cancelAll() {
  std::vector<std::pair<std::string, std::shared_ptr<Task>>> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.assign(tasks_.begin(), tasks_.end());
  }
  for (auto& [jobId, task] : tasks) {
    task->stop.request_stop();
    cancel(jobId);
  }
  waitUntilIdle();
  std::lock_guard lock(mutex_);
  tasks_.clear();
}

void FastlaneRunner::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return activeRuns_ == 0; });
}

void FastlaneRunner::registerChild(const std::string& jobId, const GroupProcess::Handle& handle) {
  bool cancelNow = false;
  {
    std::lock_guard lock(mutex_);
    running_[jobId] = handle;
    cancelNow = cancelRequested_.erase(jobId) > 0;
  }
  if (cancelNow) std::thread([self = shared_from_this(), jobId] { self->cancel(jobId); }).detach();
}

void FastlaneRunner::releaseChild(const std::string& jobId, const GroupProcess::Handle& handle) {
  std::lock_guard lock(mutex_);
  auto found = running_.find(jobId);
  if (found != running_.end() && found->second.pid == handle.pid) running_.erase(found);
}

void FastlaneRunner::forget(const std::string& jobId) {
  std::lock_guard lock(mutex_);
  running_.erase(jobId);
  tasks_.erase(jobId);
  cancelRequested_.erase(jobId);
}

void FastlaneRunner::retryPause(const std::string& jobId, std::stop_token stop) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(settings_.retrySleepSeconds));
  std::unique_lock lock(mutex_);
  // A cancel during the pause ends it early; the spawn step's check then ends the run.
  changed_.wait_until(lock, stop, deadline, [&] { return cancelRequested_.count(jobId) > 0; });
}

// ---- Job lines ----

void FastlaneRunner::logLine(DeployCtx& ctx, const std::string& jobId, const std::string& line) {
  ctx.writeLog(line);
  jobs_->append(jobId, JobEvent::log(JobEvent::Stream::meta, line));
}

void FastlaneRunner::note(const std::string& jobId, const std::string& text) {
  jobs_->append(jobId, JobEvent::log(JobEvent::Stream::meta, text));
}

void FastlaneRunner::fail(DeployCtx& ctx, const std::string& jobId, const std::string& message, bool cancelled) {
  ctx.errorMessage = message;
  if (cancelled) ctx.cancelled = true;
  jobs_->append(jobId, JobEvent::error(message));
}

// ---- The run ----

std::pair<FastlaneRunner::Environment, std::vector<std::string>> FastlaneRunner::prepareCredentials(const LaneRun& run) {
  Environment variables;
  std::vector<std::string> warnings;
  if (run.platform == "android") {
    if (auto path = deps_.serviceAccountPath ? deps_.serviceAccountPath() : std::nullopt) variables["SUPPLY_JSON_KEY"] = *path;
    if (run.pkg && !run.pkg->empty()) variables["SUPPLY_PACKAGE_NAME"] = *run.pkg;
    return {variables, warnings};
  }
  if (auto identity = Appfile::parse(run.projectRoot); identity && !identity->appIdentifier.empty())
    variables["APP_IDENTIFIER"] = identity->appIdentifier;
  else
    warnings.push_back("ios/fastlane/Appfile missing or incomplete \u2014 Overview \u2192 App Store \u2192 Signing + fastlane "
                       "\u2192 Wire\u2026 writes it.");
  if (auto keyPath = deps_.ascKeyPath ? deps_.ascKeyPath() : std::nullopt) {
    try {
      std::FILE* file = std::fopen(keyPath->c_str(), "rb");
      if (!file) throw std::runtime_error("cannot be opened");
      std::string bytes;
      char buffer[4096];
      for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() < (1 << 20);)
        bytes.append(buffer, got);
      std::fclose(file);
      const JSONValue key = JSONValue::parse(bytes);
      auto keyId = readKeyField(key, "key_id");
      auto issuerId = readKeyField(key, "issuer_id");
      if (!keyId || !issuerId) throw std::runtime_error("key_id or issuer_id missing");
      variables["ASC_KEY_ID"] = *keyId;
      variables["ASC_ISSUER_ID"] = *issuerId;
      variables["ASC_KEY_FILEPATH"] = *keyPath;
    } catch (const std::exception& error) {
      warnings.push_back("ASC key at " + *keyPath + " is invalid: " + error.what());
    }
  } else {
    warnings.push_back("No App Store Connect API key found (Settings \u2192 Keys & credentials) \u2014 iOS deploy will fail "
                       "at the first fastlane step.");
  }
  return {variables, warnings};
}

// Brings the Android Gradle files up to what the lanes build with; a check that throws changed nothing.
void FastlaneRunner::applyGradleChecks(DeployCtx& ctx, const LaneRun& run) {
  auto gradleReport = [&](WireReport (*check)(const fs::path&)) -> std::optional<WireReport> {
    try {
      return check(run.projectRoot);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  // The Google Services plugin fails every build without google-services.json: wire it only
  // into apps that use Firebase (one file per flavor counts).
  if (!ProjectReader::androidFirebaseConfigs(run.projectRoot).empty())
    if (const auto wired = gradleReport(&FirebaseWirer::wireAndroidGradle); wired && wired->changed)
      logLine(ctx, run.jobId, shortTag() + " auto-patched android gradle: " + wired->summary);
  const auto minify = gradleReport(&FirebaseWirer::healReleaseMinify);
  if (!minify) return;
  if (minify->changed) {
    logLine(ctx, run.jobId, shortTag() + " auto-patched android gradle: " + minify->summary);
  } else if (minify->skippedReason == "explicit-minify-enabled") {
    logLine(ctx, run.jobId,
            shortTag() + ": R8 minification is explicitly enabled for the android release build \u2014 left as-is. Make "
                         "sure your R8 keep rules cover WorkManager/Room and every reflection-using plugin, or release "
                         "builds can crash at startup.");
  }
}

std::optional<std::string> FastlaneRunner::applyPreLanePatches(DeployCtx& ctx, const LaneRun& run) {
  const fs::path fastfile = run.projectRoot / run.platform / "fastlane/Fastfile";
  const auto& patchers = run.platform == "android" ? deps_.androidAutoPatchers : deps_.iosAutoPatchers;
  if (patchers)
    for (const auto& [patched, reason] : patchers(fastfile))
      if (patched) logLine(ctx, run.jobId, shortTag() + " auto-patched " + fastfile.filename().string() + ": " + reason);
  if (run.platform == "android") {
    applyGradleChecks(ctx, run);
    return std::nullopt;
  }
  if (!run.iosBuildName) return std::nullopt;
  std::string text;
  try {
    text = SmallFileReader::read(fastfile);
  } catch (const std::exception&) {
  }
  if (text.find("# tovrik_ios_build_overrides v") != std::string::npos) return std::nullopt;
  return std::string(
      "iOS build override requested but ios/fastlane/Fastfile has no `# tovrik_ios_build_overrides v` block "
      "(hand-edited or pre-v5 Fastfile) \u2014 re-run Wire iOS Signing's scaffold, or deploy with the pubspec version");
}

FastlaneRunner::Environment FastlaneRunner::childEnvironment(const LaneRun& run, const Environment& laneVariables) {
  Environment environment = LaneEnvironment::sanitizedEnvironment(laneVariables, environment_);
  const std::optional<std::string> loginPATH = deps_.loginShellPATH ? deps_.loginShellPATH() : std::nullopt;
  const Environment loginEnvironment = deps_.loginShellEnvironment ? deps_.loginShellEnvironment() : Environment();
  environment = LaneEnvironment::withLoginShell(std::move(environment), loginPATH, loginEnvironment);
  const std::string home = environment.count("HOME") ? environment["HOME"] : std::string();
  environment = LaneEnvironment::ensureRubyOnPath(
      std::move(environment), settings_.rubyFolders.value_or(LaneEnvironment::knownRubyFolders(home)));
  if (run.platform == "android") environment = LaneEnvironment::disableGradleDaemon(std::move(environment));
  return LaneEnvironment::withFlutterOnPath(environment,
                                            LaneEnvironment::flutterBinDirs(run.projectRoot, environment, environment_));
}

void FastlaneRunner::run(const LaneRun& run, std::stop_token stop) {
  const auto startedAt = std::chrono::system_clock::now();
  DeployCtx ctx;
  const bool android = run.platform == "android";
  if (!isSafeJobId(run.jobId)) {
    fail(ctx, run.jobId, "refused: the job id " + run.jobId + " is not a plain name");
    complete(ctx, run, startedAt);
    return;
  }
  ctx.logHandle = openLogFile(logURL(run.jobId));

  try {
    ctx.staging = android ? DeployStaging::stageAndroid(run.projectRoot, run.selection)
                          : DeployStaging::stageIos(run.selection, run.projectRoot,
                                                    deps_.iosDefaults ? deps_.iosDefaults() : IosMetadataDefaults{},
                                                    deps_.ensurePrivacyUrlSupport);
  } catch (const std::exception& error) {
    fail(ctx, run.jobId, error.what());
    complete(ctx, run, startedAt);
    return;
  }
  jobs_->append(run.jobId, JobEvent::status("starting", std::nullopt, std::nullopt,
                                            {{"lane", run.lane}, {"platform", run.platform}}));

  const fs::path fastfile = run.projectRoot / run.platform / "fastlane/Fastfile";
  std::error_code missing;
  if (!fs::exists(fastfile, missing)) {
    jobs_->append(run.jobId, JobEvent::error("Fastfile missing at " + fastfile.string()));
    complete(ctx, run, startedAt);
    return;
  }
  if (std::optional<std::string> refusal = applyPreLanePatches(ctx, run)) {
    fail(ctx, run.jobId, *refusal);
    complete(ctx, run, startedAt);
    return;
  }
  const std::vector<std::string> command = LaneEnvironment::laneCommand(run.platform, run.lane, run.rollout);
  auto [laneVariables, credentialWarnings] = prepareCredentials(run);

  for (const auto& [name, value] : ctx.staging->envFlags) laneVariables[name] = value;
  if (std::optional<std::string> refusal = storePreflights(ctx, run, laneVariables)) {
    fail(ctx, run.jobId, *refusal);
    complete(ctx, run, startedAt);
    return;
  }
  const Environment environment = childEnvironment(run, laneVariables);

  if (LaneEnvironment::flutterBinDirs(run.projectRoot, environment, environment_).empty() &&
      LaneEnvironment::laneNeedsFlutter(run.lane, laneVariables)) {
    fail(ctx, run.jobId, LaneEnvironment::flutterMissingMessage(run.lane, run.projectRoot));
    complete(ctx, run, startedAt);
    return;
  }
  for (const std::string& warning : credentialWarnings) logLine(ctx, run.jobId, warning);
  if (!ctx.staging->envFlags.empty()) {
    logLine(ctx, run.jobId, shortTag() + " staged selection \u2014 " + ctx.staging->summary);
    std::vector<std::string> names;
    for (const auto& [name, value] : ctx.staging->envFlags) names.push_back(name);
    logLine(ctx, run.jobId, "env: " + joinedWords(names, ", "));
  }
  for (const std::string& warning : ctx.staging->warnings) logLine(ctx, run.jobId, "warning: " + warning);

  if (consumeCancelRequest(run.jobId)) {
    fail(ctx, run.jobId, "cancelled before fastlane spawned", true);
    complete(ctx, run, startedAt);
    return;
  }
  const fs::path laneFolder = run.projectRoot / run.platform;
  const BundlePreflightResult preflight = bundlePreflight(run.jobId, laneFolder, environment);
  for (const std::string& line : preflight.lines) logLine(ctx, run.jobId, line);
  if (!preflight.healthy) {
    // A cancel that stopped the preflight's child is a cancel, not a broken bundle.
    if (consumeCancelRequest(run.jobId) || stop.stop_requested())
      fail(ctx, run.jobId, "cancelled before fastlane spawned", true);
    else
      fail(ctx, run.jobId, preflight.error.value_or("bundle preflight failed"));
    complete(ctx, run, startedAt);
    return;
  }
  logLine(ctx, run.jobId, "$ " + joinedWords(command, " ") + "  (cwd=" + laneFolder.string() + ")");
  spawnAndSupervise(ctx, run, command, environment, stop);
  const bool succeeded = !ctx.cancelled && !ctx.errorMessage && ctx.exitCode == 0;
  if (succeeded && !android) screenshotOrderCheck(ctx, run);
  if (succeeded && !android && (run.lane == "ios_testflight" || run.lane == "ios_app_store")) inlineDsymUpload(ctx, run);
  complete(ctx, run, startedAt);
}

void FastlaneRunner::screenshotOrderCheck(DeployCtx& ctx, const LaneRun& run) {
  if (run.lane != "ios_metadata_only" && run.lane != "ios_app_store") return;
  if (run.selection && !run.selection->iosScreenshots) return;
  if (ctx.staging) {
    auto skip = ctx.staging->envFlags.find("TOVRIK_SKIP_UPLOAD_SCREENSHOTS");
    if (skip != ctx.staging->envFlags.end() && skip->second == "1") return;
  }
  if (!deps_.screenshotOrderAfterDeploy) return;
  const std::optional<std::string> bundleId = ProjectReader::iosBundleId(run.projectRoot);
  if (!bundleId) return;
  logLine(ctx, run.jobId, "screenshots: checking the order on App Store Connect\u2026");
  for (const std::string& line : deps_.screenshotOrderAfterDeploy(*bundleId)) logLine(ctx, run.jobId, line);
}

bool FastlaneRunner::sleepUnlessCancelled(const std::string& jobId, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::unique_lock lock(mutex_);
  return !changed_.wait_until(lock, deadline, [&] { return cancelRequested_.count(jobId) > 0; });
}

void FastlaneRunner::waitForIosProcessing(DeployCtx& ctx, const LaneRun& run) {
  if (run.platform == "android" || run.waitForProcessingSeconds < 1 || !deps_.ascSync) return;
  const std::optional<DeployLane> lane = DeployLane::lane(run.lane);
  if (!lane || !lane->aabAvailable) return;
  const std::optional<std::string> bundleId = ProjectReader::iosBundleId(run.projectRoot);
  if (!bundleId) return;
  std::string version;
  std::string build;
  if (run.versionAfter) {
    const std::size_t plus = run.versionAfter->find('+');
    version = run.versionAfter->substr(0, plus);
    if (plus != std::string::npos) build = run.versionAfter->substr(plus + 1);
  } else {
    const auto pubspec = ProjectReader::pubspecVersion(run.projectRoot);
    version = pubspec.versionName;
    build = std::to_string(pubspec.buildNumber);
  }
  jobs_->append(run.jobId, JobEvent::status("processing"));
  try {
    const ReleaseReadiness readiness = ReleaseWait::poll(
        static_cast<double>(run.waitForProcessingSeconds), {"processing", "unknown"},
        [] { return std::chrono::system_clock::now(); },
        [this, &run](double seconds) {
          if (!sleepUnlessCancelled(run.jobId, std::min(seconds, ReleaseWait::longestSleep))) throw ReleaseWaitCancelled();
        },
        [this, &bundleId, &version, &build, &run] {
          if (hasCancelRequest(run.jobId)) throw ReleaseWaitCancelled();
          return ReleaseWait::iosProcessingFetch([this, &bundleId] { return deps_.ascSync(*bundleId); }, version, build);
        });
    ctx.releaseReadiness = readiness;
    if (readiness.phase == "processing_failed") {
      ctx.exitCode = 1;
      std::string messages;
      for (const auto& issue : readiness.processingErrors) messages += (messages.empty() ? "" : "; ") + issue.message;
      note(run.jobId, "Apple processing failed: " + (readiness.processingErrors.empty() ? std::string("processing_failed") : messages));
    }
  } catch (const ReleaseWaitCancelled&) {
    consumeCancelRequest(run.jobId);
    ctx.releaseReadiness.reset();
    note(run.jobId, "processing wait cancelled \u2014 the upload itself already completed; verify with release_status "
                    "(refresh: true).");
  } catch (const std::exception& error) {
    note(run.jobId, std::string("Processing verification unavailable: ") + error.what());
  }
}

void FastlaneRunner::inlineDsymUpload(DeployCtx& ctx, const LaneRun& run) {
  if (!deps_.dsymInlineUpload || !(deps_.iosAutoUploadDsyms ? deps_.iosAutoUploadDsyms() : true)) return;
  try {
    deps_.dsymInlineUpload(run.jobId, run.projectRoot, [&](const std::string& text, const std::string& stream) {
      ctx.writeLog(text);
      ctx.observe(text, false);
      jobs_->append(run.jobId, JobEvent::log(jobEventStreamFromString(stream).value_or(JobEvent::Stream::stdOut), text));
    });
  } catch (const std::exception& error) {
    TWLog::logger("fastlane")->error("dsym auto-upload errored: {}", error.what());
    logLine(ctx, run.jobId, std::string("dsym auto-upload errored: ") + error.what());
  }
}

void FastlaneRunner::spawnAndSupervise(DeployCtx& ctx, const LaneRun& run, const std::vector<std::string>& command,
                                       const Environment& environment, std::stop_token stop) {
  const bool android = run.platform == "android";
  const int maxAttempts = android ? 2 : 1;
  const fs::path laneFolder = run.projectRoot / run.platform;
  ctx.editExpiredSeen = false;
  for (int attempt = 1;; ++attempt) {
    if (consumeCancelRequest(run.jobId) || stop.stop_requested()) {
      fail(ctx, run.jobId, "cancelled before fastlane spawned", true);
      return;
    }
    auto path = environment.find("PATH");
    const std::optional<std::string> program = FastlaneEnvironment::locateExecutable(
        command.front(), path == environment.end() ? std::nullopt : std::optional(path->second));
    if (!program) {
      fail(ctx, run.jobId, "could not spawn bundle/fastlane: " + command.front() + " not found on PATH");
      return;
    }
    std::vector<std::string> argv{*program};
    argv.insert(argv.end(), command.begin() + 1, command.end());
    GroupProcess::Handle handle;
    try {
      handle = GroupProcess::spawn(argv, laneFolder.string(), environment, true);
    } catch (const std::exception& error) {
      fail(ctx, run.jobId, std::string("could not spawn bundle/fastlane: ") + error.what());
      return;
    }
    registerChild(run.jobId, handle);
    jobs_->append(run.jobId, JobEvent::status("spawned", handle.pid, attempt, {}));

    {
      auto lines = GroupProcess::lines(handle, settings_.drainGrace);
      while (auto line = lines.receive(stop)) {
        ctx.writeLog(line->text);
        ctx.observe(line->text, android);
        jobs_->append(run.jobId, JobEvent::log(line->stream, line->text));
      }
    }
    if (stop.stop_requested()) {
      ctx.cancelled = true;
      terminate(handle);
      ctx.exitCode = handle.exitCode();
      jobs_->append(run.jobId, JobEvent::error("cancelled"));
      ctx.errorMessage = "cancelled";
      return;
    }
    ctx.exitCode = handle.exitCode();
    releaseChild(run.jobId, handle);
    const bool requested = consumeCancelRequest(run.jobId);
    if (requested && *ctx.exitCode != 0) {
      ctx.cancelled = true;
      jobs_->append(run.jobId, JobEvent::error("cancelled"));
      ctx.errorMessage = "cancelled";
      return;
    }
    if (*ctx.exitCode == 0 || attempt >= maxAttempts || !ctx.editExpiredSeen) return;

    jobs_->append(run.jobId,
                  JobEvent::status("retrying", std::nullopt, std::nullopt,
                                   {{"reason", "Google Play edit was invalidated server-side (\"edit has expired\") "
                                               "\u2014 retrying once."}}));
    retryPause(run.jobId, stop);
    ctx.editExpiredSeen = false;
    logLine(ctx, run.jobId,
            "$ " + joinedWords(command, " ") + "  (retry " + std::to_string(attempt + 1) + "/" +
                std::to_string(maxAttempts) + ")");
  }
}

// ---- Bundler ----

FastlaneRunner::CaptureRun FastlaneRunner::runCapture(const std::string& jobId, const std::string& executable,
                                                      const std::vector<std::string>& arguments,
                                                      const fs::path& folder, const Environment& environment) {
  CaptureRun capture;
  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  GroupProcess::Handle handle;
  try {
    handle = GroupProcess::spawn(argv, folder.string(), environment, true);
  } catch (const std::exception&) {
    return capture;
  }
  // Held like the lane, so a cancel stops an install too; a pending cancel stops it at once and
  // stays pending for the spawn step.
  bool pending = false;
  {
    std::lock_guard lock(mutex_);
    running_[jobId] = handle;
    pending = cancelRequested_.count(jobId) > 0;
  }
  if (pending) terminate(handle);
  {
    auto lines = GroupProcess::lines(handle, settings_.drainGrace);
    while (auto line = lines.receive()) {
      if (line->text.find("Bundle complete") != std::string::npos) capture.bundleComplete.push_back(line->text);
      capture.tail.push_back(std::move(line->text));
      if (capture.tail.size() > preflightTailLines) capture.tail.erase(capture.tail.begin());
    }
  }
  capture.exitCode = handle.exitCode();
  releaseChild(jobId, handle);
  return capture;
}

}  // namespace tw
