#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// What App Store Connect held at the last pulls of one app, per locale and listing field, and
// from which version ("live" or "editable") each locale came.
struct AscPullLast {
  using Values = std::map<std::string, std::map<std::string, std::string>>;

  std::string bundleId;
  Instant pulledAt{};
  std::string source;
  Values values;
  std::optional<std::map<std::string, std::string>> localeSources;

  bool operator==(const AscPullLast&) const = default;

  std::string sourceForLocale(const std::string& locale) const;

  JSONValue toJSON() const;
  // Throws JSONDecodeError (a bad "pulledAt" included).
  static AscPullLast fromJSON(const JSONValue& value);
};

// The last-pulled record files, caches/asc-pull-last/<bundle id>.json under the data root.
struct AscPullLastStore {
  AscPullLastStore() = delete;

  static std::filesystem::path fileURL(const std::filesystem::path& dataRoot, const std::string& bundleId);
  // Nothing when the file is missing, unreadable or undecodable. Never throws.
  static std::optional<AscPullLast> read(const std::filesystem::path& dataRoot, const std::string& bundleId);
  // Lays one pull's values over the stored record and writes it atomically. A damaged record is
  // replaced. Throws when the folder cannot be made or the file cannot be written.
  static void write(const std::filesystem::path& dataRoot, const std::string& bundleId, const std::string& source,
                    const AscPullLast::Values& values, Instant pulledAt);
  // The pulled texts of the given locales under <folder>/fastlane/metadata, untrimmed. Locales
  // without a readable field file are left out. Never throws.
  static AscPullLast::Values gatherValues(const std::filesystem::path& folder, const std::vector<std::string>& locales);
};

}  // namespace tw
