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

namespace {

const JSONValue& requiredStoredMember(const JSONValue& json, const char* key) {
  const JSONValue* value = json[key];
  if (!value || value->isNull()) throw JSONDecodeError(std::string("missing ") + key);
  return *value;
}

std::string storedText(const JSONValue& json, const char* key) {
  const std::string* text = requiredStoredMember(json, key).stringPointer();
  if (!text) throw JSONDecodeError(std::string("expected a text for ") + key);
  return *text;
}

std::int64_t storedInteger(const JSONValue& json, const char* key) {
  const std::optional<std::int64_t> number = requiredStoredMember(json, key).intValue();
  if (!number) throw JSONDecodeError(std::string("expected an integer for ") + key);
  return *number;
}

}  // namespace

JSONValue UpdateRelease::toStoredJSON() const {
  JSONValue::Object notesObject;
  for (const auto& [language, text] : notes) notesObject.emplace(language, text);
  JSONValue json = JSONValue::object({{"version", version},
                                      {"build", static_cast<long long>(build)},
                                      {"publishedAt", ISODate::encodePlainJSON(publishedAt)},
                                      {"size", static_cast<long long>(size)},
                                      {"sha256", sha256},
                                      {"critical", critical},
                                      {"notes", JSONValue(std::move(notesObject))}});
  if (minimumOS) json.set("minimumOS", *minimumOS);
  return json;
}

UpdateRelease UpdateRelease::fromStoredJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONDecodeError("expected a release object");
  UpdateRelease release;
  release.version = storedText(json, "version");
  release.build = storedInteger(json, "build");
  release.publishedAt = ISODate::decodePlainJSON(requiredStoredMember(json, "publishedAt"));
  release.size = storedInteger(json, "size");
  release.sha256 = storedText(json, "sha256");
  const std::optional<bool> critical = requiredStoredMember(json, "critical").boolValue();
  if (!critical) throw JSONDecodeError("expected a boolean for critical");
  release.critical = *critical;
  const JSONValue::Object* notes = requiredStoredMember(json, "notes").objectValue();
  if (!notes) throw JSONDecodeError("expected an object for notes");
  for (const auto& [language, text] : *notes) {
    if (!text.stringPointer()) throw JSONDecodeError("expected a text for a note");
    release.notes[language] = *text.stringPointer();
  }
  if (const JSONValue* minimum = json["minimumOS"]; minimum && !minimum->isNull()) {
    if (!minimum->stringPointer()) throw JSONDecodeError("expected a text for minimumOS");
    release.minimumOS = *minimum->stringPointer();
  }
  return release;
}

}  // namespace tw
