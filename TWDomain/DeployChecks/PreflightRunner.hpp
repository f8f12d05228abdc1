#pragma once
// Runs the release preflight of an app for Android (the shipped preflight script plus checks of
// its own) or iOS (in-process checks of the project), and keeps the newest result per app and
// platform while the project's key files are unchanged and the result is under a minute old.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/DeployChecks/PreflightResult.hpp"

namespace tw {

class PreflightRunner {
 public:
  using Path = std::filesystem::path;
  using OptionalText = std::function<std::optional<std::string>()>;

  struct Deps {
    OptionalText preflightScript;     // absolute path of preflight_check.py
    OptionalText serviceAccountPath;  // the Play service-account key to use
    OptionalText serviceAccountGlob;  // the configured Play key path or glob, as written
    OptionalText ascKeyPath;          // the App Store Connect key file to use
    OptionalText ascKeyGlob;          // the configured App Store Connect key path or glob
    std::function<bool(const std::string& appId)> isAndroidDeployLocked;
    OptionalText loginShellPATH;
  };

  struct Settings {
    // The script is stopped (its whole process group) once it runs this long.
    std::chrono::milliseconds scriptTimeout = std::chrono::seconds(120);
    // Bytes of script output kept; the rest is read and dropped.
    std::size_t outputCap = 1 << 20;
    std::function<Instant()> now = [] { return std::chrono::system_clock::now(); };
  };

  // No script path, or no file at it.
  class ScriptMissing : public std::exception {
   public:
    explicit ScriptMissing(std::optional<std::string> script);
    const std::optional<std::string>& script() const { return script_; }
    const char* what() const noexcept override { return message_.c_str(); }

   private:
    std::optional<std::string> script_;
    std::string message_;
  };

  static constexpr double freshSeconds = 60;

  // Without an environment the script's base environment is this process's.
  explicit PreflightRunner(Deps deps, std::optional<std::map<std::string, std::string>> environment = std::nullopt);
  PreflightRunner(Deps deps, std::optional<std::map<std::string, std::string>> environment, Settings settings);

  std::optional<PreflightResult> cachedResult(const std::string& appId, bool ios) const;
  std::optional<PreflightResult> cachedResultIfFresh(const std::string& appId, bool ios, const Path& project) const;
  // Drops the app's results of both platforms; without an app, every result.
  void invalidate(const std::optional<std::string>& appId = std::nullopt);

  // Throws ScriptMissing or TWError::ioFailed ("could not spawn python3: ...").
  PreflightResult runAndroid(const std::string& appId, const Path& project);
  // Never throws: every problem is a failing check.
  PreflightResult runIos(const std::string& appId, const Path& project);

  // ---- Pieces, public for their tests ----

  static std::int64_t modificationTime(const Path& file);
  static std::int64_t androidFingerprint(const Path& project);
  static std::int64_t iosFingerprint(const Path& project);
  static std::optional<std::string> gradleApplicationId(const Path& project);
  static std::vector<PreflightCheck> parseScriptOutput(const std::string& stdoutText);
  static std::optional<ManualStep> manualStepFor(const std::string& name, const std::optional<std::string>& fix);

  // What the script run produced.
  struct ScriptRun {
    std::int32_t exitCode = 0;
    std::vector<std::string> stdoutLines;
    std::vector<std::string> stderrLines;
    bool timedOut = false;
    bool truncated = false;
  };
  // Runs argv in its own process group in `cwd`, stopping the group at `timeout`, keeping at most
  // `cap` bytes of output. Throws TWError::ioFailed when the child cannot start.
  static ScriptRun runScript(const std::vector<std::string>& argv, const Path& cwd,
                             const std::map<std::string, std::string>& environment,
                             std::chrono::milliseconds timeout, std::size_t cap);

 private:
  struct CacheEntry {
    std::int64_t mtime = 0;
    double at = 0;
    PreflightResult result;
  };

  double secondsNow() const;
  std::optional<PreflightResult> freshEntry(const std::string& appId, bool ios, std::int64_t fingerprint,
                                            double start) const;
  void store(const std::string& appId, bool ios, CacheEntry entry);
  std::map<std::string, std::string> scriptEnvironment();

  Deps deps_;
  std::map<std::string, std::string> environment_;
  Settings settings_;
  mutable std::mutex mutex_;
  std::map<std::string, CacheEntry> androidCache_;
  std::map<std::string, CacheEntry> iosCache_;
};

}  // namespace tw
