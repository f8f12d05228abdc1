#pragma once
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// At most one lock per app and platform, as a small JSON file "<appID>.<platform>.lock" in the
// locks folder, so two release operations never work on the same app and platform at once, across
// threads and processes. A lock whose process died, or which is six hours old, is stale and is
// replaced by the next taker. Every change of a lock file happens under an exclusive flock on
// ".mutation-guard"; lock files come into being only through link(), so none is ever half-written.
class LockManager {
 public:
  struct LockInfo {
    std::optional<std::string> jobId;
    std::optional<std::int32_t> pid;
    std::optional<std::string> lane;
    std::optional<std::string> platform;
    std::optional<std::string> startedAt;

    bool operator==(const LockInfo&) const = default;
    // Absent fields are left out; missing or mistyped keys read as absent.
    JSONValue toJSON() const;
    static LockInfo fromJSON(const JSONValue& json);
  };

  // A lock held by somebody else; what() is `reason`.
  struct HeldError : std::exception {
    explicit HeldError(const std::optional<LockInfo>& info);
    const char* what() const noexcept override { return reason.c_str(); }

    std::string reason;
    std::optional<std::string> jobId;
    std::optional<std::string> lane;
    std::optional<std::string> platform;
    std::optional<std::string> startedAt;
  };

  static constexpr double staleAfterSeconds = 21600;
  static constexpr int acquireAttempts = 3;
  static constexpr const char* guardFileName = ".mutation-guard";

  explicit LockManager(std::filesystem::path locksDir) : locksDir_(std::move(locksDir)) {}

  const std::filesystem::path& locksDir() const { return locksDir_; }
  static const std::set<std::string>& knownPlatforms();

  // Throws TWError::invalidAppID for a bad app id or a platform other than "android" and "ios".
  std::filesystem::path lockURL(const std::string& appID, const std::string& platform) const;
  // Takes the lock for `jobId`; throws TWError, HeldError or std::filesystem::filesystem_error.
  std::filesystem::path acquire(const std::string& appID, const std::string& platform, const std::string& jobId,
                                const std::string& lane, std::int32_t pid) const;
  // True when this call removed the lock, which must name `jobId`.
  bool release(const std::string& appID, const std::string& platform, const std::string& jobId) const;
  // The lock's record as it stands, stale or not; none when there is no lock or no valid id.
  std::optional<LockInfo> holder(const std::string& appID, const std::string& platform) const;
  // Removes stale lock files; the count removed. Throws when the folder cannot be listed.
  int pruneStale() const;

  // Runs `body` under the exclusive guard. Throws TWError::ioFailed when the guard cannot be taken
  // (the locks folder is not created here).
  template <class Body>
  std::invoke_result_t<Body&> withMutationGuard(Body&& body) const {
    Guard guard(locksDir_);
    return body();
  }

  static std::optional<LockInfo> readLockInfo(const std::filesystem::path& url);
  static bool isProcessAlive(std::int32_t pid);
  static bool isExpired(const LockInfo& info, Instant now);
  // Unreadable, no live pid, or expired.
  static bool isStale(const std::optional<LockInfo>& info, Instant now);

 private:
  // Holds the flock of the guard file for its lifetime.
  class Guard {
   public:
    explicit Guard(const std::filesystem::path& locksDir);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    int fd_ = -1;
  };

  std::filesystem::path locksDir_;
};

}  // namespace tw
