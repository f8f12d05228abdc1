#pragma once
#include <filesystem>
#include <map>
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
  // Keys whose value fastlane takes from the environment (`apple_id(ENV["APPLE_ID"])`), with the
  // variable each names; their text above is empty, since only the run knows it.
  std::map<std::string, std::string> fromEnvironment = {};

  bool operator==(const IosAppIdentity&) const = default;

  // The value as a person should read it: the text, or "from the environment (NAME)".
  std::string shown(const std::string& key, const std::string& text) const;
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
  // A key set from the environment (`key(ENV["NAME"])`, `key ENV.fetch("NAME")`) is set.
  static std::optional<IosAppIdentity> parse(const std::filesystem::path& projectRoot);
  // The environment variable an Appfile line takes its value from, or nothing.
  static std::optional<std::pair<std::string, std::string>> environmentLine(std::string_view line);
  static std::optional<IosAppIdentity> load(const std::filesystem::path& projectRoot) { return parse(projectRoot); }
};

}  // namespace tw
