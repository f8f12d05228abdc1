#include "TWCore/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWError.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string systemText(int error) { return std::strerror(error); }

[[noreturn]] void throwSystem(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

fs::path withoutTrailingSeparator(fs::path path) {
  path = fs::absolute(path).lexically_normal();
  return path.has_filename() ? path : path.parent_path();
}

struct PrivateFolder {
  std::mutex mutex;
  std::optional<fs::path> folder;
};

PrivateFolder& privateFolder() {
  static PrivateFolder shared;
  return shared;
}

// The private folder when `target` lies inside it.
std::optional<fs::path> privateFolderHolding(const fs::path& target) {
  std::optional<fs::path> folder;
  {
    std::lock_guard lock(privateFolder().mutex);
    folder = privateFolder().folder;
  }
  if (!folder) return std::nullopt;
  const fs::path relative = withoutTrailingSeparator(target).lexically_relative(*folder);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return folder;
}

// Makes the missing folders from `privateRoot` down to `folder` with exactly 0700.
void createPrivateFolders(const fs::path& folder, const fs::path& privateRoot) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  fs::create_directories(privateRoot.parent_path());
  auto make = [](const fs::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0) {
      (void)::chmod(path.c_str(), 0700);  // the umask may have taken the owner's bits
      return;
    }
    const int error = errno;
    std::error_code ignored;
    if (error == EEXIST && fs::is_directory(path, ignored)) return;
    throw fs::filesystem_error("cannot create directory", path, std::error_code(error, std::generic_category()));
  };
  fs::path current = privateRoot;
  make(current);
  for (const auto& part : withoutTrailingSeparator(folder).lexically_relative(privateRoot)) {
    if (part == ".") continue;
    current /= part;
    make(current);
  }
}

}  // namespace

std::string AtomicFile::temporaryName() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_upper(id, text);
  return std::string(".tmp_") + text;
}

bool AtomicFile::isTemporaryName(std::string_view name) {
  constexpr std::string_view prefix = ".tmp_";
  if (!name.starts_with(prefix)) return false;
  const std::string_view uuid = name.substr(prefix.size());
  if (uuid.size() != 36) return false;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const char c = uuid[i];
    const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    const bool ok = hyphenPlace ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    if (!ok) return false;
  }
  return true;
}

void AtomicFile::keepPrivateUnder(std::optional<fs::path> folder) {
  if (folder) folder = withoutTrailingSeparator(*folder);
  std::lock_guard lock(privateFolder().mutex);
  privateFolder().folder = std::move(folder);
}

namespace {

// Removes `path` when it is a regular file named like an interrupted write's temporary file and
// last modified before `cutoff`; a link is never followed or removed.
bool removeIfOrphan(const fs::path& path, std::time_t cutoff) {
  if (!AtomicFile::isTemporaryName(path.filename().string())) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= cutoff) return false;
  if (::unlink(path.c_str()) == 0) return true;
  TWLog::logger("atomic-file")->warn("could not remove the orphan temporary file {}: {}", path.string(),
                                     systemText(errno));
  return false;
}

// When each folder written to was last swept in this process. Orphans come from writers that
// died, so one look a minute per folder is enough.
struct SweptFolders {
  std::mutex mutex;
  std::map<fs::path, std::chrono::steady_clock::time_point> lastSweep;
};

// Never destroyed: a pool thread may still finish a write while the process exits.
SweptFolders& sweptFolders() {
  static auto* shared = new SweptFolders;
  return *shared;
}

bool sweepDue(const fs::path& folder) {
  constexpr std::size_t kRemembered = 4096;
  const auto now = std::chrono::steady_clock::now();
  SweptFolders& swept = sweptFolders();
  std::lock_guard lock(swept.mutex);
  auto found = swept.lastSweep.find(folder);
  if (found != swept.lastSweep.end() && now - found->second < AtomicFile::orphanAge) return false;
  if (found == swept.lastSweep.end() && swept.lastSweep.size() >= kRemembered) swept.lastSweep.clear();
  swept.lastSweep[folder] = now;
  return true;
}

