#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/StoreSync/PulledListingSnapshots.hpp"

namespace tw {

class JSONValue;
class LockManager;

// The refusals and failures of the two pull services; what() is the message shown.
struct PullServiceError : std::exception {
  enum class Case {
    invalidLocales,
    queueFull,
    pullFailed,
    noBundleID,
    noAscKey,
    noApplicationID,
    noServiceAccount,
    rateLimited,
    invalidSnapshotID,
    snapshotEscapes,
    snapshotNotFound,
    invalidLogID,
    logEscapes,
    logNotFound,
    deployRunning,  // a deploy of the app and platform holds its lock
  };

  PullServiceError(Case kind, std::string message) : kind(kind), message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }

  static PullServiceError invalidLocales(std::vector<std::string> codes);
  static PullServiceError queueFull(std::string message);
  static PullServiceError pullFailed(std::string message, std::optional<std::string> logID);
  static PullServiceError fixed(Case kind);
  static PullServiceError deployRunning(const std::string& platform, const std::string& appId,
                                        std::optional<std::string> jobId, std::optional<std::string> lane);

  Case kind;
  std::string message;
  std::vector<std::string> codes;   // invalidLocales
  std::optional<std::string> logID;  // pullFailed
  std::optional<std::string> jobId;  // deployRunning
  std::optional<std::string> lane;   // deployRunning
};

using AscPullServiceError = PullServiceError;
using PlayPullServiceError = PullServiceError;

// What the two pull services share: ids, log reading, snapshot restore and the deploy-lock guard.
struct PullServiceSupport {
  PullServiceSupport() = delete;

  // Log and snapshot ids: "^[A-Za-z0-9_\-:T]+$".
  static bool isPullID(const std::string& id);
  // 12 lower-case hex digits of a fresh UUID.
  static std::string newJobID();
  // Whole seconds until `next`, never below 0.
  static std::int64_t secondsUntil(const std::optional<Instant>& next, Instant now);

  // The log's text, redacted; at most its last `maxLogBytes`. Throws PullServiceError
  // invalidLogID, logEscapes, logNotFound.
  static std::string readLog(const std::filesystem::path& runtimeDir, const std::string& folder,
                             const std::string& logID);
  // Throws PullServiceError invalidSnapshotID, snapshotEscapes, snapshotNotFound and the restore's errors.
  static PullRestoreResult restoreSnapshot(const std::filesystem::path& runtimeDir, const std::string& folder,
                                           const std::filesystem::path& projectRoot, const std::string& snapshotID);
  // Throws PullServiceError deployRunning while a deploy of the app and platform holds its lock;
  // a lock file that exists but cannot be read counts as held. No lock manager: no check.
  static void checkNoDeploy(const std::shared_ptr<const LockManager>& locks, const std::string& appId,
                            const std::string& platform);

  // A short random id naming one pull's temporary folder.
  static std::string newRunID();

  // The texts as a JSON array, for the services' option records.
  static JSONValue textList(const std::vector<std::string>& texts);

  static constexpr std::size_t maxLogBytes = 4 * 1024 * 1024;
};

}  // namespace tw
