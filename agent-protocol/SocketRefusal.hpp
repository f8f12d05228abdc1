#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tw {

// Why the application does not listen on its agent socket, left under the data root where the
// `tw` helper that launched it looks: the socket's own folder may be the very thing refused, and
// the application's standard error goes nowhere the helper can see.
struct SocketRefusal {
  std::string socketPath;
  std::string reason;
  pid_t pid = 0;

  // state/agent-socket-refusal.json under the data root.
  static std::filesystem::path file(const std::filesystem::path& dataRoot);

  // Written atomically with mode 0600; throws what AtomicFile throws.
  void write(const std::filesystem::path& dataRoot) const;
  // The record, or nothing when there is none or it cannot be trusted: a symbolic link, not a
  // regular file, another user's, oversized, or not a record of this shape.
  static std::optional<SocketRefusal> read(const std::filesystem::path& dataRoot);
  // Removes a record left by an earlier run. Never throws.
  static void clear(const std::filesystem::path& dataRoot) noexcept;

  bool operator==(const SocketRefusal&) const = default;
};

}  // namespace tw
