#pragma once
#include <filesystem>
#include <optional>

namespace tw {

// Starts the application when nobody answers on the agent socket.
struct AppLauncher {
  // The `tidewell` executable beside this helper (or, in a build tree, in ../Tidewell/).
  static std::optional<std::filesystem::path> applicationExecutable();
  // Starts it detached in a session of its own; false when it could not be started.
  static bool launch(const std::filesystem::path& executable);
};

}  // namespace tw
