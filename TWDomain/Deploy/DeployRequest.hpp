#pragma once
// What a deploy is asked to run, and why it did not start.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Deploy/UploadSelection.hpp"
#include "TWExecution/LockManager.hpp"

namespace tw {

struct DeployRequest {
  std::string platform;
  std::string lane;
  bool bumpVersion = false;
  std::optional<std::string> customVersion;
  std::optional<double> rollout;
  bool skipPreflight = false;
  std::optional<UploadSelection> selection;
  std::optional<std::string> iosBuildName;
  std::optional<std::int64_t> iosBuildNumber;
  std::optional<std::string> submitVersion;
  std::optional<std::string> submitBuildNumber;
  std::int64_t waitForProcessingSeconds = 0;
  bool operator==(const DeployRequest&) const = default;
};

// A lock the earlier tool holds (its own lock files, only ever read).
struct TovrikHeldLock {
  std::optional<std::string> jobId;
  std::optional<std::string> lane;
  std::optional<std::string> platform;
  std::optional<std::string> startedAt;
  bool operator==(const TovrikHeldLock&) const = default;
};

class DeployStartError : public std::exception {
 public:
  enum class Kind {
    noLanes,
    unknownLane,
    iosBuildOverrideInvalid,
    lockHeld,
    tovrikLockHeld,
    projectBusy,
    storeKeyMissing,
    lockAcquireFailed,
    bumpFailed,
    iosExportComplianceUnresolved,
    rolloutNotSupportedOnIos,
    rolloutRequired,
    rolloutOutOfRange,
    customVersionFormat,
    fastfileContractMissing,
    iosContractTooOldFineGrained,
    iosContractTooOldCategory,
    preflightFailing,
  };

  explicit DeployStartError(Kind kind) : kind(kind) { compose(); }

  static DeployStartError noLanes(std::string platform);
  static DeployStartError unknownLane(std::string platform, std::string lane, std::vector<std::string> available);
  static DeployStartError iosBuildOverrideInvalid(std::string what);
  static DeployStartError lockHeld(std::string platform, std::optional<LockManager::LockInfo> lock);
  static DeployStartError tovrikLockHeld(std::string platform, TovrikHeldLock lock);
  static DeployStartError projectBusy(std::string lane, std::optional<std::string> jobID);
  static DeployStartError storeKeyMissing(std::string platform);
  static DeployStartError lockAcquireFailed(std::string what);
  static DeployStartError bumpFailed(std::string what);
  static DeployStartError iosExportComplianceUnresolved(std::vector<std::string> signals);
  static DeployStartError preflightFailing(std::string platform);

  const char* what() const noexcept override { return message_.c_str(); }
  bool operator==(const DeployStartError& other) const {
    return kind == other.kind && platform == other.platform && lane == other.lane && texts == other.texts &&
           text == other.text && lock == other.lock && tovrikLock == other.tovrikLock && jobID == other.jobID;
  }

  Kind kind;
  std::string platform;
  std::string lane;
  std::vector<std::string> texts;  // available lanes, or the cryptography signals
  std::string text;
  std::optional<LockManager::LockInfo> lock;
  std::optional<TovrikHeldLock> tovrikLock;
  std::optional<std::string> jobID;

 private:
  void compose();
  std::string message_;
};

}  // namespace tw
