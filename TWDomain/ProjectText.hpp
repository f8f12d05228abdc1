#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

// Reads one file of a project for the readers that never fail: only regular files (a FIFO or a
// device counts as unreadable), at most `maxBytes` (a larger file counts as unreadable, so a huge
// or hostile file costs nothing to pattern matching).
struct ProjectText {
  static constexpr std::size_t maxBytes = 8 * 1024 * 1024;

  // The file's bytes; nothing when it is missing, not a regular file, unreadable or too large.
  static std::optional<std::string> readBytes(const std::filesystem::path& file, std::size_t limit = maxBytes);
  // The same, also nothing when the bytes are not UTF-8.
  static std::optional<std::string> readText(const std::filesystem::path& file, std::size_t limit = maxBytes);

  // Following symbolic links; false on any error.
  static bool exists(const std::filesystem::path& path);
  static bool isDirectory(const std::filesystem::path& path);
  static bool isRegularFile(const std::filesystem::path& path);
};

}  // namespace tw
