#include "Tidewell/Container/PullTempSweeper.hpp"

#include <sys/stat.h>

#include <chrono>
#include <system_error>
#include <vector>

#include "TWCore/TWLog.hpp"

namespace tw {

namespace fs = std::filesystem;

std::int64_t PullTempSweeper::sweep(const fs::path& root, Instant now, double maxAgeSeconds) {
  const auto cutoff = now - std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(maxAgeSeconds));
  std::int64_t removed = 0;
  for (const char* name : {"play-pull-temp", "asc-pull-temp"}) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(root / name, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    for (const auto& entry : entries) {
      struct stat info{};
      if (::lstat(entry.c_str(), &info) != 0) continue;
      const Instant modified = std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
      if (modified >= cutoff) continue;
      std::error_code removeError;
      fs::remove_all(entry, removeError);
      if (removeError) {
        TWLog::logger("pull-temp")->warn("pull-temp sweep: could not remove {}: {}", entry.string(), removeError.message());
      } else {
        ++removed;
      }
    }
  }
  return removed;
}

}  // namespace tw
