#include "TWExecution/LockManager.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "TWCore/AppID.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWError.hpp"
#include "TWExecution/ChildSpawn.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace {

std::string replacingPlaceholder(std::string text, const std::string& value) {
  auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// A lock record is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kLockRecordCap = 64 * 1024;

// Only a regular file, never through a final symbolic link: a FIFO or device planted at a lock
// path must not hang a reader, and a link must not make it read another file.
std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  try {
    return BoundedFileRead::read(path, kLockRecordCap, false);
  } catch (const BoundedFileRead::Failure&) {
    return std::nullopt;
  }
}

// Writes the rest after a short write and retries interrupted ones; the count written.
std::size_t writeLockBytes(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return written;
}

enum class Attempt { acquired, held, pruned };

}  // namespace

JSONValue LockManager::LockInfo::toJSON() const {
  JSONValue json = JSONValue::object();
  if (jobId) json.set("jobId", *jobId);
  if (pid) json.set("pid", static_cast<long long>(*pid));
  if (lane) json.set("lane", *lane);
  if (platform) json.set("platform", *platform);
  if (startedAt) json.set("startedAt", *startedAt);
  return json;
}

LockManager::LockInfo LockManager::LockInfo::fromJSON(const JSONValue& json) {
  LockInfo info;
  if (!json.objectValue()) return info;
  auto text = [&](const char* key) -> std::optional<std::string> {
    const JSONValue* value = json[key];
    return value ? value->stringValue() : std::nullopt;
  };
  info.jobId = text("jobId");
  info.lane = text("lane");
  info.platform = text("platform");
  info.startedAt = text("startedAt");
  if (const JSONValue* pid = json["pid"]; pid && pid->kind() == JSONValue::Kind::Int) {
    auto value = pid->intValue();
    if (value && *value >= std::numeric_limits<std::int32_t>::min() && *value <= std::numeric_limits<std::int32_t>::max())
      info.pid = static_cast<std::int32_t>(*value);
  }
  return info;
}

LockManager::HeldError::HeldError(const std::optional<LockInfo>& info) {
  std::string holder = info && info->jobId ? *info->jobId : "?";
  reason = replacingPlaceholder(TW_L("lock held by job %@", "Error: an app's release lock is taken; the job id follows"),
                                holder);
  if (info) {
    jobId = info->jobId;
    lane = info->lane;
    platform = info->platform;
    startedAt = info->startedAt;
  }
}

const std::set<std::string>& LockManager::knownPlatforms() {
  static const std::set<std::string> platforms{"android", "ios"};
  return platforms;
}

std::filesystem::path LockManager::lockURL(const std::string& appID, const std::string& platform) const {
  AppID::validate(appID);
  if (!knownPlatforms().count(platform)) {
    throw TWError::invalidAppID(
        replacingPlaceholder(TW_L("invalid platform '%@'", "Error: a lock was asked for an unknown platform"), platform));
  }
  return locksDir_ / (appID + "." + platform + ".lock");
}

LockManager::Guard::Guard(const std::filesystem::path& locksDir) {
  auto path = locksDir / guardFileName;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw TWError::ioFailed("lock guard open failed: " + systemErrorText(errno));
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int error = errno;
    ::close(fd_);
    fd_ = -1;
    throw TWError::ioFailed("lock guard flock failed: " + systemErrorText(error));
  }
}

LockManager::Guard::~Guard() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

std::optional<LockManager::LockInfo> LockManager::readLockInfo(const std::filesystem::path& url) {
  auto content = readWholeFile(url);
  if (!content) return std::nullopt;
  try {
    return LockInfo::fromJSON(JSONValue::parse(*content));
  } catch (const JSONParseError&) {
    return LockInfo{};
  }
}

bool LockManager::isProcessAlive(std::int32_t pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) == 0) return true;
  return errno == EPERM;
}

bool LockManager::isExpired(const LockInfo& info, Instant now) {
  if (!info.startedAt) return false;
  auto started = ISODate::parse(*info.startedAt);
  if (!started) return false;
  return std::chrono::duration<double>(now - *started).count() >= staleAfterSeconds;
}

