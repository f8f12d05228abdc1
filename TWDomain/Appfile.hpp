#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

// The App Store identity in a project's fastlane Appfile.
struct IosAppIdentity {
  std::string appIdentifier;
  std::string appleId;
  std::string teamId;
  std::optional<std::string> itcTeamId;

  bool operator==(const IosAppIdentity&) const = default;
};

// Reads ios/fastlane/Appfile: lines `key("value")`.
struct Appfile {
  Appfile() = delete;
  // Nothing when the file is missing or unreadable, or lacks app_identifier, apple_id or team_id.
  static std::optional<IosAppIdentity> parse(const std::filesystem::path& projectRoot);
  static std::optional<IosAppIdentity> load(const std::filesystem::path& projectRoot) { return parse(projectRoot); }
};

}  // namespace tw
