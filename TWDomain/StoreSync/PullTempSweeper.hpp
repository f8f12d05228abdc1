#pragma once
#include <array>
#include <cstdint>
#include <filesystem>

#include "TWCore/ISODate.hpp"

namespace tw {

// Removes the run folders that failed or interrupted store pulls left in their work folders once
// they are older than a week. Only real folders are removed: plain files, symbolic links and a
// work folder that is itself a link are left alone, so the sweep never reaches outside.
struct PullTempSweeper {
  PullTempSweeper() = delete;

  static constexpr std::array<const char*, 2> folderNames{"play-pull-temp", "asc-pull-temp"};
  static constexpr double maxAge = 604800;  // seconds

  // The number of run folders removed; never throws.
  static std::int64_t sweep(const std::filesystem::path& dataRoot, Instant now, double maxAgeSeconds = maxAge);
};

}  // namespace tw
