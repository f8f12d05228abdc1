#pragma once
// The portfolio-wide store-state sweep: one app after another, Google Play before App Store
// Connect, with a live progress record and "sweep-state.json" written after every completed sweep.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

struct SweepAppError {
  std::string appId;
  std::string platform;  // "android" or "ios"
  std::string message;
  bool operator==(const SweepAppError&) const = default;

  // The agent's form: the record's own member names.
  JSONValue toJSON() const;
  // The coded form {"app_id", "platform", "message"}; decoding requires all three texts and
  // throws JSONDecodeError otherwise.
  JSONValue codedJSON() const;
  static SweepAppError fromCodedJSON(const JSONValue& json);
};

struct SweepProgress {
  bool running = false;
  std::optional<std::string> startedAtIso;
  std::optional<std::string> currentAppId;
  std::optional<std::string> currentPlatform;
  std::int64_t completed = 0;
  std::int64_t total = 0;
  std::vector<SweepAppError> errors;
  std::optional<std::string> lastFinishedAtIso;
  std::optional<bool> lastForce;
  bool operator==(const SweepProgress&) const = default;

  JSONValue toJSON() const;
};

struct SweepResult {
  bool skipped = false;
  std::optional<std::string> reason;  // "already_running", "no_apps", "cancelled", "no_store_keys"
  std::int64_t completed = 0;
  std::vector<SweepAppError> errors;
  bool operator==(const SweepResult&) const = default;
};

// What a store sync throws when the sweep's task was cancelled while it ran.
class SweepCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the sweep was cancelled"; }
};

class PortfolioSync {
 public:
  struct SweepApp {
    std::string appId;
    std::optional<std::string> pkg;
    std::filesystem::path projectRoot;
    bool operator==(const SweepApp&) const = default;
  };

  struct Deps {
    std::filesystem::path runtimeDir;
    std::function<std::vector<SweepApp>()> scanApps;
    std::function<void(const std::string& packageName, bool force)> playSync;
    std::function<void(const std::string& bundleId, bool force)> ascSync;
    std::function<std::optional<std::string>(const std::filesystem::path& project)> readIosBundleId;
    std::function<void()> invalidateScanner;
    std::function<void(double seconds)> sleep;
    std::function<Instant()> now;
    std::function<bool()> playConfigured;
    std::function<bool()> ascConfigured;
  };

  static constexpr std::size_t errorMessageLimit = 500;
  static constexpr const char* stateFileName = "sweep-state.json";

  explicit PortfolioSync(Deps deps);

  SweepProgress progressSnapshot() const;
  bool isRunning() const;
  void resetProgress();
  // Never fails: a failed write is logged.
  void persistSweepState(const std::string& finishedAtIso, bool force, std::int64_t completed, std::int64_t errors,
                         double durationSeconds) const;
  // Never fails. A call while a sweep runs is refused with "already_running"; `shouldCancel` is
  // asked before every app.
  SweepResult sweep(bool force, const std::function<bool()>& shouldCancel, double pause);

  // Whether the last completed sweep recorded in `folder` lies at least `minimumHours` back; a
  // missing, unreadable or damaged state file makes one due.
  static bool shouldRunSweep(const std::filesystem::path& folder, Instant now, double minimumHours);

  // "<error type>: <description>", cut to its first 500 characters.
  static std::string errorMessage(const std::exception& error);
  // Google Play has no app for the package: such a failure is logged but not recorded.
  static bool isPlayPackageMissing(const std::exception& error);

 private:
  enum class StepOutcome { done, cancelled };
  StepOutcome runStoreStep(const SweepApp& app, const std::string& platform, const std::function<void()>& call);
  SweepResult finish(SweepResult result);
  void updateProgress(const std::function<void(SweepProgress&)>& change);

  Deps deps_;
  mutable std::mutex mutex_;
  SweepProgress progress_;
};

}  // namespace tw
