#pragma once
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>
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

// Reads and writes ios/fastlane/Appfile: lines `key("value")`.
struct Appfile {
  Appfile() = delete;

  struct ValidationError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  struct AppfileConflict : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // Every value is checked so that none can change the Ruby text it is put into.
  static void validate(const IosAppIdentity& identity);
  static std::string render(const IosAppIdentity& identity);
  // Throws ValidationError, AppfileConflict (differs, no overwrite) or the write's error.
  static std::filesystem::path write(const std::filesystem::path& projectRoot, const IosAppIdentity& identity,
                                     bool allowOverwrite);
  // (current, proposed) when the Appfile exists and differs from the proposed text.
  static std::optional<std::pair<std::string, std::string>> conflict(const std::filesystem::path& projectRoot,
                                                                     const IosAppIdentity& identity);

  // Nothing when the file is missing or unreadable, or lacks app_identifier, apple_id or team_id.
  static std::optional<IosAppIdentity> parse(const std::filesystem::path& projectRoot);
  static std::optional<IosAppIdentity> load(const std::filesystem::path& projectRoot) { return parse(projectRoot); }
};

}  // namespace tw
