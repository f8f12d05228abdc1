#include "TWDomain/StoreSync/PullTempSweeper.hpp"

#include <sys/stat.h>

#include <chrono>
#include <system_error>
#include <vector>

#include "TWCore/TWLog.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

bool isRealFolder(const fs::path& path, struct stat& info) {
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Instant modificationTime(const struct stat& info) {
  return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                               std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

}  // namespace

std::int64_t PullTempSweeper::sweep(const fs::path& dataRoot, Instant now, double maxAgeSeconds) {
  const auto log = TWLog::logger("pull-temp-sweeper");
  std::int64_t removed = 0;
  for (const char* name : folderNames) {
    const fs::path folder = dataRoot / name;
    struct stat folderInfo{};
    if (!isRealFolder(folder, folderInfo)) continue;
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    for (const auto& entry : entries) {
      struct stat info{};
      if (!isRealFolder(entry, info)) continue;
      const double age = std::chrono::duration<double>(now - modificationTime(info)).count();
      if (!(age > maxAgeSeconds)) continue;
      std::error_code removeError;
      fs::remove_all(entry, removeError);
      if (removeError) {
        log->error("pull-temp sweep: could not remove {}: {}", entry.string(), removeError.message());
      } else {
        ++removed;
      }
    }
  }
  return removed;
}

}  // namespace tw
