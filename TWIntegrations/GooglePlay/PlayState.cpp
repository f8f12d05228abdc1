#include "TWIntegrations/GooglePlay/PlayState.hpp"

#include <map>

namespace tw {

namespace {

// A missing key and a JSON null mean the same.
const JSONValue* present(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  return value != nullptr && !value->isNull() ? value : nullptr;
}

void requireObject(const JSONValue& json, std::string_view what) {
  if (json.objectValue() == nullptr) throw JSONDecodeError("expected an object for " + std::string(what));
}

std::optional<std::string> readText(const JSONValue& json, std::string_view key) {
  const JSONValue* value = present(json, key);
  if (value == nullptr) return std::nullopt;
  auto text = value->stringValue();
  if (!text) throw JSONDecodeError("expected a text for " + std::string(key));
  return text;
}

std::optional<std::int64_t> readInteger(const JSONValue& json, std::string_view key) {
  const JSONValue* value = present(json, key);
  if (value == nullptr) return std::nullopt;
  auto number = value->intValue();
  if (!number) throw JSONDecodeError("expected an integer for " + std::string(key));
  return number;
}

std::optional<double> readNumber(const JSONValue& json, std::string_view key) {
  const JSONValue* value = present(json, key);
  if (value == nullptr) return std::nullopt;
  auto number = value->kind() == JSONValue::Kind::Bool ? std::nullopt : value->doubleValue();
  if (!number) throw JSONDecodeError("expected a number for " + std::string(key));
  return number;
}

bool readFlag(const JSONValue& json, std::string_view key, bool fallback) {
  const JSONValue* value = present(json, key);
  if (value == nullptr) return fallback;
  auto flag = value->boolValue();
  if (!flag) throw JSONDecodeError("expected a flag for " + std::string(key));
  return *flag;
}

std::optional<Instant> readDate(const JSONValue& json, std::string_view key) {
  const JSONValue* value = present(json, key);
  if (value == nullptr) return std::nullopt;
  return ISODate::decodeJSON(*value);
}

template <class Element, class Read>
std::vector<Element> readList(const JSONValue& json, std::string_view key, Read read) {
  std::vector<Element> out;
  const JSONValue* value = present(json, key);
  if (value == nullptr) return out;
  const auto* array = value->arrayValue();
  if (array == nullptr) throw JSONDecodeError("expected a list for " + std::string(key));
  out.reserve(array->size());
  for (const auto& element : *array) out.push_back(read(element));
  return out;
}

template <class Record>
JSONValue encodeList(const std::vector<Record>& records) {
  JSONValue::Array out;
  out.reserve(records.size());
  for (const auto& record : records) out.push_back(record.toJSON());
  return JSONValue(std::move(out));
}

std::map<std::string, const TrackInfo*> trackMap(const std::vector<TrackInfo>& tracks) {
  std::map<std::string, const TrackInfo*> map;
  for (const auto& track : tracks) map[track.track] = &track;  // a later namesake wins
  return map;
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
  return {readText(json, "language"), readText(json, "text")};
}

JSONValue ReleaseInfo::toJSON() const {
  JSONValue json = JSONValue::object();
  JSONValue::Array codes;
  codes.reserve(versionCodes.size());
  for (auto code : versionCodes) codes.push_back(JSONValue(static_cast<long long>(code)));
  json.set("versionCodes", JSONValue(std::move(codes)));
  if (status) json.set("status", *status);
  if (userFraction) json.set("userFraction", *userFraction);
  json.set("releaseNotes", encodeList(releaseNotes));
  return json;
}

ReleaseInfo ReleaseInfo::fromJSON(const JSONValue& json) {
  requireObject(json, "a release");
  ReleaseInfo info;
  info.versionCodes = readList<std::int64_t>(json, "versionCodes", [](const JSONValue& element) {
    auto code = element.intValue();
    if (!code || element.kind() == JSONValue::Kind::Bool) throw JSONDecodeError("expected an integer version code");
    return *code;
  });
  info.status = readText(json, "status");
  info.userFraction = readNumber(json, "userFraction");
  info.releaseNotes = readList<ReleaseNote>(json, "releaseNotes", ReleaseNote::fromJSON);
  return info;
}

JSONValue TrackInfo::toJSON() const {
  JSONValue json = JSONValue::object();
  json.set("track", track);
  json.set("releases", encodeList(releases));
  return json;
}

TrackInfo TrackInfo::fromJSON(const JSONValue& json) {
  requireObject(json, "a track");
  TrackInfo info;
  info.track = readText(json, "track").value_or("");
  info.releases = readList<ReleaseInfo>(json, "releases", ReleaseInfo::fromJSON);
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
  auto id = readText(json, "reviewId");
  if (!id) throw JSONDecodeError("missing reviewId");
  info.reviewId = std::move(*id);
  info.authorName = readText(json, "authorName");
  info.starRating = readInteger(json, "starRating");
  info.comment = readText(json, "comment");
  info.lastModified = readDate(json, "lastModified");
  info.replyText = readText(json, "replyText");
  return info;
}

JSONValue PlayState::toJSON() const {
  JSONValue json = JSONValue::object();
  if (pkg) json.set("pkg", *pkg);
  if (fetchedAt) json.set("fetchedAt", ISODate::encodeJSON(*fetchedAt));
  json.set("tracks", encodeList(tracks));
  json.set("reviews", encodeList(reviews));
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
  state.pkg = readText(json, "pkg");
  state.fetchedAt = readDate(json, "fetchedAt");
  state.tracks = readList<TrackInfo>(json, "tracks", TrackInfo::fromJSON);
  state.reviews = readList<ReviewInfo>(json, "reviews", ReviewInfo::fromJSON);
  state.listingLocales = readList<std::string>(json, "listingLocales", [](const JSONValue& element) {
    auto text = element.stringValue();
    if (!text) throw JSONDecodeError("expected a listing language text");
    return *text;
  });
  state.cachedFromDisk = readFlag(json, "cachedFromDisk", false);
  state.nextSyncAt = readDate(json, "nextSyncAt");
  state.rateLimited = readFlag(json, "rateLimited", false);
  state.serviceAccountAvailable = readFlag(json, "serviceAccountAvailable", true);
  state.error = readText(json, "error");
  state.reviewsError = readText(json, "reviewsError");
  return state;
}

std::string PlayState::sidecarFileName(std::string_view pkg) {
  std::string name(pkg);
  for (char& c : name)
    if (c == '/') c = '_';
  return name + ".json";
}

std::optional<std::string> PlayState::metadataOnlyTrack() const {
  const auto map = trackMap(tracks);
  for (const char* name : {"production", "beta", "alpha", "internal"}) {
    auto found = map.find(name);
    if (found != map.end() && !found->second->releases.empty()) return std::string(name);
  }
  return std::nullopt;
}

bool PlayState::isDraftApp() const {
  const auto map = trackMap(tracks);
  auto production = map.find("production");
  if (production == map.end() || production->second->releases.empty()) return true;
  for (const auto& release : production->second->releases) {
    const std::string status = release.status.value_or("");
    // Spaces and tabs only: a status with a line break is not a draft.
    const auto start = status.find_first_not_of(" \t");
    const auto end = status.find_last_not_of(" \t");
    const std::string trimmed = start == std::string::npos ? "" : status.substr(start, end - start + 1);
    if (trimmed != "draft") return false;
  }
  return true;
}

const std::vector<std::string>& PlayReleaseStatus::all() {
  static const std::vector<std::string> statuses = {"draft", "inProgress", "halted", "completed", "statusUnspecified"};
  return statuses;
}

}  // namespace tw
