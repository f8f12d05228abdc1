#include "TWDomain/StoreSync/PullServiceSupport.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

// The path in standard form, lexically: the ids were checked, so nothing here can climb out.
std::string standardized(const fs::path& path) { return path.lexically_normal().string(); }

bool isUnder(const fs::path& folder, const fs::path& entry) {
  std::string base = standardized(folder);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return DomainText::startsWith(standardized(entry), base + "/");
}

// The tail of a regular file, read without following a link and without blocking on a FIFO.
std::optional<std::string> readTail(const fs::path& file, std::size_t cap) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info{};
  std::optional<std::string> text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t start = size > cap ? size - cap : 0;
    std::string bytes(size - start, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(start + done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    // A cut tail may begin inside a character.
    std::size_t skip = 0;
    if (start > 0)
      while (skip < bytes.size() && skip < 3 && (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80) ++skip;
    text = bytes.substr(skip);
  }
  ::close(fd);
  return text;
}

}  // namespace

PullServiceError PullServiceError::invalidLocales(std::vector<std::string> codes) {
  std::string list;
  for (const auto& code : codes) list += (list.empty() ? "\"" : ", \"") + code + "\"";
  PullServiceError error(Case::invalidLocales, TW_L("invalid locale codes: ", "Pull refusal") + ("[" + list + "]"));
  error.codes = std::move(codes);
  return error;
}

PullServiceError PullServiceError::queueFull(std::string message) {
  return PullServiceError(Case::queueFull, std::move(message));
}

PullServiceError PullServiceError::pullFailed(std::string message, std::optional<std::string> logID) {
  PullServiceError error(Case::pullFailed, std::move(message));
  error.logID = std::move(logID);
  return error;
}

PullServiceError PullServiceError::fixed(Case kind) {
  switch (kind) {
    case Case::noBundleID: return {kind, TW_L("iOS bundle id not found in project", "Pull refusal")};
    case Case::noAscKey:
      return {kind, TW_L("No App Store Connect API key is set up — add one in Settings → Keys & credentials",
                         "Pull refusal")};
    case Case::noApplicationID: return {kind, TW_L("Android applicationId not found in project", "Pull refusal")};
    case Case::noServiceAccount:
      return {kind, TW_L("No Google Play service account is set up — choose its key file in Settings → Keys & "
                         "credentials",
                         "Pull refusal")};
    case Case::rateLimited: return {kind, TW_L("rate-limited; try again shortly", "Pull refusal")};
    case Case::invalidSnapshotID: return {kind, TW_L("invalid snapshot id", "Pull refusal")};
    case Case::snapshotEscapes: return {kind, TW_L("snapshot id escapes backups dir", "Pull refusal")};
    case Case::snapshotNotFound: return {kind, TW_L("snapshot not found", "Pull refusal")};
    case Case::invalidLogID: return {kind, TW_L("invalid log id", "Pull refusal")};
    case Case::logEscapes: return {kind, TW_L("log id escapes logs dir", "Pull refusal")};
    case Case::logNotFound: return {kind, TW_L("log not found", "Pull refusal")};
    default: return {kind, "pull refused"};
  }
}

PullServiceError PullServiceError::deployRunning(const std::string& platform, const std::string& appId,
                                                 std::optional<std::string> jobId, std::optional<std::string> lane) {
  PullServiceError error(Case::deployRunning,
                         DomainText::fill(TW_L("a %@ deploy of %@ is running — pull after it finishes", "Pull refusal"),
                                          {platform, appId}));
  error.jobId = std::move(jobId);
  error.lane = std::move(lane);
  return error;
}

bool PullServiceSupport::isPullID(const std::string& id) {
  static const Regex pattern(R"(^[A-Za-z0-9_\-:T]+$)");
  return !id.empty() && id.size() <= 255 && pattern.matches(id);
}

std::string PullServiceSupport::newJobID() {
  std::string id = newUUIDLowercase();
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  return id.substr(0, 12);
}

std::int64_t PullServiceSupport::secondsUntil(const std::optional<Instant>& next, Instant now) {
  if (!next) return 0;
  const double seconds = std::chrono::duration<double>(*next - now).count();
  return seconds < 1 ? 0 : static_cast<std::int64_t>(seconds);
}

std::string PullServiceSupport::readLog(const fs::path& runtimeDir, const std::string& folder,
                                        const std::string& logID) {
  using Case = PullServiceError::Case;
  if (!isPullID(logID)) throw PullServiceError::fixed(Case::invalidLogID);
  const fs::path logs = runtimeDir / folder;
  const fs::path file = logs / (logID + ".log");
  if (!isUnder(logs, file)) throw PullServiceError::fixed(Case::logEscapes);
  auto text = readTail(file, maxLogBytes);
  if (!text || !Regex::isValidUTF8(*text)) throw PullServiceError::fixed(Case::logNotFound);
  return SecretsRedactor::redact(*text);
}

PullRestoreResult PullServiceSupport::restoreSnapshot(const fs::path& runtimeDir, const std::string& folder,
                                                      const fs::path& projectRoot, const std::string& snapshotID) {
  using Case = PullServiceError::Case;
  if (!isPullID(snapshotID)) throw PullServiceError::fixed(Case::invalidSnapshotID);
  const fs::path backups = runtimeDir / folder;
  const fs::path snapshot = backups / snapshotID;
  if (!isUnder(backups, snapshot)) throw PullServiceError::fixed(Case::snapshotEscapes);
  struct stat info{};
  if (::lstat(snapshot.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) throw PullServiceError::fixed(Case::snapshotNotFound);
  return PullSnapshots::restore(projectRoot, snapshot);
}

void PullServiceSupport::checkNoDeploy(const std::shared_ptr<const LockManager>& locks, const std::string& appId,
                                       const std::string& platform) {
  if (!locks) return;
  if (auto holder = locks->holder(appId, platform))
    throw PullServiceError::deployRunning(platform, appId, holder->jobId, holder->lane);
  // A lock file that could not be read is still somebody's lock.
  fs::path lockFile;
  try {
    lockFile = locks->lockURL(appId, platform);
  } catch (const std::exception&) {
    return;
  }
  struct stat info{};
  if (::lstat(lockFile.c_str(), &info) == 0) throw PullServiceError::deployRunning(platform, appId, std::nullopt, std::nullopt);
}

std::string PullServiceSupport::newRunID() {
  std::string id = newUUIDLowercase();
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  return id.substr(0, 12);
}

JSONValue PullServiceSupport::textList(const std::vector<std::string>& texts) {
  return JSONValue(JSONValue::Array(texts.begin(), texts.end()));
}

}  // namespace tw
