// The iOS half of the signing service and the two fastlane-scaffold front doors.
#include <system_error>

#include "TWCore/Localization.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Signing/IosTeamXcconfig.hpp"
#include "TWDomain/Signing/SigningService.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw::SigningService {

namespace fs = std::filesystem;

namespace {

using Kind = SigningGateError::Kind;

bool isSigningPlatformFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

SigningGateError noIosFolder(const std::string& appName) {
  return SigningGateError(Kind::notFound,
                          "'" + appName + TW_L("' has no ios/ folder — cannot wire iOS signing.", "signing not found"));
}

std::string trimmedIosText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::string upperCasedAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

JSONValue optionalIosText(const std::optional<std::string>& value) { return value ? JSONValue(*value) : JSONValue(); }

}  // namespace

IosSigningStatusResponse iosSigningStatus(const std::string& appName, const fs::path& project,
                                          const std::optional<std::string>& ascKeyGlob,
                                          const std::optional<std::string>& defaultTeamId) {
  if (!isSigningPlatformFolder(project / "ios")) throw noIosFolder(appName);
  const std::optional<std::string> xcodeBundleId = ProjectReader::pbxprojBundleId(project);
  const bool keyFound = P8Keystore::resolveKeyPath(ascKeyGlob).has_value();
  const std::optional<SigningStatus> status = ProjectReader::iosSigningStatus(project, keyFound, true);

  IosSigningStatusResponse response;
  if (const std::optional<IosAppIdentity> identity = Appfile::load(project)) {
    response.bundleId = identity->appIdentifier;
    response.teamId = identity->teamId;
    response.appleId = identity->appleId;
    response.itcTeamId = identity->itcTeamId;
    response.appfilePresent = true;
  } else {
    response.bundleId = xcodeBundleId;
    response.teamId = status ? status->teamId : std::nullopt;
  }
  response.ascApiKeyGlob = ascKeyGlob.value_or("");
  for (const std::string& file : P8Keystore::listKeyFiles(ascKeyGlob)) {
    try {
      const std::map<std::string, std::string> description = P8Keystore::describeKey(file);
      const auto value = [&](const char* key, const std::string& fallback) {
        const auto found = description.find(key);
        return found == description.end() ? fallback : found->second;
      };
      response.ascKeys.push_back({value("path", file), value("key_id", ""), value("issuer_id", "")});
    } catch (const std::exception&) {
      // A key file that cannot be described is left out.
    }
  }
  response.defaultTeamId = defaultTeamId;
  return response;
}

IosSigningConfigResponse writeIosSigningConfig(const std::string& appName, const fs::path& project,
                                               const IosSigningConfigRequest& request) {
  if (!isSigningPlatformFolder(project / "ios")) throw noIosFolder(appName);
  IosAppIdentity identity;
  identity.appIdentifier = trimmedIosText(request.bundleId);
  identity.appleId = trimmedIosText(request.appleId);
  identity.teamId = upperCasedAscii(trimmedIosText(request.teamId));
  if (request.itcTeamId) {
    std::string itc = upperCasedAscii(trimmedIosText(*request.itcTeamId));
    if (!itc.empty()) identity.itcTeamId = std::move(itc);
  }

  fs::path appfile;
  try {
    appfile = Appfile::write(project, identity, request.allowOverwrite);
  } catch (const Appfile::ValidationError& error) {
    throw SigningGateError(Kind::badRequest, error.what());
  } catch (const Appfile::AppfileConflict& error) {
    throw SigningGateError(Kind::conflict, error.what(),
                           TW_L("Submit again with allowOverwrite=true to replace it.", "signing hint"),
                           (project / "ios" / "fastlane" / "Appfile").string());
  }

  IosSigningConfigResponse response;
  response.appfilePath = appfile.string();
  response.bundleId = identity.appIdentifier;
  response.teamId = identity.teamId;
  try {
    const std::optional<SigningStatus> status = ProjectReader::iosSigningStatus(project, false, false);
    response.xcodeTeamWritten = IosTeamXcconfig::write(identity.teamId, project, status ? status->teamId : std::nullopt);
  } catch (const std::exception&) {
    response.xcodeTeamWritten = false;
  }
  return response;
}

RegisterBundleIdResult registerIosBundleId(const std::string& appName, const fs::path& project,
                                           const std::optional<std::string>& displayName,
                                           const std::optional<std::string>& ascKeyPath,
                                           const BundleIdRegistrar& registrar) {
  const std::optional<std::string> bundleId = ProjectReader::pbxprojBundleId(project);
  if (!bundleId)
    throw SigningGateError(Kind::badRequest,
                           TW_L("could not read bundle id from ", "bundle id missing") + appName +
                               TW_L("'s ios/Runner.xcodeproj — set PRODUCT_BUNDLE_IDENTIFIER in Xcode first",
                                    "bundle id missing"));
  if (!ascKeyPath)
    throw SigningGateError(Kind::badRequest,
                           TW_L("no App Store Connect API key is set up — add your .p8 in Settings → Keys & "
                                "credentials (or the iOS signing modal) first",
                                "no ASC key"));
  return registrar(*ascKeyPath, *bundleId, displayName);
}

AndroidScaffoldResponse scaffoldAndroidFastlane(const std::string& appName, const fs::path& project,
                                                const std::optional<std::string>& serviceAccountPath, bool force) {
  if (!isSigningPlatformFolder(project / "android"))
    throw SigningGateError(Kind::notFound, "'" + appName + TW_L("' has no android/ folder", "signing not found"));
  return AndroidFastlaneScaffold::scaffold(project, serviceAccountPath, force);
}

IosScaffoldResponse scaffoldIosFastlane(const std::string& appName, const fs::path& project, bool force) {
  if (!isSigningPlatformFolder(project / "ios"))
    throw SigningGateError(Kind::notFound, "'" + appName + TW_L("' has no ios/ folder", "signing not found"));
  return IosFastlaneScaffold::scaffold(project, force);
}

JSONValue IosSigningStatusResponse::toJSON() const {
  JSONValue::Array keys;
  for (const AscKeyInfo& key : ascKeys)
    keys.push_back(JSONValue::object({{"path", key.path}, {"keyId", key.keyId}, {"issuerId", key.issuerId}}));
  return JSONValue::object({{"bundleId", optionalIosText(bundleId)},
                            {"teamId", optionalIosText(teamId)},
                            {"appleId", optionalIosText(appleId)},
                            {"itcTeamId", optionalIosText(itcTeamId)},
                            {"appfilePresent", appfilePresent},
                            {"ascApiKeyGlob", ascApiKeyGlob},
                            {"ascKeys", JSONValue(std::move(keys))},
                            {"defaultTeamId", optionalIosText(defaultTeamId)}});
}

JSONValue IosSigningConfigResponse::toJSON() const {
  return JSONValue::object({{"appfilePath", appfilePath},
                            {"appfileWritten", appfileWritten},
                            {"bundleId", bundleId},
                            {"teamId", teamId},
                            {"xcodeTeamWritten", xcodeTeamWritten}});
}

JSONValue toJSON(const RegisterBundleIdResult& result) {
  return JSONValue::object({{"bundleId", result.bundleId},
                            {"bundleIdResourceId", result.bundleIdResourceId},
                            {"alreadyExists", result.alreadyExists}});
}

}  // namespace tw::SigningService
