#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The developer team as a DEVELOPMENT_TEAM line of the Flutter xcconfig files, for projects whose
// Xcode project names none.
struct IosTeamXcconfig {
  static std::optional<std::string> parseTeamLine(std::string_view line);
  static std::optional<std::string> read(const std::filesystem::path& projectRoot);
  // true when Debug.xcconfig or Release.xcconfig was written; throws the write's error.
  static bool write(const std::string& teamId, const std::filesystem::path& projectRoot,
                    const std::optional<std::string>& xcodeProjectTeam);
};

}  // namespace tw
