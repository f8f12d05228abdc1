#pragma once
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tw {

// Reads a small file named by configuration or an outside tool (keys, credentials, tool state).
// Only a regular file, checked on the opened descriptor, and at most `maxBytes`: a FIFO or a
// device must never hang the reader, and a huge file never fills memory.
class SmallFileReader {
 public:
  static constexpr std::size_t defaultLimit = 1'048'576;

  struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // The file's bytes; throws Error "<path>: <reason>".
  static std::string read(const std::filesystem::path& file, std::size_t maxBytes = defaultLimit);
};

}  // namespace tw
