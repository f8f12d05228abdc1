#include <algorithm>
#include <set>

#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"

namespace tw {

namespace {

// Lenient reading of JSON:API bodies: what is missing or of another kind reads as empty.

JSONValue topLevel(const std::string& body) {
  try {
    JSONValue value = JSONValue::parse(body);
    if (value.objectValue() != nullptr) return value;
  } catch (const JSONParseError&) {
  }
  return JSONValue(JSONValue::Object{});
}

std::vector<JSONValue> objectList(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object[key];
  const JSONValue::Array* array = member == nullptr ? nullptr : member->arrayValue();
  if (array == nullptr) return {};
  for (const JSONValue& element : *array)
    if (element.objectValue() == nullptr) return {};
  return *array;
}

const JSONValue& objectMember(const JSONValue& object, std::string_view key) {
  static const JSONValue empty{JSONValue::Object{}};
  const JSONValue* member = object[key];
  return member != nullptr && member->objectValue() != nullptr ? *member : empty;
}

std::optional<std::string> textMember(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object[key];
  if (member == nullptr || member->stringPointer() == nullptr) return std::nullopt;
  return *member->stringPointer();
}

std::optional<bool> flagMember(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object[key];
  return member == nullptr ? std::nullopt : member->boolValue();
}

std::optional<Instant> instantMember(const JSONValue& object, std::string_view key) {
  auto text = textMember(object, key);
  return text ? ISODate::parse(*text) : std::nullopt;
}

std::string renderedText(const JSONValue& value) {
  if (const std::string* text = value.stringPointer()) return *text;
  try {
    return value.encoded(false);
  } catch (const JSONEncodeError&) {
    return {};
  }
}

std::string idText(const JSONValue& resource) {
  const JSONValue* id = resource["id"];
  return id == nullptr ? std::string() : renderedText(*id);
}

bool isSuccess(std::int64_t status) { return status >= 200 && status <= 299; }

ASCHTTPError readFailure(const ASCResponse& response) {
  return ASCHTTPError(response.status, ASCErrorDetail::fromBody(response.data));
}

}  // namespace

std::optional<std::string> ASCClient::appIdForBundleId(const std::string& token, const std::string& bundleId) const {
  const ASCResponse response = requestAppsByBundleId(token, bundleId);
  if (response.status == 404) return std::nullopt;
  if (!isSuccess(response.status)) throw readFailure(response);
  return pickExactId(objectList(topLevel(response.data), "data"), "bundleId", bundleId);
}

std::vector<TestFlightBuild> ASCClient::fetchTestFlightBuilds(const std::string& token, const std::string& appId) const {
  const ASCResponse response = requestTestFlightBuilds(token, appId);
  if (response.status == 404) return {};
  if (!isSuccess(response.status)) throw readFailure(response);
  const JSONValue body = topLevel(response.data);
  const std::vector<JSONValue> included = objectList(body, "included");
  std::vector<TestFlightBuild> builds;
  for (const JSONValue& entry : objectList(body, "data")) {
    const JSONValue& attributes = objectMember(entry, "attributes");
    TestFlightBuild build;
    build.buildId = idText(entry);
    const JSONValue& relation = objectMember(objectMember(entry, "relationships"), "preReleaseVersion");
    if (auto preRelease = textMember(objectMember(relation, "data"), "id")) {
      for (const JSONValue& candidate : included) {
        if (textMember(candidate, "type") == "preReleaseVersions" && textMember(candidate, "id") == preRelease) {
          build.marketingVersion = textMember(objectMember(candidate, "attributes"), "version");
          break;
        }
      }
    }
    if (const JSONValue* number = attributes["version"]) build.buildNumber = renderedText(*number);
    build.processingState = textMember(attributes, "processingState");
    build.uploadedDate = instantMember(attributes, "uploadedDate");
    build.expirationDate = instantMember(attributes, "expirationDate");
    build.usesNonExemptEncryption = flagMember(attributes, "usesNonExemptEncryption");
    builds.push_back(std::move(build));
  }
  return builds;
}

std::vector<AppStoreVersion> ASCClient::fetchAppStoreVersions(const std::string& token, const std::string& appId) const {
  const ASCResponse response = requestAppStoreVersions(token, appId);
  if (response.status == 404) return {};
  if (!isSuccess(response.status)) throw readFailure(response);
  std::vector<AppStoreVersion> versions;
  for (const JSONValue& entry : objectList(topLevel(response.data), "data")) {
    const JSONValue& attributes = objectMember(entry, "attributes");
    AppStoreVersion version;
    version.versionId = idText(entry);
    version.versionString = textMember(attributes, "versionString");
    version.appStoreState = textMember(attributes, "appStoreState");
    version.releaseType = textMember(attributes, "releaseType");
    version.createdDate = instantMember(attributes, "createdDate");
    version.earliestReleaseDate = instantMember(attributes, "earliestReleaseDate");
    versions.push_back(std::move(version));
  }
  std::stable_sort(versions.begin(), versions.end(), [](const AppStoreVersion& a, const AppStoreVersion& b) {
    if (!b.createdDate) return a.createdDate.has_value();
    if (!a.createdDate) return false;
    return *a.createdDate > *b.createdDate;
  });
  if (versions.size() > 10) versions.resize(10);
  return versions;
}

std::vector<std::string> ASCClient::fetchMetadataLocales(const std::string& token, const std::string& versionId) const {
  const ASCResponse response = requestLocalizationLocales(token, versionId);
  if (response.status != 200) return {};
  std::vector<std::string> locales;
  for (const JSONValue& entry : objectList(topLevel(response.data), "data")) {
    if (auto locale = textMember(objectMember(entry, "attributes"), "locale")) locales.push_back(*locale);
  }
  std::sort(locales.begin(), locales.end());
  return locales;
}

std::vector<std::string> ASCClient::fetchScreenshotDeviceClasses(const std::string& token,
                                                                 const std::string& versionId) const {
  const ASCResponse response = requestScreenshotDisplayTypes(token, versionId);
  if (response.status != 200) return {};
  std::set<std::string> classes;
  for (const JSONValue& entry : objectList(topLevel(response.data), "included")) {
    if (textMember(entry, "type") != "appScreenshotSets") continue;
    if (auto type = textMember(objectMember(entry, "attributes"), "screenshotDisplayType")) {
      classes.insert(IosStoreState::normalizeDisplayType(*type));
    }
  }
  return {classes.begin(), classes.end()};
}

std::vector<ASCBuildUpload> ASCClient::fetchBuildUploads(const std::string& token, const std::string& appId) const {
  const ASCResponse response = requestBuildUploads(token, appId);
  if (!isSuccess(response.status)) throw readFailure(response);
  std::vector<ASCBuildUpload> uploads;
  for (const JSONValue& entry : objectList(topLevel(response.data), "data")) {
    uploads.push_back(ASCBuildUpload::fromRecord(entry));
  }
  ASCBuildUpload::sortNewestFirst(uploads);
  return uploads;
}

}  // namespace tw
