#pragma once
// Reading a file that a project, an agent or a store put in place: never a FIFO or a device,
// never more than a cap decided before the read.
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tw {

struct BoundedFileRead {
  // Why a read failed: `missing` when nothing is at the path; the message is the system's text
  // ("No such file or directory", "not a regular file", "larger than 1048576 bytes").
  struct Failure : std::runtime_error {
    Failure(bool missing, const std::string& message) : std::runtime_error(message), missing(missing) {}
    bool missing;
  };
  // The whole file. A symbolic link as the last component is refused unless `followLinks`.
  static std::string read(const std::filesystem::path& path, std::size_t maxBytes, bool followLinks = true);
};

}  // namespace tw
