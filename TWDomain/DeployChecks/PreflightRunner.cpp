#include "TWDomain/DeployChecks/PreflightRunner.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <cmath>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWError.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/AppIdentityWarning.hpp"
#include "TWDomain/GradleApplicationId.hpp"
#include "TWDomain/DeployChecks/DeployChecksSupport.hpp"
#include "TWDomain/DeployChecks/FastlaneEnvironment.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWExecution/GroupKill.hpp"
#include "TWExecution/GroupProcess.hpp"

namespace tw {

namespace fs = std::filesystem;
using namespace DeployChecksSupport;

namespace {

std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

std::string preflightLowercased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool allPassed(const std::vector<PreflightCheck>& checks) {
  for (const PreflightCheck& check : checks)
    if (!check.ok) return false;
  return true;
}

void killGroup(std::int32_t pid) {
  GroupKill::Target target = GroupKill::target(pid);
  if (target.kind == GroupKill::Target::Kind::group) ::kill(-target.groupID, SIGKILL);
  else if (target.kind == GroupKill::Target::Kind::pidOnly) ::kill(pid, SIGKILL);
}

// Sets the last check's fix from the pending lines (and its manual step when it failed).
void attachPendingFix(std::vector<PreflightCheck>& checks, std::vector<std::string>& pending) {
  if (!checks.empty() && !pending.empty()) {
    PreflightCheck& last = checks.back();
    std::string fix = trimmingWhitespaceAndNewlines(joinedLines(pending));
    last.fix = fix.empty() ? std::nullopt : std::optional<std::string>(fix);
    if (!last.ok) last.manualStep = PreflightRunner::manualStepFor(last.name, last.fix);
  }
  pending.clear();
}

}  // namespace

PreflightRunner::ScriptMissing::ScriptMissing(std::optional<std::string> script)
    : script_(std::move(script)),
      message_(localized("preflight_check.py not found at ") + (script_ ? "'" + *script_ + "'" : std::string("nil"))) {}

PreflightRunner::PreflightRunner(Deps deps, std::optional<std::map<std::string, std::string>> environment)
    : PreflightRunner(std::move(deps), std::move(environment), Settings()) {}

PreflightRunner::PreflightRunner(Deps deps, std::optional<std::map<std::string, std::string>> environment,
                                 Settings settings)
    : deps_(std::move(deps)),
      environment_(environment ? std::move(*environment) : processEnvironment()),
      settings_(std::move(settings)) {}

// ---- Cache ----

double PreflightRunner::secondsNow() const {
  return std::chrono::duration<double>(settings_.now().time_since_epoch()).count();
}

std::optional<PreflightResult> PreflightRunner::cachedResult(const std::string& appId, bool ios) const {
  std::lock_guard lock(mutex_);
  const auto& cache = ios ? iosCache_ : androidCache_;
  auto found = cache.find(appId);
  if (found == cache.end()) return std::nullopt;
  return found->second.result;
}

std::optional<PreflightResult> PreflightRunner::freshEntry(const std::string& appId, bool ios,
                                                           std::int64_t fingerprint, double start) const {
  std::lock_guard lock(mutex_);
  const auto& cache = ios ? iosCache_ : androidCache_;
  auto found = cache.find(appId);
  if (found == cache.end() || found->second.mtime != fingerprint) return std::nullopt;
  if (start - found->second.at >= freshSeconds) return std::nullopt;
  return found->second.result;
}

std::optional<PreflightResult> PreflightRunner::cachedResultIfFresh(const std::string& appId, bool ios,
                                                                    const Path& project) const {
  return freshEntry(appId, ios, ios ? iosFingerprint(project) : androidFingerprint(project), secondsNow());
}

void PreflightRunner::invalidate(const std::optional<std::string>& appId) {
  std::lock_guard lock(mutex_);
  if (!appId) {
    androidCache_.clear();
    iosCache_.clear();
    return;
  }
  androidCache_.erase(*appId);
  iosCache_.erase(*appId);
}

void PreflightRunner::store(const std::string& appId, bool ios, CacheEntry entry) {
  std::lock_guard lock(mutex_);
  (ios ? iosCache_ : androidCache_)[appId] = std::move(entry);
}

// ---- Fingerprints ----

std::int64_t PreflightRunner::modificationTime(const Path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  const long double nanoseconds =
      static_cast<long double>(info.st_mtim.tv_sec) * 1e9L + static_cast<long double>(info.st_mtim.tv_nsec);
  const long double rounded = std::round(nanoseconds);
  if (rounded >= 9.2e18L || rounded <= -9.2e18L) return 0;
  return static_cast<std::int64_t>(rounded);
}

namespace {

std::int64_t newestOf(const fs::path& project, std::initializer_list<const char*> files) {
  std::int64_t newest = 0;
  for (const char* file : files) newest = std::max(newest, PreflightRunner::modificationTime(project / file));
  return newest;
}

}  // namespace

std::int64_t PreflightRunner::androidFingerprint(const Path& project) {
  return newestOf(project, {"pubspec.yaml", "android/key.properties", "android/fastlane/Appfile",
                            "android/fastlane/Fastfile", "android/app/build.gradle", "android/app/build.gradle.kts"});
}

std::int64_t PreflightRunner::iosFingerprint(const Path& project) {
  return newestOf(project, {"pubspec.yaml", "ios/fastlane/Appfile", "ios/fastlane/Fastfile", "ios/Podfile",
                            "ios/Podfile.lock", "ios/Runner.xcodeproj/project.pbxproj"});
}

std::optional<std::string> PreflightRunner::gradleApplicationId(const Path& project) {
  return ProjectReader::androidApplicationId(project);
}

// ---- Script output ----

std::optional<ManualStep> PreflightRunner::manualStepFor(const std::string& name, const std::optional<std::string>& fix) {
  if (fix) {
    const std::string lowered = preflightLowercased(*fix);
    if (lowered.find("create the app in play console") != std::string::npos ||
        lowered.find("upload at least one aab") != std::string::npos)
      return ManualStep::playCreateApp;
  }
  if (preflightLowercased(name).find("service account") != std::string::npos) return ManualStep::playApiAccess;
  return std::nullopt;
}

std::vector<PreflightCheck> PreflightRunner::parseScriptOutput(const std::string& stdoutText) {
  static const Regex colourCode("\\x1b\\[[0-9;]*m");
  static const Regex passedLine("^\\s*\u2705\\s*(.+)$");
  static const Regex failedLine("^\\s*\u274c\\s*(.+)$");
  static const Regex warningLine("^\\s*\u26a0\\s*(.+)$");

  std::vector<PreflightCheck> checks;
  std::vector<std::string> pending;
  std::size_t start = 0;
  while (start <= stdoutText.size()) {
    std::size_t end = stdoutText.find('\n', start);
    if (end == std::string::npos) end = stdoutText.size();
    std::string line;
    try {
      line = colourCode.replacingAll(std::string_view(stdoutText).substr(start, end - start), "");
    } catch (const RegexLimitError&) {
      line = stdoutText.substr(start, end - start);
    }
    start = end + 1;

    std::optional<PreflightCheck> check;
    const std::pair<const Regex*, int> kinds[] = {{&passedLine, 0}, {&failedLine, 1}, {&warningLine, 2}};
    for (const auto& [pattern, kind] : kinds) {
      std::optional<Regex::Match> match;
      try {
        match = pattern->search(line);
      } catch (const RegexLimitError&) {
      }
      if (!match) continue;
      const std::string title = trimmingBlanks(*match->group(line, 1));
      check = PreflightCheck{title, kind != 1, kind == 0 ? std::string() : title, std::nullopt, std::nullopt};
      break;
    }
    if (check) {
      attachPendingFix(checks, pending);
      checks.push_back(std::move(*check));
    } else if (line.rfind("    ", 0) == 0 && !checks.empty()) {
      pending.push_back(trimmingBlanks(line));
    }
  }
  attachPendingFix(checks, pending);
  return checks;
}

// ---- The script ----

PreflightRunner::ScriptRun PreflightRunner::runScript(const std::vector<std::string>& argv, const Path& cwd,
                                                      const std::map<std::string, std::string>& environment,
                                                      std::chrono::milliseconds timeout, std::size_t cap) {
  GroupProcess::Handle handle;
  try {
    handle = GroupProcess::spawn(argv, cwd.string(), environment, true);
  } catch (const std::exception& error) {
    throw TWError::ioFailed(localized("could not spawn python3: ") + error.what());
  }

  ScriptRun run;
  std::size_t kept = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto lines = GroupProcess::lines(handle, std::chrono::seconds(2));
  while (true) {
    std::optional<ProcessRunner::Line> line;
    if (!run.timedOut) {
      line = lines.channel() ? lines.channel()->receiveUntil(deadline) : std::nullopt;
      if (!line && std::chrono::steady_clock::now() >= deadline && !handle.currentExitCode()) {
        // A hung script must not hold the deploy path: stop its whole group, then drain.
        run.timedOut = true;
        killGroup(handle.pid);
        continue;
      }
    } else {
      line = lines.receive();
    }
    if (!line) break;
    if (kept + line->text.size() > cap) {
      run.truncated = true;
      continue;
    }
    kept += line->text.size() + 1;
    (line->stream == JobEvent::Stream::stdErr ? run.stderrLines : run.stdoutLines).push_back(std::move(line->text));
  }
  run.exitCode = handle.exitCode();
  return run;
}

std::map<std::string, std::string> PreflightRunner::scriptEnvironment() {
  std::map<std::string, std::string> environment = environment_;
  if (std::optional<std::string> glob = deps_.serviceAccountGlob ? deps_.serviceAccountGlob() : std::nullopt) {
    const std::string trimmed = trimmingBlanks(*glob);
    if (!trimmed.empty()) environment["TW_PLAY_SERVICE_ACCOUNT_GLOB"] = expandingTilde(trimmed);
  }
  if (std::optional<std::string> login = deps_.loginShellPATH ? deps_.loginShellPATH() : std::nullopt;
      login && !login->empty()) {
    std::vector<std::string> folders = FastlaneEnvironment::splitPath(*login);
    std::vector<std::string> current = FastlaneEnvironment::splitPath(variable(environment, "PATH").value_or(""));
    folders.insert(folders.end(), current.begin(), current.end());
    environment["PATH"] = FastlaneEnvironment::joinPath(folders);
  }
  return environment;
}

// ---- Android ----

PreflightResult PreflightRunner::runAndroid(const std::string& appId, const Path& project) {
  const double start = secondsNow();
  const std::int64_t fingerprint = androidFingerprint(project);
  if (auto cached = freshEntry(appId, false, fingerprint, start)) return *cached;

  const std::optional<std::string> script = deps_.preflightScript ? deps_.preflightScript() : std::nullopt;
  std::error_code missing;
  if (!script || !fs::exists(*script, missing)) throw ScriptMissing(script);

  const std::optional<std::string> applicationId = gradleApplicationId(project);
  if (!applicationId) {
    // A build file that sets the id in a way not read says so rather than that there is none.
    const std::string text = GradleApplicationId::read(project).unknownReason.value_or(
        localized("could not detect applicationId from android/app/build.gradle"));
    PreflightResult result;
    result.appId = appId;
    result.checks = {PreflightCheck{text, false, text, std::nullopt, std::nullopt}};
    result.cachedAt = settings_.now();
    result.serviceAccountAvailable = deps_.serviceAccountPath && deps_.serviceAccountPath().has_value();
    return result;
  }

  const std::optional<std::string> keyPath = deps_.serviceAccountPath ? deps_.serviceAccountPath() : std::nullopt;
  const bool locked = deps_.isAndroidDeployLocked && deps_.isAndroidDeployLocked(appId);

  std::vector<std::string> arguments{*script, project.string(), "--package", *applicationId};
  if (!keyPath || locked) {
    arguments.push_back("--skip-api-check");
  } else {
    arguments.push_back("--service-account-json");
    arguments.push_back(*keyPath);
  }

  const std::map<std::string, std::string> environment = scriptEnvironment();
  const std::optional<std::string> path = variable(environment, "PATH");
  const std::string python =
      FastlaneEnvironment::locateExecutable("python3", path ? path : std::optional<std::string>("/usr/bin:/bin"))
          .value_or("/usr/bin/python3");
  arguments.insert(arguments.begin(), python);

  ScriptRun run = runScript(arguments, project, environment, settings_.scriptTimeout, settings_.outputCap);
  if (run.truncated) run.stderrLines.push_back(localized("(preflight output cut off at the size limit)"));

  PreflightResult result;
  result.appId = appId;
  result.pkg = applicationId;
  result.rawStdout = joinedLines(run.stdoutLines);
  result.rawStderr = joinedLines(run.stderrLines);
  result.checks = parseScriptOutput(*result.rawStdout);
  if (run.timedOut) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(settings_.scriptTimeout).count();
    result.checks.push_back(PreflightCheck{localized("Preflight script"), false,
                                           localizedFormat("preflight_check.py did not finish within %lld s and was stopped",
                                                           {seconds}),
                                           std::nullopt, std::nullopt});
  }
  if (AppIdentityWarning::isExampleIdentifier(applicationId)) {
    result.checks.insert(
        result.checks.begin(),
        PreflightCheck{localized("Application ID ") + *applicationId, false,
                       TW_L("Google Play refuses app IDs under com.example — change applicationId (and namespace) in "
                            "android/app/build.gradle(.kts) to your own, e.g. com.yourname.app, before the first upload.",
                            "preflight: example application id"),
                       TW_L("Edit android/app/build.gradle(.kts), then run preflight again.", "preflight: fix"),
                       std::nullopt});
  }
  if (std::optional<std::string> problem = FastlaneEnvironment::rubyCheck(path)) {
    result.checks.push_back(
        PreflightCheck{localized("Ruby for fastlane"), false, *problem, std::string("brew install ruby"), std::nullopt});
  }
  result.ok = run.exitCode == 0 && !run.timedOut && allPassed(result.checks);
  result.cachedAt = settings_.now();
  result.serviceAccountAvailable = keyPath.has_value();

  // A run that skipped the API check only because a deploy held the lock is not kept.
  if (!(keyPath && locked)) store(appId, false, CacheEntry{fingerprint, start, result});
  return result;
}

}  // namespace tw
