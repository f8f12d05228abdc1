#include "Tidewell/Container/NewAppReleaseSetup.hpp"

#include <system_error>

#include "TWCore/ConfigStore.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Signing/SharedUploadKey.hpp"
#include "TWDomain/Signing/SigningWirePipeline.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

using SetupOutcome = NewAppReleaseSetup::Outcome;
using SetupKind = NewAppReleaseSetup::Outcome::Kind;

std::optional<TWConfig> releaseSetupConfig(AppServices& services) {
  try {
    if (services.configStore) return services.configStore->ensureLoaded();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

bool isReleaseSetupFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

SetupOutcome androidSigningOutcome(AppServices& services, const AppSummary& app, const KeytoolFactory& keytool) {
  const std::optional<SharedUploadKey> key =
      services.sharedUploadKeyStore ? services.sharedUploadKeyStore->load() : std::nullopt;
  if (!key) return {SetupKind::skipped, localized("no shared upload key yet — create one in Settings → Android signing")};
  if (!key->keystoreExists()) return {SetupKind::failed, localized("the shared keystore is missing at ") + key->displayPath()};
  const fs::path project = app.path;
  if (!isReleaseSetupFolder(project / "android")) return {SetupKind::skipped, localized("the app has no android/ folder")};
  std::optional<std::string> searchPath;
  if (services.toolLocator) searchPath = services.toolLocator->loginShellPATH();
  const std::optional<TWConfig> config = releaseSetupConfig(services);
  const std::optional<std::string> serviceAccount = config ? config->resolvedServiceAccountJson() : std::nullopt;
  const SigningService::KeytoolRunner runner = keytool ? keytool(searchPath) : SigningService::KeytoolRunner::live(searchPath);
  SigningWirePipeline::AndroidDeps deps;
  deps.writeKeyProperties = [&](const SigningService::KeyPropertiesRequest& request) {
    return SigningService::writeKeyProperties(app.id, project, request, runner);
  };
  deps.scaffold = [&](bool force) { return SigningService::scaffoldAndroidFastlane(app.id, project, serviceAccount, force); };
  deps.rescan = [&] { services.rescan(true); };
  const auto outcome = SigningWirePipeline::runAndroid(key->keyPropertiesRequest(false), false, {}, deps, nullptr);
  if (SigningWirePipeline::allOk(outcome.steps))
    return {SetupKind::done, localized("uses your shared upload key (") + key->displayPath() + ")"};
  std::string details;
  for (const auto& step : outcome.steps) {
    if (step.status != SigningWirePipeline::StepStatus::err || !step.detail) continue;
    details += (details.empty() ? "" : "; ") + *step.detail;
  }
  return {SetupKind::failed, details.empty() ? localized("see the signing sheet") : details};
}

SetupOutcome iosSigningOutcome(AppServices& services, const AppSummary& app) {
  const fs::path project = app.path;
  if (!isReleaseSetupFolder(project / "ios")) return {SetupKind::skipped, {}};
  TWPrefs prefs;
  try {
    if (services.prefsStore) prefs = services.prefsStore->load();
  } catch (const std::exception&) {
  }
  const std::optional<TWConfig> config = releaseSetupConfig(services);
  const TWConfig* configPointer = config ? &*config : nullptr;
  const auto teamId = AppleIdentityDefaults::teamId(configPointer, prefs);
  const auto appleId = AppleIdentityDefaults::appleIdEmail(configPointer, prefs);
  if (!teamId || !appleId)
    return {SetupKind::skipped, localized("no Apple Team ID / Apple ID yet — set them in Settings → Apple")};
  const auto bundleId = ProjectReader::pbxprojBundleId(project);
  if (!bundleId) return {SetupKind::skipped, localized("no iOS bundle ID in the project")};
  try {
    // An Appfile that differs is never replaced here.
    SigningService::writeIosSigningConfig(app.id, project, {*bundleId, *appleId, *teamId, std::nullopt, false});
    SigningService::scaffoldIosFastlane(app.id, project, false);
  } catch (const std::exception& error) {
    return {SetupKind::failed, SigningWirePipeline::errorDetail(error)};
  }
  return {SetupKind::done, localized("Appfile, Xcode team ") + *teamId + localized(" and fastlane files written")};
}

}  // namespace

std::vector<std::string> NewAppReleaseSetup::summaryLines() const {
  std::vector<std::string> lines;
  switch (androidSigning.kind) {
    case SetupKind::done: lines.push_back(localized("Android signing: ") + androidSigning.text); break;
    case SetupKind::skipped: lines.push_back(localized("Android signing not set up: ") + androidSigning.text); break;
    case SetupKind::failed: lines.push_back(localized("Android signing failed: ") + androidSigning.text); break;
  }
  switch (iosSigning.kind) {
    case SetupKind::done: lines.push_back(localized("iOS signing: ") + iosSigning.text); break;
    case SetupKind::failed: lines.push_back(localized("iOS signing failed: ") + iosSigning.text); break;
    case SetupKind::skipped:
      if (!iosSigning.text.empty()) lines.push_back(localized("iOS signing not set up: ") + iosSigning.text);
      break;
  }
  return lines;
}

NewAppReleaseSetup runNewAppReleaseSetup(AppServices& services, const std::string& appId, KeytoolFactory keytool) {
  const auto scan = services.scan();
  const AppSummary* app = nullptr;
  if (scan)
    for (const AppSummary& candidate : scan->apps)
      if (candidate.id == appId) {
        app = &candidate;
        break;
      }
  if (!app) return {{SetupKind::skipped, localized("the new app is not indexed yet")}, {SetupKind::skipped, {}}};
  NewAppReleaseSetup setup;
  // Android first, then iOS: the two never run at once.
  setup.androidSigning = androidSigningOutcome(services, *app, keytool);
  setup.iosSigning = iosSigningOutcome(services, *app);
  if (setup.iosSigning.kind == SetupKind::done) services.rescan(true);
  return setup;
}

}  // namespace tw
