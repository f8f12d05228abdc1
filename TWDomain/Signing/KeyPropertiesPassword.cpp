// The password rule of key.properties: Gradle reads the file as ISO-8859-1 with "\" escapes
// and trims values, so only plain printable ASCII survives intact.
#include <unicode/uchar.h>

#include "TWCore/Graphemes.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Signing/SigningService.hpp"
#include "agent-protocol/UnicodeText.hpp"

namespace tw {

std::optional<std::string> KeyPropertiesPassword::problem(std::string_view password, std::string_view label) {
  const std::string prefix(label);
  if (graphemeCount(password) < 6) return prefix + TW_L(" must be at least 6 characters", "password rule");
  if (password.find('\\') != std::string_view::npos)
    return prefix + TW_L(" must not contain a backslash — Gradle reads key.properties with `\\` as an escape",
                         "password rule");
  const std::vector<char32_t> scalars = UnicodeText::codePoints(password);
  if (u_isUWhiteSpace(static_cast<UChar32>(scalars.front())) || u_isUWhiteSpace(static_cast<UChar32>(scalars.back())))
    return prefix + TW_L(" must not start or end with a space — Gradle trims key.properties values", "password rule");
  for (char32_t scalar : scalars)
    if (scalar < 32 || scalar == 127) return prefix + TW_L(" must not contain control characters", "password rule");
  for (char32_t scalar : scalars)
    if (scalar > 126)
      return prefix + TW_L(" must use plain ASCII letters, digits and symbols — Gradle reads key.properties as "
                           "ISO-8859-1, so accented letters break release builds",
                           "password rule");
  return std::nullopt;
}

}  // namespace tw
