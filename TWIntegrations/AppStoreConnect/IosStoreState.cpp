#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

#include "TWIntegrations/AppStoreConnect/ASCJSONFields.hpp"
#include "TWIntegrations/AppStoreConnect/ASCText.hpp"

namespace tw {

namespace {

using F = ASCJSONFields;

template <class Record>
JSONValue arrayOf(const std::vector<Record>& records) {
  JSONValue::Array array;
  for (const auto& record : records) array.push_back(record.toJSON());
  return JSONValue(std::move(array));
}

JSONValue textArray(const std::vector<std::string>& texts) {
  JSONValue::Array array;
  for (const auto& text : texts) array.push_back(text);
  return JSONValue(std::move(array));
}

template <class Record>
std::vector<Record> recordsFrom(const JSONValue& json, std::string_view key) {
  std::vector<Record> records;
  if (const JSONValue::Array* array = F::array(json, key)) {
    for (const JSONValue& element : *array) records.push_back(Record::fromJSON(element));
  }
  return records;
}

}  // namespace

JSONValue TestFlightBuild::toJSON() const {
  JSONValue object = JSONValue::object({{"buildId", buildId}});
  F::put(object, "marketingVersion", marketingVersion);
  F::put(object, "version", version);
  F::put(object, "buildNumber", buildNumber);
  F::put(object, "processingState", processingState);
  F::put(object, "uploadedDate", uploadedDate);
  F::put(object, "expirationDate", expirationDate);
  F::put(object, "usesNonExemptEncryption", usesNonExemptEncryption);
  return object;
}

TestFlightBuild TestFlightBuild::fromJSON(const JSONValue& json) {
  F::requireObject(json, "a TestFlight build");
  TestFlightBuild build;
  build.marketingVersion = F::text(json, "marketingVersion");
  build.buildId = F::requiredText(json, "buildId");
  build.version = F::text(json, "version");
  build.buildNumber = F::text(json, "buildNumber");
  build.processingState = F::text(json, "processingState");
  build.uploadedDate = F::instant(json, "uploadedDate");
  build.expirationDate = F::instant(json, "expirationDate");
  build.usesNonExemptEncryption = F::flag(json, "usesNonExemptEncryption");
  return build;
}

JSONValue AppStoreVersion::toJSON() const {
  JSONValue object = JSONValue::object({{"versionId", versionId}});
  F::put(object, "versionString", versionString);
  F::put(object, "appStoreState", appStoreState);
  F::put(object, "releaseType", releaseType);
  F::put(object, "createdDate", createdDate);
  F::put(object, "earliestReleaseDate", earliestReleaseDate);
  return object;
}

AppStoreVersion AppStoreVersion::fromJSON(const JSONValue& json) {
  F::requireObject(json, "an App Store version");
  AppStoreVersion version;
  version.versionId = F::requiredText(json, "versionId");
  version.versionString = F::text(json, "versionString");
  version.appStoreState = F::text(json, "appStoreState");
  version.releaseType = F::text(json, "releaseType");
  version.createdDate = F::instant(json, "createdDate");
  version.earliestReleaseDate = F::instant(json, "earliestReleaseDate");
  return version;
}

IosStoreState IosStoreState::placeholder(std::string bundleId, bool ascApiKeyAvailable) {
  IosStoreState state;
  state.bundleId = std::move(bundleId);
  state.ascApiKeyAvailable = ascApiKeyAvailable;
  if (!ascApiKeyAvailable) state.error = std::string(noKeyMessage);
  return state;
}

JSONValue IosStoreState::toJSON() const {
  JSONValue object = JSONValue::object({
      {"testflightBuilds", arrayOf(testflightBuilds)},
      {"appStoreVersions", arrayOf(appStoreVersions)},
      {"metadataLocales", textArray(metadataLocales)},
      {"screenshotDeviceClasses", textArray(screenshotDeviceClasses)},
      {"cachedFromDisk", cachedFromDisk},
      {"rateLimited", rateLimited},
      {"ascApiKeyAvailable", ascApiKeyAvailable},
  });
  F::put(object, "bundleId", bundleId);
  F::put(object, "appId", appId);
  F::put(object, "fetchedAt", fetchedAt);
  F::put(object, "nextSyncAt", nextSyncAt);
  F::put(object, "error", error);
  if (screenshotOrder) {
    JSONValue::Object verdicts;
    for (const auto& [set, ok] : *screenshotOrder) verdicts.emplace(set, ok);
    object.set("screenshotOrder", JSONValue(std::move(verdicts)));
  }
  F::put(object, "screenshotOrderVerifiedAt", screenshotOrderVerifiedAt);
  F::put(object, "twSeenStateHash", twSeenStateHash);
  if (buildUploads) object.set("buildUploads", arrayOf(*buildUploads));
  F::put(object, "buildUploadsError", buildUploadsError);
  return object;
}

IosStoreState IosStoreState::fromJSON(const JSONValue& json) {
  F::requireObject(json, "the store state");
  IosStoreState state;
  state.bundleId = F::text(json, "bundleId");
  state.appId = F::text(json, "appId");
  state.fetchedAt = F::instant(json, "fetchedAt");
  state.testflightBuilds = recordsFrom<TestFlightBuild>(json, "testflightBuilds");
  state.appStoreVersions = recordsFrom<AppStoreVersion>(json, "appStoreVersions");
  state.metadataLocales = F::texts(json, "metadataLocales");
  state.screenshotDeviceClasses = F::texts(json, "screenshotDeviceClasses");
  state.cachedFromDisk = F::flag(json, "cachedFromDisk").value_or(false);
  state.nextSyncAt = F::instant(json, "nextSyncAt");
  state.rateLimited = F::flag(json, "rateLimited").value_or(false);
  state.ascApiKeyAvailable = F::flag(json, "ascApiKeyAvailable").value_or(true);
  state.error = F::text(json, "error");
  if (const JSONValue* order = F::present(json, "screenshotOrder")) {
    const JSONValue::Object* verdicts = order->objectValue();
    if (verdicts == nullptr) throw JSONDecodeError("\"screenshotOrder\" is not an object");
    std::map<std::string, bool> map;
    for (const auto& [set, value] : *verdicts) {
      auto ok = value.boolValue();
      if (!ok) throw JSONDecodeError("\"screenshotOrder\" holds a value that is not true or false");
      map.emplace(set, *ok);
    }
    state.screenshotOrder = std::move(map);
  }
  state.screenshotOrderVerifiedAt = F::instant(json, "screenshotOrderVerifiedAt");
  state.twSeenStateHash = F::text(json, "twSeenStateHash");
  if (F::present(json, "buildUploads") != nullptr) state.buildUploads = recordsFrom<ASCBuildUpload>(json, "buildUploads");
  state.buildUploadsError = F::text(json, "buildUploadsError");
  return state;
}

std::string IosStoreState::encodedSidecar() const { return toJSON().encoded(false); }

IosStoreState IosStoreState::decodeSidecar(std::string_view bytes) { return fromJSON(JSONValue::parse(bytes)); }

const std::vector<std::pair<std::string, std::string>>& IosStoreState::displayTypeTable() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"APP_IPHONE_69", "iphone-6-9"},
      {"APP_IPAD_PRO_3GEN_13", "ipad-13"},
      {"APP_IPHONE_65", "iphone-65"},
      {"APP_IPAD_PRO_3GEN_129", "ipad-pro-3gen-129"},
      {"APP_APPLE_WATCH_ULTRA", "apple-watch-ultra"},
      {"APP_APPLE_WATCH_SERIES_7", "apple-watch-7"},
      {"APP_APPLE_WATCH", "apple-watch"},
      {"APP_DESKTOP", "mac"},
      {"APP_APPLE_TV", "apple-tv"},
  };
  return table;
}

std::string IosStoreState::normalizeDisplayType(std::string_view displayType) {
  std::string upper = ASCText::uppercased(displayType);
  for (const auto& [type, deviceClass] : displayTypeTable()) {
    if (type == upper) return deviceClass;
  }
  if (upper.rfind("APP_", 0) == 0) upper.erase(0, 4);
  std::string out = ASCText::lowercased(upper);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

}  // namespace tw
