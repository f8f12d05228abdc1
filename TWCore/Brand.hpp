#pragma once
#include <string_view>

namespace tw {

// The product's names.
struct Brand {
  static constexpr std::string_view displayName = "Tidewell";
  static constexpr std::string_view shortTag = "TW";
  static constexpr std::string_view bundleIdentifier = "com.quorlin.tidewell";
  static constexpr std::string_view appName = "Tidewell";
};

// Names the earlier command-line tool (tovrik) left in app folders and in its own data folder;
// we still read them, and write the project state file.
struct LegacyMarker {
  static constexpr std::string_view stateFile = ".tovrik-state.json";
  static constexpr std::string_view playDeployStateFile = ".play-deploy-state.json";
  static constexpr std::string_view toolName = "tovrik";
  static constexpr std::string_view runtimeFolder = ".runtime";
};

}  // namespace tw
