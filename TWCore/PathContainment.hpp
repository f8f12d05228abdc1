#pragma once
#include <filesystem>
#include <string>

namespace tw {

// Resolves paths (links and not-yet-existing components included) and proves that a path from
// outside stays inside a given root.
struct PathContainment {
  // The path naming the same file once symbolic links are followed; defined for paths that do
  // not exist yet. Never fails.
  static std::filesystem::path canonicalize(const std::filesystem::path& path);

  // The canonical candidate when it is the root or lies inside it; throws
  // TWError::pathEscapes(detail) otherwise.
  static std::filesystem::path resolve(const std::filesystem::path& root, const std::filesystem::path& candidate,
                                       const std::string& detail);
};

}  // namespace tw
