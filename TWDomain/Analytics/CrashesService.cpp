#include "TWDomain/Analytics/CrashesService.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

namespace {

void setOptionalCrashText(JSONValue& json, const char* key, const std::optional<std::string>& value) {
  if (value) json.set(key, *value);
}

std::optional<std::string> optionalCrashesResponseText(const JSONValue& json, const char* key) {
  const JSONValue* value = json[key];
  return value ? value->stringValue() : std::nullopt;
}

CrashesResponse crashesErrorResponse(std::string detail) {
  CrashesResponse response;
  response.status = "error";
  response.detail = std::move(detail);
  return response;
}

}  // namespace

JSONValue CrashesResponse::toJSON() const {
  JSONValue json = JSONValue::object({{"status", status}});
  setOptionalCrashText(json, "firebase_project_id", firebaseProjectId);
  setOptionalCrashText(json, "android_bundle_id", androidBundleId);
  setOptionalCrashText(json, "ios_bundle_id", iosBundleId);
  setOptionalCrashText(json, "current_version", currentVersion);
  if (crashes) {
    JSONValue::Array rows;
    for (const CrashItem& item : *crashes) rows.push_back(item.toJSON());
    json.set("crashes", std::move(rows));
  }
  setOptionalCrashText(json, "console_integrations_url", consoleIntegrationsUrl);
  setOptionalCrashText(json, "detail", detail);
  return json;
}

CrashesResponse CrashesResponse::fromJSON(const JSONValue& json) {
  const JSONValue* status = json["status"];
  if (!status || !status->stringValue()) throw JSONDecodeError("missing key status");
  CrashesResponse response;
  response.status = *status->stringValue();
  response.firebaseProjectId = optionalCrashesResponseText(json, "firebase_project_id");
  response.androidBundleId = optionalCrashesResponseText(json, "android_bundle_id");
  response.iosBundleId = optionalCrashesResponseText(json, "ios_bundle_id");
  response.currentVersion = optionalCrashesResponseText(json, "current_version");
  if (const JSONValue* rows = json["crashes"]; rows && rows->arrayValue()) {
    response.crashes.emplace();
    for (const JSONValue& row : *rows->arrayValue()) response.crashes->push_back(CrashItem::fromJSON(row));
  }
  response.consoleIntegrationsUrl = optionalCrashesResponseText(json, "console_integrations_url");
  response.detail = optionalCrashesResponseText(json, "detail");
  return response;
}

void CrashesService::clearCache() {
  std::lock_guard lock(cacheMutex_);
  cache_.clear();
}

CrashesResponse CrashesService::crashes(const std::string& appId, const std::filesystem::path& projectFolder,
                                        std::int64_t days, std::stop_token cancellation) {
  const double now = deps_.now();
  {
    std::lock_guard lock(cacheMutex_);
    if (auto cached = cache_.find({appId, days}); cached != cache_.end() && now < cached->second.expiry)
      return cached->second.response;
  }

  const std::optional<std::string> keyPath = deps_.serviceAccountPath();
  if (!keyPath)
    return crashesErrorResponse(
        "No service account configured for Crashlytics. Choose a Google service-account key in Settings → Keys & "
        "credentials.");
  std::string email;
  try {
    email = deps_.saEmailFromJson(*keyPath);
  } catch (const std::exception& failure) {
    return crashesErrorResponse(localized("SA JSON read: ") + failure.what());
  }
  if (email.empty()) return crashesErrorResponse(localized("SA JSON missing client_email field"));
  std::string token;
  try {
    token = deps_.loadCrashlyticsSA(*keyPath);
  } catch (const GoogleCredsError& failure) {
    return crashesErrorResponse(localized("SA config: ") + failure.message());
  }

  const CrashProvisionResult result = deps_.ensureProvisioned(appId, projectFolder, deps_.runtimeDir, email, token);
  CrashesResponse response;
  response.status = toString(result.status);
  response.firebaseProjectId = result.firebaseProjectId;
  response.androidBundleId = result.androidBundleId;
  response.iosBundleId = result.iosBundleId;
  if (result.status != CrashProvisionResult::Status::ok) {
    response.consoleIntegrationsUrl = result.consoleIntegrationsURL;
    response.detail = result.detail;
    store(appId, days, response, now, cancellation);
    return response;
  }

  std::optional<std::string> version = deps_.parsePubspecVersion(projectFolder);
  if (version && version->empty()) version.reset();
  response.currentVersion = version;

  std::vector<CrashItem> rows;
  auto queryPlatform = [&](bool hasDataset, const std::optional<std::string>& bundleId, const char* platform,
                           const char* failurePrefix) {
    const bool queryable = hasDataset && bundleId && !bundleId->empty() && result.firebaseProjectId &&
                           !result.firebaseProjectId->empty();
    if (!queryable) return true;
    try {
      auto found = deps_.fetchTopCrashes({*result.firebaseProjectId, *bundleId, platform, token, days, version.value_or("")});
      rows.insert(rows.end(), found.begin(), found.end());
      return true;
    } catch (const std::exception& failure) {
      response.status = "error";
      response.detail = localized(failurePrefix) + failure.what();
      return false;
    }
  };
  if (!queryPlatform(result.hasAndroidDataset, result.androidBundleId, "ANDROID", "Android query: ") ||
      !queryPlatform(result.hasIosDataset, result.iosBundleId, "IOS", "iOS query: ")) {
    store(appId, days, response, now, cancellation);
    return response;
  }

  std::stable_sort(rows.begin(), rows.end(), [&](const CrashItem& a, const CrashItem& b) {
    if (version) {
      const bool aCurrent = a.version == version;
      const bool bCurrent = b.version == version;
      if (aCurrent != bCurrent) return aCurrent;
    }
    return a.eventCount > b.eventCount;
  });
  response.crashes = std::move(rows);
  store(appId, days, response, now, cancellation);
  return response;
}

void CrashesService::store(const std::string& appId, std::int64_t days, const CrashesResponse& response, double now,
                           const std::stop_token& cancellation) {
  const bool ok = response.status == "ok";
  if (!ok && cancellation.stop_requested()) return;
  std::lock_guard lock(cacheMutex_);
  cache_[{appId, days}] = CachedAnswer{now + (ok ? okLifetimeSeconds : failureLifetimeSeconds), response};
}

}  // namespace tw
