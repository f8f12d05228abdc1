#include "TWDomain/Firebase/FirebaseService.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "TWCore/Localization.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

namespace {

JSONValue firebaseOptionalJSON(const std::optional<std::string>& value) { return value ? JSONValue(*value) : JSONValue(); }

std::string lowercasedFirebaseText(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string signInFailureText(const std::exception& failure) {
  if (const auto* creds = dynamic_cast<const GoogleCredsError*>(&failure)) return creds->message();
  return failure.what();
}

// ["a", "b"]
std::string quotedPlatformList(const std::set<std::string>& items) {
  std::string text = "[";
  for (const std::string& item : items) text += (text.size() > 1 ? ", \"" : "\"") + item + "\"";
  return text + "]";
}

// The user's Google token for a listing; without one the listing answers that sign-in is needed.
template <class Response>
std::optional<std::string> signedInToken(const std::function<std::string()>& load, Response& response) {
  try {
    return load();
  } catch (const std::exception& failure) {
    response.status = FirebaseListStatus::needsReauth;
    response.detail = signInFailureText(failure);
    return std::nullopt;
  }
}

}  // namespace

std::string toString(FirebaseListStatus status) {
  switch (status) {
    case FirebaseListStatus::ok: return "ok";
    case FirebaseListStatus::needsReauth: return "needs_reauth";
    case FirebaseListStatus::error: return "error";
  }
  return "error";
}

JSONValue FirebaseCliStatus::toJSON() const {
  auto toolProbe = [](const std::string& status, const std::optional<std::string>& path,
                      const std::optional<std::string>& version, const std::optional<std::string>& detail,
                      const std::optional<std::string>& fixCommand) {
    return JSONValue::object({{"status", status},
                              {"path", firebaseOptionalJSON(path)},
                              {"version", firebaseOptionalJSON(version)},
                              {"detail", firebaseOptionalJSON(detail)},
                              {"fixCommand", firebaseOptionalJSON(fixCommand)}});
  };
  return JSONValue::object(
      {{"firebase", firebaseOptionalJSON(firebase)},
       {"flutter", firebaseOptionalJSON(flutter)},
       {"oauthClientPath", firebaseOptionalJSON(oauthClientPath)},
       {"flutterfire", toolProbe(flutterfire.status, flutterfire.path, flutterfire.version, flutterfire.detail,
                                 flutterfire.fixCommand)},
       {"pod", toolProbe(pod.status, pod.path, pod.version, pod.detail, pod.fixCommand)},
       {"xcodeproj", JSONValue::object({{"status", xcodeproj.status},
                                        {"rubyPath", firebaseOptionalJSON(xcodeproj.rubyPath)},
                                        {"detail", firebaseOptionalJSON(xcodeproj.detail)},
                                        {"fixCommand", firebaseOptionalJSON(xcodeproj.fixCommand)}})}});
}

JSONValue FirebaseProjectsResponse::toJSON() const {
  JSONValue list = JSONValue::array();
  for (const auto& project : projects)
    list.push(JSONValue::object({{"projectID", project.projectID},
                                 {"displayName", project.displayName},
                                 {"projectNumber", firebaseOptionalJSON(project.projectNumber)},
                                 {"state", firebaseOptionalJSON(project.state)}}));
  return JSONValue::object({{"status", toString(status)}, {"projects", std::move(list)}, {"detail", firebaseOptionalJSON(detail)}});
}

JSONValue AnalyticsAccountsResponse::toJSON() const {
  JSONValue list = JSONValue::array();
  for (const auto& account : accounts)
    list.push(JSONValue::object({{"accountID", account.accountID},
                                 {"displayName", account.displayName},
                                 {"regionCode", firebaseOptionalJSON(account.regionCode)}}));
  return JSONValue::object({{"status", toString(status)}, {"accounts", std::move(list)}, {"detail", firebaseOptionalJSON(detail)}});
}

JSONValue FirebaseStateResponse::toJSON() const {
  JSONValue platformList = JSONValue::array();
  for (const std::string& platform : platforms) platformList.push(platform);
  return JSONValue::object({{"firebaseProjectId", firebaseOptionalJSON(firebaseProjectId)},
                            {"androidPackage", firebaseOptionalJSON(androidPackage)},
                            {"iosBundleId", firebaseOptionalJSON(iosBundleId)},
                            {"hasAndroidConfig", hasAndroidConfig},
                            {"hasIosConfig", hasIosConfig},
                            {"hasFirebasePubspecDeps", hasFirebasePubspecDeps},
                            {"hasMainDartFirebaseInit", hasMainDartFirebaseInit},
                            {"platforms", std::move(platformList)}});
}

std::string googleCloudErrorSummary(const FirebaseApiError& error) {
  const std::string message = error.message();
  const std::string word = error.apiStatus().value_or("");
  if (word == "RESOURCE_EXHAUSTED" || lowercasedFirebaseText(message).find("quota") != std::string::npos) {
    static const std::string quota =
        localized("GCP project quota reached. Delete an unused project at ") +
        "https://console.cloud.google.com/cloud-resource-manager" + localized(" or request a quota increase at ") +
        "https://console.cloud.google.com/iam-admin/quotas" + localized(" (search for 'Project').");
    return quota;
  }
  if (error.status() == 409 || word == "ALREADY_EXISTS")
    return TW_L("already exists: ", "Google Cloud API error summary") + message;
  if (error.status() == 403 || word == "PERMISSION_DENIED")
    return TW_L("permission denied: ", "Google Cloud API error summary") + message;
  if (error.status() == 400) return TW_L("bad request: ", "Google Cloud API error summary") + message;
  return std::to_string(error.status()) + " " + word + ": " + message;
}

FirebaseCliStatus FirebaseService::cliStatus() const {
  FirebaseCliStatus status;
  status.firebase = deps_.which("firebase");
  status.flutter = deps_.which("flutter");
  status.oauthClientPath = deps_.oauthClientPath();
  status.flutterfire = deps_.checkFlutterfire();
  status.pod = deps_.checkPod();
  status.xcodeproj = deps_.checkXcodeprojGem();
  return status;
}

FirebaseProjectsResponse FirebaseService::listProjects() const {
  FirebaseProjectsResponse response;
  const std::optional<std::string> token = signedInToken(deps_.loadUserADCToken, response);
  if (!token) return response;
  try {
    response.projects = deps_.client->listFirebaseProjects(*token, projectsPageSize);
    response.status = FirebaseListStatus::ok;
  } catch (const FirebaseApiError& failure) {
    response.detail = "Firebase Mgmt API " + std::to_string(failure.status()) + ": " + failure.message();
  } catch (const std::exception& failure) {
    response.detail = failure.what();
  }
  return response;
}

AnalyticsAccountsResponse FirebaseService::listAnalyticsAccounts() const {
  AnalyticsAccountsResponse response;
  const std::optional<std::string> token = signedInToken(deps_.loadUserADCToken, response);
  if (!token) return response;
  try {
    response.accounts = deps_.client->listAnalyticsAccounts(*token);
    response.status = FirebaseListStatus::ok;
  } catch (const FirebaseApiError& failure) {
    const bool missingScope =
        failure.status() == 403 &&
        lowercasedFirebaseText(failure.message()).find("insufficient authentication scopes") != std::string::npos;
    if (missingScope) {
      response.status = FirebaseListStatus::needsReauth;
      response.detail = localized("Run this once to add the analytics.readonly scope:") + "\n  " +
                        GoogleCreds::adcLoginCommand(deps_.oauthClientPath()) + "\n" +
                        localized("Or skip the GA4 toggle and link Analytics manually in the Firebase Console afterward.");
    } else {
      response.detail = "Analytics Admin API " + std::to_string(failure.status()) + ": " + failure.message();
    }
  } catch (const std::exception& failure) {
    response.detail = failure.what();
  }
  return response;
}

AddFirebaseResult FirebaseService::addFirebase(const std::string& projectId, const std::string& locationId) const {
  std::string token;
  try {
    token = deps_.loadUserADCToken();
  } catch (const std::exception& failure) {
    throw FirebaseServiceError(401, signInFailureText(failure));
  }
  JSONValue answer;
  try {
    answer = deps_.client->addFirebase(token, projectId, locationId);
  } catch (const FirebaseApiError& failure) {
    if (failure.status() == 404) throw FirebaseServiceError(404, "GCP project '" + projectId + "' not found");
    if (failure.status() == 403)
      throw FirebaseServiceError(
          403, localized("Permission denied — your Google account must have Editor or Owner on this GCP project."));
    throw FirebaseServiceError(502, "Firebase API: " + failure.message());
  }
  AddFirebaseResult result;
  if (const JSONValue* already = answer["alreadyEnabled"]; already && already->boolValue() == true) {
    result.status = AddFirebaseResult::Status::alreadyEnabled;
    return result;
  }
  const JSONValue* name = answer["name"];
  if (name && name->stringValue() && !name->stringValue()->empty()) {
    try {
      deps_.client->pollOperation(token, *name->stringValue(), deps_.client->firebaseBase(),
                                  FirebaseProvisioningClient::pollInterval, FirebaseProvisioningClient::pollTimeout);
    } catch (const OperationTimeout&) {
      throw FirebaseServiceError(
          504, localized("addFirebase is taking longer than expected — it may still finish; retry the listing in a minute."));
    } catch (const FirebaseApiError& failure) {
      throw FirebaseServiceError(502, "operation poll failed: " + failure.message());
    }
  }
  return result;
}

void FirebaseService::validateCreate(const std::string& projectId, const std::string& displayName, bool addAnalytics,
                                     const std::optional<std::string>& analyticsAccountId) {
  try {
    FirebaseProvisioningClient::validateProjectID(projectId);
    FirebaseProvisioningClient::validateDisplayName(displayName);
  } catch (const GoogleMessageError& invalid) {
    throw FirebaseServiceError(400, invalid.message());
  }
  if (addAnalytics && (!analyticsAccountId || analyticsAccountId->empty()))
    throw FirebaseServiceError(
        400, localized("addAnalytics=true requires analyticsAccountId. Either set it or pass addAnalytics=false."));
}

FirebaseStateResponse FirebaseService::appState(const std::filesystem::path& projectRoot) {
  FirebaseStateResponse state;
  std::set<std::string> dependencies;
  if (auto pubspec = ProjectReader::readPubspec(projectRoot)) dependencies = pubspec->dependencyNames;
  const std::string mainDart = ProjectText::readText(projectRoot / "lib/main.dart").value_or("");
  state.firebaseProjectId = ProjectReader::firebaseProjectId(projectRoot);
  state.androidPackage = ProjectReader::androidApplicationId(projectRoot);
  state.iosBundleId = ProjectReader::pbxprojBundleId(projectRoot);
  std::error_code error;
  // A flavoured app keeps one configuration per flavor.
  state.hasAndroidConfig = !ProjectReader::androidFirebaseConfigs(projectRoot).empty();
  state.hasIosConfig = !ProjectReader::iosFirebaseConfigs(projectRoot).empty();
  state.hasFirebasePubspecDeps = dependencies.contains("firebase_core") && dependencies.contains("firebase_analytics");
  state.hasMainDartFirebaseInit = mainDart.find("Firebase.initializeApp(") != std::string::npos;
  if (std::filesystem::is_directory(projectRoot / "android", error)) state.platforms.push_back("android");
  if (std::filesystem::is_directory(projectRoot / "ios", error)) state.platforms.push_back("ios");
  return state;
}

std::vector<std::string> FirebaseService::resolvePlatforms(const std::vector<std::string>& requested,
                                                           const std::vector<std::string>& present) {
  const std::set<std::string> wanted(requested.begin(), requested.end());
  if (wanted.empty()) throw FirebaseServiceError(400, localized("no platforms selected"));
  const std::set<std::string> available(present.begin(), present.end());
  std::set<std::string> missing;
  for (const std::string& platform : wanted)
    if (!available.contains(platform)) missing.insert(platform);
  if (!missing.empty())
    throw FirebaseServiceError(400, localized("requested platforms not present in project: ") +
                                        quotedPlatformList(missing) + ". Available: " +
                                        quotedPlatformList(available) + ".");
  return {wanted.begin(), wanted.end()};
}

}  // namespace tw
