#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "TWCore/TWPaths.hpp"

namespace tw {

// Finds Google service-account keys and moves them into the key inbox (keys/GooglePlay under the
// data root). Only regular files are read (no FIFO, no device, no symbolic link followed), at
// most maxKeyFileBytes of them.
struct PlayKeyInbox {
  PlayKeyInbox() = delete;

  struct Waiting {
    std::string path;
    std::string email;  // the key's client_email as stored
    bool operator==(const Waiting&) const = default;
  };

  static constexpr std::size_t maxKeyFileBytes = 63'999;

  // The newest key in the inbox other than the file at `excluding` ("~" expanded).
  static std::optional<Waiting> scan(const TWPaths& paths, const std::optional<std::string>& excluding);
  // The newest key in `folder`, for `email` when one is given (blanks trimmed, any case).
  static std::optional<Waiting> findKey(const std::filesystem::path& folder, const std::optional<std::string>& email);
  // The key's e-mail when the file is a service-account key.
  static std::optional<std::string> readKey(const std::filesystem::path& file);
  // Moves a regular file into the inbox (0700) under a free name, never replacing a file there, and
  // makes it 0600. Throws std::system_error / std::filesystem::filesystem_error.
  static std::filesystem::path adopt(const std::filesystem::path& source, const TWPaths& paths);
};

}  // namespace tw
