#include "TWCore/SingleInstanceGuard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWError.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string decimal(long long value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  return std::string(digits, end);
}

std::string freshUUID() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_upper(id, text);
  return text;
}

// Two instances that both find a dead holder would otherwise both delete and re-link: the later
// one deleting the lock the earlier one just took. An flock on the lock's folder makes each
// check-delete-link sequence whole. Where the file system cannot lock, the link alone decides.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int rc;
    do {
      rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      TWLog::logger("instance-lock")->warn("no folder lock on {}: {}", folder.string(), std::strerror(errno));
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the flock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

bool writeWhole(const fs::path& path, const std::string& content, int& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = errno;
    return false;
  }
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    error = errno;
    return false;
  }
  return true;
}

// The state letter of /proc/<pid>/stat ("R", "S", "Z", ...): the name in parentheses before it may
// itself hold spaces and parentheses, so the letter follows the last ")".
std::optional<char> processState(int pid) {
  std::ifstream in("/proc/" + decimal(pid) + "/stat", std::ios::binary);
  if (!in) return std::nullopt;
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  return stat[close + 2];
}

struct ExecutableName {
  std::string name;  // empty when it could not be read
  int error = 0;
};

// The file name of the program a process runs; a replaced executable reads "<path> (deleted)".
ExecutableName executableName(const std::string& procEntry) {
  char target[4096];
  const ssize_t length = ::readlink(procEntry.c_str(), target, sizeof target - 1);
  if (length < 0) return {"", errno};
  std::string path(target, static_cast<std::size_t>(length));
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted)) path.erase(path.size() - deleted.size());
  return {fs::path(path).filename().string(), 0};
}

fs::path lockFolder(const fs::path& lockFile) {
  fs::path folder = lockFile.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

void SingleInstanceGuard::acquire(int pid) const {
  const fs::path folder = lockFolder(lockFile);
  fs::create_directories(folder);
  FolderLock serialised(folder);

  const std::string content = decimal(pid) + "\n";
  bool retried = false;
  for (;;) {
    const fs::path temporary =
        folder / ("." + lockFile.filename().string() + "." + decimal(pid) + "." + freshUUID());
    int error = 0;
    if (!writeWhole(temporary, content, error)) {
      ::unlink(temporary.c_str());
      throw TWError::ioFailed(
          TW_L("instance lock temp write failed: ", "Start-up error; the system's reason follows") +
          std::strerror(error));
    }

    int linked = ::link(temporary.c_str(), lockFile.c_str());
    int linkError = linked == 0 ? 0 : errno;
    ::unlink(temporary.c_str());
    if (linked == 0) return;

    if (linkError != EEXIST) {
      throw TWError::ioFailed(TW_L("instance lock link failed: ", "Start-up error; the system's reason follows") +
                              std::strerror(linkError));
    }

    std::optional<int> holder = readHolderPID();
    if (!holder) {
      throw TWError::ioFailed(
          TW_L("instance lock at ", "Start-up error, first part; the lock file's path follows") + lockFile.string() +
          TW_L(" is held but unreadable — if no ", "Start-up error, second part; the product name follows") +
          std::string(Brand::displayName) +
          TW_L(" instance is running, remove it manually", "Start-up error, last part"));
    }

    const bool stale = *holder == pid || !isRunningInstance(*holder);
    if (!stale) throw TWError::alreadyRunning(*holder);

    ::unlink(lockFile.c_str());
    if (retried) {
      throw TWError::ioFailed(TW_L("instance lock stuck at ", "Start-up error; the lock file's path follows") +
                              lockFile.string());
    }
    retried = true;
  }
}

bool SingleInstanceGuard::isRunningInstance(int pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  // An unreaped zombie still answers the signal but will never let go of the data root.
  if (auto state = processState(pid); state == 'Z' || state == 'X') return false;

  const ExecutableName ours = executableName("/proc/self/exe");
  if (ours.name.empty()) return true;  // no /proc: the signal's answer is all there is
  const ExecutableName theirs = executableName("/proc/" + decimal(pid) + "/exe");
  if (theirs.name.empty()) return theirs.error != ENOENT;  // ENOENT: it has just ended
  return theirs.name == ours.name;
}

std::optional<int> SingleInstanceGuard::readHolderPID() const {
  std::ifstream in(lockFile, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;

  const char* spaces = " \t\n\r\v\f";
  auto first = text.find_first_not_of(spaces);
  if (first == std::string::npos) return std::nullopt;
  auto last = text.find_last_not_of(spaces);
  std::string_view number(text.data() + first, last - first + 1);
  if (number.size() > 1 && number.front() == '+' && number[1] != '-') number.remove_prefix(1);

  int value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (value <= 0) return std::nullopt;
  return value;
}

void SingleInstanceGuard::removeLock(int pid) const noexcept {
  try {
    FolderLock serialised(lockFolder(lockFile));
    if (readHolderPID() == pid) ::unlink(lockFile.c_str());
  } catch (...) {
    // Never throws: a lock we cannot read is left for the user.
  }
}

}  // namespace tw
