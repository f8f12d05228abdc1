#include "TWDomain/Competitors/CompetitorSnapshot.hpp"

#include <stdexcept>

namespace tw {

namespace {

JSONValue optionalJSON(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }
JSONValue optionalJSON(const std::optional<double>& number) { return number ? JSONValue(*number) : JSONValue(); }
JSONValue optionalJSON(const std::optional<std::int64_t>& number) {
  return number ? JSONValue(static_cast<long long>(*number)) : JSONValue();
}

const JSONValue* presentMember(const JSONValue& json, const char* key) {
  const JSONValue* value = json[key];
  return value && !value->isNull() ? value : nullptr;
}

std::optional<std::string> snapshotText(const JSONValue& json, const char* key) {
  const JSONValue* value = presentMember(json, key);
  if (!value) return std::nullopt;
  if (!value->stringValue()) throw std::invalid_argument(std::string(key) + " must be text");
  return value->stringValue();
}

std::optional<double> snapshotNumber(const JSONValue& json, const char* key) {
  const JSONValue* value = presentMember(json, key);
  if (!value) return std::nullopt;
  if (!value->doubleValue()) throw std::invalid_argument(std::string(key) + " must be a number");
  return value->doubleValue();
}

std::optional<std::int64_t> snapshotInteger(const JSONValue& json, const char* key) {
  const JSONValue* value = presentMember(json, key);
  if (!value) return std::nullopt;
  if (!value->intValue()) throw std::invalid_argument(std::string(key) + " must be an integer");
  return value->intValue();
}

}  // namespace

JSONValue CompetitorSnapshot::toJSON() const {
  JSONValue::Array screenshots;
  for (const std::string& address : screenshotUrls) screenshots.emplace_back(address);
  return JSONValue::object({{"first_seen", optionalJSON(firstSeen)},
                            {"last_seen", optionalJSON(lastSeen)},
                            {"version", optionalJSON(version)},
                            {"release_date", optionalJSON(releaseDate)},
                            {"rating", optionalJSON(rating)},
                            {"rating_count", optionalJSON(ratingCount)},
                            {"release_notes", optionalJSON(releaseNotes)},
                            {"description", optionalJSON(description)},
                            {"screenshot_urls", JSONValue(std::move(screenshots))},
                            {"title", optionalJSON(title)},
                            {"seller", optionalJSON(seller)},
                            {"genre", optionalJSON(genre)},
                            {"url", optionalJSON(url)},
                            {"icon_url", optionalJSON(iconUrl)}});
}

CompetitorSnapshot CompetitorSnapshot::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw std::invalid_argument("a snapshot must be an object");
  CompetitorSnapshot snapshot;
  snapshot.firstSeen = snapshotText(json, "first_seen");
  snapshot.lastSeen = snapshotText(json, "last_seen");
  snapshot.version = snapshotText(json, "version");
  snapshot.releaseDate = snapshotText(json, "release_date");
  snapshot.rating = snapshotNumber(json, "rating");
  snapshot.ratingCount = snapshotInteger(json, "rating_count");
  snapshot.releaseNotes = snapshotText(json, "release_notes");
  snapshot.description = snapshotText(json, "description");
  if (const JSONValue* screenshots = presentMember(json, "screenshot_urls")) {
    if (!screenshots->arrayValue()) throw std::invalid_argument("screenshot_urls must be an array");
    for (const JSONValue& address : *screenshots->arrayValue()) {
      if (!address.stringValue()) throw std::invalid_argument("screenshot_urls must hold text");
      snapshot.screenshotUrls.push_back(*address.stringValue());
    }
  }
  snapshot.title = snapshotText(json, "title");
  snapshot.seller = snapshotText(json, "seller");
  snapshot.genre = snapshotText(json, "genre");
  snapshot.url = snapshotText(json, "url");
  snapshot.iconUrl = snapshotText(json, "icon_url");
  return snapshot;
}

JSONValue CompetitorListing::jsonValue() const {
  return JSONValue::object({{"store", std::string(toString(store))},
                            {"id", id},
                            {"name", name},
                            {"seller", optionalJSON(seller)},
                            {"genre", optionalJSON(genre)},
                            {"version", optionalJSON(version)},
                            {"rating", optionalJSON(rating)},
                            {"rating_count", optionalJSON(ratingCount)},
                            {"release_date", optionalJSON(releaseDate)},
                            {"release_notes", optionalJSON(releaseNotes)},
                            {"url", optionalJSON(url)},
                            {"icon_url", optionalJSON(iconUrl)},
                            {"last_checked", optionalJSON(lastChecked)}});
}

JSONValue CompetitorSuggestion::toJSON() const {
  return JSONValue::object({{"store", std::string(toString(store))},
                            {"id", id},
                            {"name", name},
                            {"seller", optionalJSON(seller)},
                            {"genre", optionalJSON(genre)},
                            {"rating", optionalJSON(rating)},
                            {"iconUrl", optionalJSON(iconUrl)}});
}

}  // namespace tw
