#include "TWDomain/StoreSync/DeployRecordCache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tw {

namespace {

// A job record is a few kilobytes; anything far larger is not one.
constexpr off_t maxRecordBytes = 16 * 1024 * 1024;
// Tests and tools point at many folders; only the newest few stay cached.
constexpr std::size_t maxCachedFolders = 8;
// File times tick coarsely: a file changed this recently may change again with the same times.
constexpr time_t settledAfterSeconds = 2;

struct FileVersion {
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileVersion of(const struct stat& info) { return {info.st_ino, info.st_size, info.st_mtim, info.st_ctim}; }
  bool operator==(const FileVersion& other) const {
    return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

struct CachedFile {
  FileVersion version;
  std::optional<DeployRecord> record;  // absent: unreadable or not a deploy record
  std::uint64_t seenInScan = 0;
};

struct FolderCache {
  std::unordered_map<std::string, CachedFile> files;
  std::uint64_t scans = 0;
};

bool endsWithJSON(std::string_view name) {
  static constexpr std::string_view suffix = ".json";
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

std::optional<std::string> readRegularFile(int folder, const char* name, off_t size) {
  const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(filled);
  return bytes;
}

std::optional<DeployRecord> decode(int folder, const char* name, off_t size) {
  auto bytes = readRegularFile(folder, name, size);
  if (!bytes) return std::nullopt;
  try {
    return DeployRecord::fromJSON(JSONValue::parse(*bytes));
  } catch (const std::exception&) {
    return std::nullopt;  // not a deploy record (yet)
  }
}

}  // namespace

std::vector<DeployRecord> DeployRecordCache::recordsIn(const std::filesystem::path& jobsFolder,
                                                       const std::function<bool(const DeployRecord&)>& keep) {
  static std::mutex mutex;
  static std::map<std::string, FolderCache> folders;

  DIR* dir = ::opendir(jobsFolder.c_str());
  if (!dir) return {};
  const int folder = ::dirfd(dir);

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::lock_guard lock(mutex);
  FolderCache& cache = folders[jobsFolder.string()];
  const std::uint64_t scan = ++cache.scans;
  std::vector<DeployRecord> records;
  while (const dirent* entry = ::readdir(dir)) {
    if (!endsWithJSON(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(folder, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    if (info.st_size > maxRecordBytes) continue;
    const FileVersion version = FileVersion::of(info);
    const bool settled = version.modified.tv_sec + settledAfterSeconds < now.tv_sec;
    CachedFile& cached = cache.files[entry->d_name];
    if (!settled || cached.seenInScan == 0 || !(cached.version == version)) {
      cached.version = version;
      cached.record = decode(folder, entry->d_name, info.st_size);
    }
    cached.seenInScan = scan;
    if (cached.record && (!keep || keep(*cached.record))) records.push_back(*cached.record);
  }
  ::closedir(dir);

  std::erase_if(cache.files, [&](const auto& item) { return item.second.seenInScan != scan; });
  if (folders.size() > maxCachedFolders) {
    std::erase_if(folders, [&](const auto& item) { return item.first != jobsFolder.string(); });
  }
  return records;
}

}  // namespace tw
