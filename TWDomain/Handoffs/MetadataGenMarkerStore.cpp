#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWLog.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

const Regex& platformPattern() {
  static const Regex pattern("^(android|ios)$");
  return pattern;
}
const Regex& localePattern() {
  static const Regex pattern("^[A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8})?$");
  return pattern;
}
const Regex& scopePattern() {
  static const Regex pattern("^[a-z_]+$");
  return pattern;
}

bool wholeMatch(const Regex& pattern, std::string_view text) {
  // A line break before the end would satisfy "$"; the names never hold one.
  if (text.find('\n') != std::string_view::npos) return false;
  try {
    return pattern.matches(text);
  } catch (const RegexLimitError&) {
    return false;
  }
}

std::string shortestDoubleText(double number) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string markerNumberText(const JSONValue& value) {
  if (const auto integer = value.kind() == JSONValue::Kind::Int ? value.intValue() : std::nullopt) {
    if (*integer > -1'000'000'000'000'000 && *integer < 1'000'000'000'000'000) return std::to_string(*integer);
    return shortestDoubleText(static_cast<double>(*integer));
  }
  return shortestDoubleText(*value.doubleValue());
}

std::optional<std::string> markerText(const JSONValue* value) {
  if (!value) return std::nullopt;
  switch (value->kind()) {
    case JSONValue::Kind::String:
      return value->stringPointer()->empty() ? std::nullopt : std::optional(*value->stringPointer());
    case JSONValue::Kind::Bool:
      return *value->boolValue() ? std::optional<std::string>("True") : std::nullopt;
    case JSONValue::Kind::Int:
    case JSONValue::Kind::Double:
      return *value->doubleValue() == 0 ? std::nullopt : std::optional(markerNumberText(*value));
    default:
      return std::nullopt;
  }
}

std::int64_t markerInteger(const JSONValue* value) {
  if (!value) return 0;
  switch (value->kind()) {
    case JSONValue::Kind::Bool:
      return *value->boolValue() ? 1 : 0;
    case JSONValue::Kind::Int:
      return *value->intValue();
    case JSONValue::Kind::Double: {
      const double truncated = std::trunc(*value->doubleValue());
      if (!std::isfinite(truncated) || truncated < -9.2233720368547758e18 || truncated >= 9.2233720368547758e18) return 0;
      return static_cast<std::int64_t>(truncated);
    }
    case JSONValue::Kind::String: {
      std::string_view text = *value->stringPointer();
      const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
      while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
      while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
      if (!text.empty() && text.front() == '+') text.remove_prefix(1);
      if (text.empty() || text.front() == '+') return 0;
      std::int64_t number = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      return error == std::errc() && end == text.data() + text.size() ? number : 0;
    }
    default:
      return 0;
  }
}

}  // namespace

MetadataGenMarkerError::MetadataGenMarkerError(Case which, const std::string& text)
    : std::runtime_error(std::string(which == Case::invalidPlatform ? "invalid platform '"
                                     : which == Case::invalidLocale ? "invalid locale '"
                                                                    : "invalid scope '") +
                         text + "'"),
      which(which) {}

JSONValue MetadataGenMarker::toJSON() const {
  JSONValue::Array fieldValues(fields.begin(), fields.end());
  return JSONValue::Object{{"writtenAt", writtenAt ? JSONValue(*writtenAt) : JSONValue()},
                           {"skill", skill ? JSONValue(*skill) : JSONValue()},
                           {"fields", JSONValue(std::move(fieldValues))},
                           {"bytes", JSONValue(bytes)}};
}

bool MetadataGenMarkerStore::isValidLocale(std::string_view locale) { return wholeMatch(localePattern(), locale); }

