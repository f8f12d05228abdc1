#pragma once
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Analytics/CrashItem.hpp"
#include "TWDomain/Analytics/CrashProvisionResult.hpp"
#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"

namespace tw {

// The sweep's own failure: the service account's key or token could not be had.
class CrashAggregatorError : public std::runtime_error {
 public:
  static CrashAggregatorError serviceAccountUnavailable(const std::string& reason);
  const std::string& reason() const { return reason_; }

 private:
  CrashAggregatorError(std::string description, std::string reason)
      : std::runtime_error(std::move(description)), reason_(std::move(reason)) {}
  std::string reason_;
};

// Keeps the portfolio's crash inbox: the 30 most urgent crash issues across all apps and the
// per-app problems that kept crashes from being read.
class CrashAggregator {
 public:
  struct ScannedApp {
    std::string appId;
    std::filesystem::path projectPath;
    bool operator==(const ScannedApp&) const = default;
  };

  struct FetchArgs {
    std::string projectId;
    std::string bundleId;
    std::string platform;
    std::string saToken;
    std::int64_t days = 7;
    std::string currentVersion;
    bool operator==(const FetchArgs&) const = default;
  };

  struct Deps {
    std::function<std::vector<ScannedApp>()> scanApps;
    std::function<std::optional<std::string>()> serviceAccountPath;
    std::function<std::string(const std::string& keyPath)> saEmailFromJson;
    std::function<std::string(const std::string& keyPath)> loadCrashlyticsSA;
    std::function<CrashProvisionResult(const std::string& appId, const std::filesystem::path& projectFolder,
                                       const std::filesystem::path& runtimeDir, const std::string& email,
                                       const std::string& token)>
        ensureProvisioned;
    std::function<std::vector<CrashItem>(const FetchArgs&)> fetchTopCrashes;
    std::function<std::optional<std::string>(const std::filesystem::path& projectFolder)> parsePubspecVersion;
    std::function<void(const std::string& type, const std::string& ts)> publishEvent;
    std::function<Instant()> now;
  };

  struct AppOutcome {
    std::vector<AggregatedCrashItem> crashes;
    std::optional<AppCrashError> error;
  };

  struct PlatformOutcome {
    std::vector<CrashItem> rows;
    std::optional<std::string> error;
  };

  struct Ranking {
    std::vector<AggregatedCrashItem> topCrashes;
    std::int64_t totalUrgent = 0;
    std::int64_t totalUrgentAll = 0;
    std::int64_t appsWithCrashes = 0;
  };

  static constexpr double staleAfterSeconds = 90000;
  static constexpr const char* snapshotUpdatedEvent = "crash-aggregator:snapshot-updated";
  static constexpr std::size_t appsAtOnce = 3;
  static constexpr std::size_t topCrashLimit = 30;

  explicit CrashAggregator(Deps deps);
  ~CrashAggregator();
  CrashAggregator(const CrashAggregator&) = delete;
  CrashAggregator& operator=(const CrashAggregator&) = delete;

  // One complete sweep that starts after the one running now. Callers arriving while a sweep
  // already waits to start share that waiting sweep and its result.
  CrashAggregatorResult sweep(const std::filesystem::path& runtimeDir);
  // sweep on a thread of its own; the handle gives nothing when the sweep failed.
  std::shared_future<std::optional<CrashAggregatorResult>> startSweep(const std::filesystem::path& runtimeDir);
  CrashAggregatorResult runSweep(const std::filesystem::path& runtimeDir);
  // Whether a requested sweep waits for the running one to end.
  bool hasWaitingSweep();
  CrashAggregatorResult writeEmptySnapshot(const std::filesystem::path& runtimeDir);
  AppOutcome fetchApp(const ScannedApp& app, const std::filesystem::path& runtimeDir, const std::string& email,
                      const std::string& token);
  PlatformOutcome fetchPlatform(const FetchArgs& args);

  // The saved snapshot, "missing" when there is none, "stale" when older than 25 hours.
  static PortfolioCrashSnapshot loadSnapshot(const std::filesystem::path& runtimeDir, Instant now);

  // One app's rows folded into one item per (platform, issue), in first-row order.
  static std::vector<AggregatedCrashItem> aggregateCrashes(const std::vector<CrashItem>& rows,
                                                           const std::string& appId, const std::string& appName,
                                                           const std::optional<std::string>& currentVersion);
  // The portfolio's items by urgency, the first 30 kept; ties keep the given order.
  static Ranking rankCrashes(const std::vector<AggregatedCrashItem>& items);

 private:
  struct SweepSlot;

  void saveAndAnnounce(const std::filesystem::path& runtimeDir, const PortfolioCrashSnapshot& snapshot);
  std::vector<AppOutcome> fetchApps(const std::vector<ScannedApp>& apps, const std::filesystem::path& runtimeDir,
                                    const std::string& email, const std::string& token);

  Deps deps_;
  std::mutex sweepMutex_;
  std::condition_variable sweepTurn_;
  bool sweepRunning_ = false;
  std::shared_ptr<SweepSlot> waitingSweep_;
  std::mutex handlesMutex_;
  std::vector<std::shared_future<std::optional<CrashAggregatorResult>>> startedSweeps_;
};

}  // namespace tw