// A write has succeeded; what earlier, interrupted writes left in the same folder goes now.
void sweepFolderAfterWrite(const fs::path& folder) noexcept {
  try {
    if (sweepDue(fs::absolute(folder).lexically_normal()))
      AtomicFile::removeOwnOrphanTemporaries(folder, std::chrono::system_clock::now(), AtomicFile::orphanAge);
  } catch (const std::exception&) {
    // Tidying up never fails the write.
  }
}

}  // namespace

namespace {

// Removes the orphans the iterator walks: the folder alone, or the whole tree under it.
template <class DirectoryIterator>
std::size_t removeOrphansWalked(const fs::path& folder, std::chrono::system_clock::time_point now,
                                std::chrono::seconds maxAge, std::error_code& ec) {
  const auto cutoff = std::chrono::system_clock::to_time_t(now - maxAge);
  std::size_t removed = 0;
  DirectoryIterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != DirectoryIterator(); it.increment(ec)) {
    if (removeIfOrphan(it->path(), cutoff)) ++removed;
  }
  return removed;
}

}  // namespace

std::size_t AtomicFile::removeOrphanTemporaries(const fs::path& folder, std::chrono::system_clock::time_point now,
                                                std::chrono::seconds maxAge) {
  std::error_code ec;
  const std::size_t removed = removeOrphansWalked<fs::recursive_directory_iterator>(folder, now, maxAge, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    TWLog::logger("atomic-file")->warn("orphan temporary files under {} not all checked: {}", folder.string(),
                                       ec.message());
  }
  return removed;
}

std::size_t AtomicFile::removeOwnOrphanTemporaries(const fs::path& folder, std::chrono::system_clock::time_point now,
                                                   std::chrono::seconds maxAge) {
  std::error_code ec;
  return removeOrphansWalked<fs::directory_iterator>(folder, now, maxAge, ec);
}

void AtomicFile::writeData(std::string_view bytes, const fs::path& target, std::optional<mode_t> mode) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::optional<fs::path> privateRoot = privateFolderHolding(target);
  if (privateRoot) {
    createPrivateFolders(folder, *privateRoot);
    mode = (mode ? *mode : mode_t{0600}) & 0700;
  } else {
    fs::create_directories(folder);
  }

  const fs::path temporary = folder / temporaryName();

  // A given mode, else the replaced file's permission bits (read through a link), else the
  // default 0666 less the umask with no explicit change.
  mode_t createMode = 0666;
  std::optional<mode_t> explicitMode = mode;
  if (explicitMode) {
    createMode = *explicitMode & 07777;
  } else if (struct stat st; ::stat(target.c_str(), &st) == 0) {
    explicitMode = st.st_mode & 07777;
    createMode = *explicitMode;
  }

  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
  if (fd < 0) {
    int error = errno;
    throw TWError::ioFailed(TW_L("create failed: ", "File write error; the system's reason follows") +
                            systemText(error));
  }

  auto abandon = [&](bool closeFirst) {
    if (closeFirst) ::close(fd);
    ::unlink(temporary.c_str());
  };

  if (explicitMode && ::fchmod(fd, *explicitMode & 07777) != 0) {
    int error = errno;
    abandon(true);
    throw TWError::ioFailed(TW_L("chmod failed: ", "File write error; the system's reason follows") +
                            systemText(error));
  }

  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      abandon(true);
      throwSystem(error, "write " + target.string());
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }

  if (::fsync(fd) != 0) {
    int error = errno;
    abandon(true);
    throwSystem(error, "fsync " + target.string());
  }

  // The descriptor is gone after close() whatever it returns, so no second close.
  if (::close(fd) != 0) {
    int error = errno;
    abandon(false);
    throwSystem(error, "close " + target.string());
  }

  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    throw TWError::ioFailed(TW_L("rename failed: ", "File write error; the system's reason follows") +
                            systemText(error));
  }

  // Makes the rename itself durable; the write has succeeded either way.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)::fsync(dirFd);
    ::close(dirFd);
  }
  sweepFolderAfterWrite(folder);
}

void AtomicFile::write(std::string_view bytes, const fs::path& target, std::optional<mode_t> mode) {
  writeData(bytes, target, mode);
}

void AtomicFile::writeString(std::string_view text, const fs::path& target, std::optional<mode_t> mode) {
  writeData(text, target, mode);
}

std::string AtomicFile::encodeJSON(const JSONValue& value) { return value.encoded(true); }

}  // namespace tw
