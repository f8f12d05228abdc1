#pragma once
// The JSON documents the application keeps inside a project (the answers files, competitors.json,
// store-assets/.skill-config.json) are read through here: whole, at most 32 MiB, never a FIFO or
// a device. A file that is there but cannot be read is reported the same way by every reader
// ("competitors.json could not be read: larger than 33554432 bytes") and is never taken for a
// missing one, so no later save overwrites it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace tw {

class AgentError;

struct ProjectJSONFile {
  static constexpr std::size_t maxBytes = 32 * 1024 * 1024;

  // "<file name> could not be read: <reason>".
  struct Unreadable : std::runtime_error {
    Unreadable(std::string fileName, std::string reason);
    std::string fileName;
    std::string reason;  // the system's text, "not a regular file" or "larger than 33554432 bytes"
  };

  // The file's bytes; none when nothing is at the path. Throws Unreadable for anything else that
  // stops the read. A symbolic link as the last component is refused unless `followLinks`.
  static std::optional<std::string> read(const std::filesystem::path& file, bool followLinks = true);

  // For agent tools: the user must repair or move the file; nothing was written.
  static AgentError agentError(const Unreadable& error);
};

}  // namespace tw