bool LockManager::isStale(const std::optional<LockInfo>& info, Instant now) {
  if (!info) return true;
  if (!info->pid || *info->pid < 1) return true;
  if (!isProcessAlive(*info->pid)) return true;
  return isExpired(*info, now);
}

std::filesystem::path LockManager::acquire(const std::string& appID, const std::string& platform,
                                           const std::string& jobId, const std::string& lane, std::int32_t pid) const {
  const auto lockPath = lockURL(appID, platform);
  std::filesystem::create_directories(locksDir_);

  LockInfo body;
  body.jobId = jobId;
  body.pid = pid;
  body.lane = lane;
  body.platform = platform;
  body.startedAt = ISODate::plain(std::chrono::system_clock::now());
  const std::string bytes = body.toJSON().encoded(false);

  std::optional<LockInfo> lastPruned;
  for (int attempt = 0; attempt < acquireAttempts; ++attempt) {
    const auto tempPath = locksDir_ / (".tmp-" + newUUIDUppercase());
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw TWError::ioFailed("lock temp create failed: " + systemErrorText(errno));
    std::size_t written = writeLockBytes(fd, bytes);
    ::close(fd);
    if (written < bytes.size()) {
      ::unlink(tempPath.c_str());
      throw TWError::ioFailed("lock body write failed");
    }

    Attempt outcome = Attempt::held;
    std::optional<LockInfo> seen;
    try {
      Guard guard(locksDir_);
      if (::link(tempPath.c_str(), lockPath.c_str()) == 0) {
        outcome = Attempt::acquired;
      } else if (errno != EEXIST) {
        throw TWError::ioFailed("lock create failed: " + systemErrorText(errno));
      } else {
        seen = readLockInfo(lockPath);
        if (isStale(seen, std::chrono::system_clock::now())) {
          ::unlink(lockPath.c_str());
          outcome = ::link(tempPath.c_str(), lockPath.c_str()) == 0 ? Attempt::acquired : Attempt::pruned;
        } else {
          outcome = Attempt::held;
        }
      }
    } catch (...) {
      ::unlink(tempPath.c_str());
      throw;
    }
    ::unlink(tempPath.c_str());

    switch (outcome) {
      case Attempt::acquired: return lockPath;
      case Attempt::held: throw HeldError(seen);
      case Attempt::pruned: lastPruned = seen; break;
    }
  }
  throw HeldError(lastPruned);
}

bool LockManager::release(const std::string& appID, const std::string& platform, const std::string& jobId) const {
  std::filesystem::path lockPath;
  try {
    lockPath = lockURL(appID, platform);
    return withMutationGuard([&] {
      auto info = readLockInfo(lockPath);
      if (!info || !info->jobId || *info->jobId != jobId) return false;
      return ::unlink(lockPath.c_str()) == 0;
    });
  } catch (const TWError&) {
    return false;
  }
}

std::optional<LockManager::LockInfo> LockManager::holder(const std::string& appID, const std::string& platform) const {
  std::filesystem::path lockPath;
  try {
    lockPath = lockURL(appID, platform);
  } catch (const TWError&) {
    return std::nullopt;
  }
  struct stat status;
  if (::lstat(lockPath.c_str(), &status) != 0) return std::nullopt;
  return readLockInfo(lockPath);
}

int LockManager::pruneStale() const {
  std::error_code ignored;
  std::filesystem::create_directories(locksDir_, ignored);
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(locksDir_)) entries.push_back(entry.path());
  int removed = 0;
  for (const auto& path : entries) {
    if (path.extension() != ".lock") continue;
    try {
      Guard guard(locksDir_);
      if (isStale(readLockInfo(path), std::chrono::system_clock::now()) && ::unlink(path.c_str()) == 0) ++removed;
    } catch (const TWError&) {
      continue;
    }
  }
  return removed;
}

}  // namespace tw
