#include "TWDomain/PlayState.hpp"

#include <map>

namespace tw {

namespace {

const JSONValue* member(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  return value && !value->isNull() ? value : nullptr;
}

const JSONValue::Object& requireObject(const JSONValue& json, std::string_view what) {
  const auto* object = json.objectValue();
  if (!object) throw JSONDecodeError(std::string("expected an object for ") + std::string(what));
  return *object;
}

std::optional<std::string> optionalText(const JSONValue& json, std::string_view key) {
  const JSONValue* value = member(json, key);
  if (!value) return std::nullopt;
  auto text = value->stringValue();
  if (!text) throw JSONDecodeError("expected a text for " + std::string(key));
  return text;
}

std::optional<std::int64_t> optionalInt(const JSONValue& json, std::string_view key) {
  const JSONValue* value = member(json, key);
  if (!value) return std::nullopt;
  auto number = value->intValue();
  if (!number) throw JSONDecodeError("expected an integer for " + std::string(key));
  return number;
}

std::optional<double> optionalDouble(const JSONValue& json, std::string_view key) {
  const JSONValue* value = member(json, key);
  if (!value) return std::nullopt;
  auto number = value->kind() == JSONValue::Kind::Bool ? std::nullopt : value->doubleValue();
  if (!number) throw JSONDecodeError("expected a number for " + std::string(key));
  return number;
}

bool flag(const JSONValue& json, std::string_view key, bool fallback) {
  const JSONValue* value = member(json, key);
  if (!value) return fallback;
  auto b = value->boolValue();
  if (!b) throw JSONDecodeError("expected a flag for " + std::string(key));
  return *b;
}

std::optional<Instant> optionalDate(const JSONValue& json, std::string_view key) {
  const JSONValue* value = member(json, key);
  if (!value) return std::nullopt;
  return ISODate::decodeJSON(*value);
}

template <class Element, class Read>
std::vector<Element> list(const JSONValue& json, std::string_view key, Read read) {
  std::vector<Element> out;
  const JSONValue* value = member(json, key);
  if (!value) return out;
  const auto* array = value->arrayValue();
  if (!array) throw JSONDecodeError("expected a list for " + std::string(key));
  for (const auto& element : *array) out.push_back(read(element));
  return out;
}

template <class Record>
JSONValue::Array encodeAll(const std::vector<Record>& records) {
  JSONValue::Array out;
  for (const auto& record : records) out.push_back(record.toJSON());
  return out;
}

}  // namespace

JSONValue ReleaseNote::toJSON() const {
  JSONValue json = JSONValue::object();
  if (language) json.set("language", *language);
  if (text) json.set("text", *text);
  return json;
}

ReleaseNote ReleaseNote::fromJSON(const JSONValue& json) {
  requireObject(json, "a release note");
  return {optionalText(json, "language"), optionalText(json, "text")};
}

JSONValue ReleaseInfo::toJSON() const {
  JSONValue json = JSONValue::object();
  JSONValue::Array codes;
  for (auto code : versionCodes) codes.push_back(JSONValue(static_cast<long long>(code)));
  json.set("versionCodes", JSONValue(std::move(codes)));
  if (status) json.set("status", *status);
  if (userFraction) json.set("userFraction", *userFraction);
  json.set("releaseNotes", JSONValue(encodeAll(releaseNotes)));
  return json;
}

ReleaseInfo ReleaseInfo::fromJSON(const JSONValue& json) {
  requireObject(json, "a release");
  ReleaseInfo info;
  info.versionCodes = list<std::int64_t>(json, "versionCodes", [](const JSONValue& element) {
    auto code = element.intValue();
    if (!code) throw JSONDecodeError("expected an integer version code");
    return *code;
  });
  info.status = optionalText(json, "status");
  info.userFraction = optionalDouble(json, "userFraction");
  info.releaseNotes = list<ReleaseNote>(json, "releaseNotes", ReleaseNote::fromJSON);
  return info;
}

JSONValue TrackInfo::toJSON() const {
  JSONValue json = JSONValue::object();
  json.set("track", track);
  json.set("releases", JSONValue(encodeAll(releases)));
  return json;
}

TrackInfo TrackInfo::fromJSON(const JSONValue& json) {
  requireObject(json, "a track");
  TrackInfo info;
  info.track = optionalText(json, "track").value_or("");
  info.releases = list<ReleaseInfo>(json, "releases", ReleaseInfo::fromJSON);
  return info;
}

JSONValue ReviewInfo::toJSON() const {
  JSONValue json = JSONValue::object();
  json.set("reviewId", reviewId);
  if (authorName) json.set("authorName", *authorName);
  if (starRating) json.set("starRating", JSONValue(static_cast<long long>(*starRating)));
  if (comment) json.set("comment", *comment);
  if (lastModified) json.set("lastModified", ISODate::encodeJSON(*lastModified));
  if (replyText) json.set("replyText", *replyText);
  return json;
}

ReviewInfo ReviewInfo::fromJSON(const JSONValue& json) {
  requireObject(json, "a review");
  ReviewInfo info;
  auto id = optionalText(json, "reviewId");
  if (!id) throw JSONDecodeError("missing reviewId");
  info.reviewId = *id;
  info.authorName = optionalText(json, "authorName");
  info.starRating = optionalInt(json, "starRating");
  info.comment = optionalText(json, "comment");
  info.lastModified = optionalDate(json, "lastModified");
  info.replyText = optionalText(json, "replyText");
  return info;
}

JSONValue PlayState::toJSON() const {
  JSONValue json = JSONValue::object();
  if (pkg) json.set("pkg", *pkg);
  if (fetchedAt) json.set("fetchedAt", ISODate::encodeJSON(*fetchedAt));
  json.set("tracks", JSONValue(encodeAll(tracks)));
  json.set("reviews", JSONValue(encodeAll(reviews)));
  JSONValue::Array locales;
  for (const auto& locale : listingLocales) locales.push_back(JSONValue(locale));
  json.set("listingLocales", JSONValue(std::move(locales)));
  json.set("cachedFromDisk", cachedFromDisk);
  if (nextSyncAt) json.set("nextSyncAt", ISODate::encodeJSON(*nextSyncAt));
  json.set("rateLimited", rateLimited);
  json.set("serviceAccountAvailable", serviceAccountAvailable);
  if (error) json.set("error", *error);
  if (reviewsError) json.set("reviewsError", *reviewsError);
  return json;
}

PlayState PlayState::fromJSON(const JSONValue& json) {
  requireObject(json, "a Play state");
  PlayState state;
  state.pkg = optionalText(json, "pkg");
  state.fetchedAt = optionalDate(json, "fetchedAt");
  state.tracks = list<TrackInfo>(json, "tracks", TrackInfo::fromJSON);
  state.reviews = list<ReviewInfo>(json, "reviews", ReviewInfo::fromJSON);
  state.listingLocales = list<std::string>(json, "listingLocales", [](const JSONValue& element) {
    auto text = element.stringValue();
    if (!text) throw JSONDecodeError("expected a listing locale text");
    return *text;
  });
  state.cachedFromDisk = flag(json, "cachedFromDisk", false);
  state.nextSyncAt = optionalDate(json, "nextSyncAt");
  state.rateLimited = flag(json, "rateLimited", false);
  state.serviceAccountAvailable = flag(json, "serviceAccountAvailable", true);
  state.error = optionalText(json, "error");
  state.reviewsError = optionalText(json, "reviewsError");
  return state;
}

std::string PlayState::sidecarFileName(std::string_view pkg) {
  std::string name(pkg);
  for (char& c : name)
    if (c == '/') c = '_';
  return name + ".json";
}

namespace {
std::map<std::string, const TrackInfo*> trackMap(const std::vector<TrackInfo>& tracks) {
  std::map<std::string, const TrackInfo*> map;
  for (const auto& track : tracks) map[track.track] = &track;
  return map;
}
}  // namespace

std::optional<std::string> PlayState::metadataOnlyTrack() const {
  auto map = trackMap(tracks);
  for (const char* name : {"production", "beta", "alpha", "internal"}) {
    auto found = map.find(name);
    if (found != map.end() && !found->second->releases.empty()) return std::string(name);
  }
  return std::nullopt;
}

bool PlayState::isDraftApp() const {
  auto map = trackMap(tracks);
  auto production = map.find("production");
  if (production == map.end() || production->second->releases.empty()) return true;
  for (const auto& release : production->second->releases) {
    std::string status = release.status.value_or("");
    std::size_t start = status.find_first_not_of(" \t");
    std::size_t end = status.find_last_not_of(" \t");
    std::string trimmed = start == std::string::npos ? "" : status.substr(start, end - start + 1);
    if (trimmed != "draft") return false;
  }
  return true;
}

const std::vector<std::string>& PlayReleaseStatus::all() {
  static const std::vector<std::string> statuses = {"draft", "inProgress", "halted", "completed",
                                                    "statusUnspecified"};
  return statuses;
}

}  // namespace tw