void MetadataGenMarkerStore::validate(std::string_view platform, std::string_view locale, std::string_view scope) {
  using Case = MetadataGenMarkerError::Case;
  if (!wholeMatch(platformPattern(), platform)) throw MetadataGenMarkerError(Case::invalidPlatform, std::string(platform));
  if (!isValidLocale(locale)) throw MetadataGenMarkerError(Case::invalidLocale, std::string(locale));
  if (!wholeMatch(scopePattern(), scope)) throw MetadataGenMarkerError(Case::invalidScope, std::string(scope));
}

std::string MetadataGenMarkerStore::relativePath(std::string_view platform, std::string_view locale,
                                                 std::string_view scope) {
  return std::string(TWPaths::projectStateFolderName) + "/metadata-gen/" + std::string(platform) + "/" +
         std::string(locale) + "/" + std::string(scope) + ".done";
}

fs::path MetadataGenMarkerStore::markerURL(const fs::path& projectRoot, std::string_view platform,
                                           std::string_view locale, std::string_view scope) {
  validate(platform, locale, scope);
  // A cloned project may link .tovrik or one of its folders elsewhere. The marker's own name is
  // kept, so a link there is refused by the reader and removed, never followed.
  const fs::path marker = projectRoot / relativePath(platform, locale, scope);
  return PathContainment::resolve(projectRoot, marker.parent_path(), "path escapes allowed root") / marker.filename();
}

fs::path MetadataGenMarkerStore::directory(const fs::path& projectRoot, std::string_view platform,
                                           std::string_view locale) {
  const fs::path folder = markerURL(projectRoot, platform, locale, "all").parent_path();
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return folder;
}

void MetadataGenMarkerStore::prepare(const fs::path& projectRoot, std::string_view platform, std::string_view locale,
                                     std::string_view scope) {
  directory(projectRoot, platform, locale);
  clear(projectRoot, platform, locale, scope);
}

std::optional<MetadataGenMarker> MetadataGenMarkerStore::decode(std::string_view bytes) {
  JSONValue document;
  try {
    document = JSONValue::parse(bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!document.objectValue()) return std::nullopt;
  MetadataGenMarker marker;
  if (const JSONValue* fields = document["fields"]; fields && fields->arrayValue()) {
    for (const JSONValue& item : *fields->arrayValue()) {
      switch (item.kind()) {
        case JSONValue::Kind::String: marker.fields.push_back(*item.stringPointer()); break;
        case JSONValue::Kind::Bool: marker.fields.emplace_back(*item.boolValue() ? "True" : "False"); break;
        case JSONValue::Kind::Int:
        case JSONValue::Kind::Double: marker.fields.push_back(markerNumberText(item)); break;
        default: break;
      }
    }
  }
  marker.writtenAt = markerText(document["writtenAt"]);
  marker.skill = markerText(document["skill"]);
  marker.bytes = markerInteger(document["bytes"]);
  return marker;
}

std::optional<MetadataGenMarker> MetadataGenMarkerStore::read(const fs::path& projectRoot, std::string_view platform,
                                                              std::string_view locale, std::string_view scope) {
  validate(platform, locale, scope);
  try {
    // Not through a link, only a regular file, never past the cap: the project is outside input.
    return decode(BoundedFileRead::read(markerURL(projectRoot, platform, locale, scope), maxMarkerBytes, false));
  } catch (const MetadataGenMarkerError&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void MetadataGenMarkerStore::clear(const fs::path& projectRoot, std::string_view platform, std::string_view locale,
                                   std::string_view scope) {
  validate(platform, locale, scope);
  const fs::path marker = projectRoot / relativePath(platform, locale, scope);
  std::error_code error;
  bool removed = false;
  try {
    // Removes only inside the project, whatever a linked folder on the way points at.
    removed = fs::remove(markerURL(projectRoot, platform, locale, scope), error) && !error;
  } catch (const std::exception&) {
  }
  if (!removed)
    TWLog::logger("metadata-gen")->debug("could not unlink metadata-gen marker: {}", marker.string());
}

}  // namespace tw
