#include "TWDomain/Updates/InstalledVersion.hpp"

#include <charconv>

#include "TWCore/JSONValue.hpp"

namespace tw {

std::optional<std::int64_t> InstalledVersion::parseInteger(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || (text.front() == '+' && digits.front() == '-')) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

InstalledVersion InstalledVersion::fromTexts(const std::optional<std::string>& version,
                                             const std::optional<std::string>& build) {
  InstalledVersion installed;
  if (version) installed.version = *version;
  if (build) installed.build = parseInteger(*build);
  return installed;
}

InstalledVersion InstalledVersion::fromInfo(const JSONValue* info) {
  if (!info) return {};
  const JSONValue* version = (*info)["CFBundleShortVersionString"];
  const JSONValue* build = (*info)["CFBundleVersion"];
  return fromTexts(version ? version->stringValue() : std::nullopt, build ? build->stringValue() : std::nullopt);
}

}  // namespace tw
