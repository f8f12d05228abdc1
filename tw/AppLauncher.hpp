#pragma once
#include <filesystem>
#include <optional>

#include "tw/LaunchedApplication.hpp"

namespace tw {

// Starts the application when nobody answers on the agent socket.
struct AppLauncher {
  // The `tidewell` executable beside this helper (or, in a build tree, in ../Tidewell/).
  static std::optional<std::filesystem::path> applicationExecutable();
  // Starts it detached: in a session of its own, and through a short-lived intermediate child so
  // that it is never the helper's child. Nothing when it could not be started.
  static std::optional<LaunchedApplication> launch(const std::filesystem::path& executable);
};

}  // namespace tw
