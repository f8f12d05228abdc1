#pragma once
// The version and build of the running copy, as the build stamped them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

class JSONValue;

struct InstalledVersion {
  std::string version = "0";
  std::optional<std::int64_t> build;
  bool operator==(const InstalledVersion&) const = default;

  // From an info dictionary: "CFBundleShortVersionString" and "CFBundleVersion", both texts.
  static InstalledVersion fromInfo(const JSONValue* info);
  // From the build's own version text and build-number text (either may be missing).
  static InstalledVersion fromTexts(const std::optional<std::string>& version, const std::optional<std::string>& build);
  // An optional sign and decimal digits only, within 64 bits; anything else is none.
  static std::optional<std::int64_t> parseInteger(std::string_view text);
};

}  // namespace tw
