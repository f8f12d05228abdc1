#pragma once
// The flat index of a project's files that the Files filter matches typed text against: built
// once per refresh on a worker, then matched in three tiers (name starts with the query, name
// contains it, path contains it) without touching the disk.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct FilterEntry {
  std::string path;  // relative to the project folder, "/"-separated
  std::string lowerName;
  std::string lowerPath;
  bool operator==(const FilterEntry&) const = default;
};

struct FilterMatch {
  std::vector<std::string> paths;
  bool truncated = false;
};

struct FileFilterIndex {
  FileFilterIndex() = delete;

  static constexpr std::size_t resultLimit = 400;

  // Blocking: git's file list (or a walk of the folder), re-rooted at the project when the project
  // is a sub-folder of its repository.
  static std::vector<FilterEntry> build(const std::optional<std::string>& repoRoot, const std::string& rootPath);
  // The same from a list already made; `paths` are relative to the repository (or the project).
  static std::vector<FilterEntry> fromPaths(std::vector<std::string> paths, const std::optional<std::string>& repoRoot,
                                            const std::string& rootPath);
  // `lowerQuery` is already trimmed and lower-cased.
  static FilterMatch match(const std::vector<FilterEntry>& index, const std::string& lowerQuery, std::size_t limit);
  static std::string lowered(std::string text);
};

}  // namespace tw
