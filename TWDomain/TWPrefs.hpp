#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

struct TWConfig;

// The personal defaults the set-up flows reuse from app to app: state/prefs.json.
struct TWPrefs {
  static constexpr std::int64_t currentSchemaVersion = 1;
  static constexpr std::string_view fileName = "prefs.json";

  // The distinguished name put into new keystores.
  struct Dname {
    std::optional<std::string> cn;
    std::optional<std::string> o;
    std::optional<std::string> ou;
    std::optional<std::string> l;
    std::optional<std::string> st;
    std::optional<std::string> c;
    bool operator==(const Dname&) const = default;
  };

  std::int64_t schemaVersion = currentSchemaVersion;
  std::optional<std::string> appleTeamId;
  std::optional<std::string> appleIdEmail;
  std::optional<std::string> defaultKeystoreDir;
  std::optional<Dname> defaultDname;
  std::optional<std::string> analyticsAccountId;
  std::optional<std::string> tovrikRepoPath;

  bool operator==(const TWPrefs&) const = default;

  // snake_case keys; absent fields left out. fromJSON throws JSONDecodeError on a missing
  // "schema_version" or a field of the wrong type; null reads as absent.
  JSONValue toJSON() const;
  static TWPrefs fromJSON(const JSONValue& json);
  // The earlier tool's own prefs file, read leniently; nothing when it is not a JSON object.
  static std::optional<TWPrefs> fromTovrikJSON(std::string_view bytes);
};

// The effective Apple identity: config.json first, then the preferences.
struct AppleIdentityDefaults {
  AppleIdentityDefaults() = delete;
  static std::optional<std::string> teamId(const TWConfig* config, const TWPrefs& prefs);
  static std::optional<std::string> appleIdEmail(const TWConfig* config, const TWPrefs& prefs);
  // The first element that is not blank, trimmed.
  static std::optional<std::string> firstNonBlank(const std::vector<std::optional<std::string>>& values);
};

}  // namespace tw
