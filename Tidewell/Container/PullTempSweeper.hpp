#pragma once
#include <cstdint>
#include <filesystem>

#include "TWCore/ISODate.hpp"

namespace tw {

// Clears what interrupted store pulls left in their scratch folders.
struct PullTempSweeper {
  // Removes the entries of <root>/play-pull-temp and <root>/asc-pull-temp last modified more
  // than `maxAgeSeconds` before `now`; returns how many were removed. A removal that fails is
  // logged and skipped.
  static std::int64_t sweep(const std::filesystem::path& root, Instant now, double maxAgeSeconds);
};

}  // namespace tw
