#include "TWDomain/Updates/UpdateRelease.hpp"

#include <algorithm>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

std::optional<UpdateRelease> UpdateRelease::fromFeedJSON(const JSONValue& json) {
  if (!json.objectValue()) return std::nullopt;
  UpdateRelease release;
  const JSONValue* version = json["version"];
  if (!version || !version->stringPointer() || version->stringPointer()->empty()) return std::nullopt;
  release.version = *version->stringPointer();
  const JSONValue* build = json["build"];
  const JSONValue* size = json["size"];
  if (!build || !build->intValue() || *build->intValue() < 1) return std::nullopt;
  if (!size || !size->intValue() || *size->intValue() < 1) return std::nullopt;
  release.build = *build->intValue();
  release.size = *size->intValue();
  const JSONValue* digest = json["sha256"];
  if (!digest || !digest->stringPointer() || digest->stringPointer()->size() != 64) return std::nullopt;
  release.sha256 = *digest->stringPointer();
  std::transform(release.sha256.begin(), release.sha256.end(), release.sha256.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const JSONValue* published = json["publishedAt"];
  // A date-time with or without fractional seconds; a bare date is not one.
  if (!published || !published->stringPointer() || published->stringPointer()->find('T') == std::string::npos)
    return std::nullopt;
  const std::optional<Instant> when = ISODate::parse(*published->stringPointer());
  if (!when) return std::nullopt;
  release.publishedAt = *when;
  if (const JSONValue* notes = json["notes"]; notes && notes->objectValue())
    for (const auto& [language, text] : *notes->objectValue())
      if (text.stringPointer() && !text.stringPointer()->empty()) release.notes[language] = *text.stringPointer();
  if (const JSONValue* minimum = json["minimumOS"]; minimum && minimum->stringPointer()) release.minimumOS = *minimum->stringPointer();
  if (const JSONValue* critical = json["critical"]; critical && critical->boolValue()) release.critical = *critical->boolValue();
  return release;
}

}  // namespace tw
