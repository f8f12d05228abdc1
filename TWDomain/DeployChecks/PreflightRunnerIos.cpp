// The iOS preflight: project checks made in-process, no outside tool run.
#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/AppIdentityWarning.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/DeployChecks/DeployChecksSupport.hpp"
#include "TWDomain/DeployChecks/FastlaneEnvironment.hpp"
#include "TWDomain/DeployChecks/PreflightRunner.hpp"
#include "TWDomain/Doctor/CredentialChoice.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {

namespace fs = std::filesystem;
using namespace DeployChecksSupport;

namespace {

const std::string brand(Brand::displayName);

PreflightCheck failing(std::string name, std::string message, std::optional<std::string> fix,
                       std::optional<ManualStep> step = std::nullopt) {
  return PreflightCheck{std::move(name), false, std::move(message), std::move(fix), step};
}

std::string wireMenu() { return localized("Overview → App Store → Signing + fastlane → Wire…"); }

void appendFastfileChecks(std::vector<PreflightCheck>& checks, const fs::path& project,
                          const IosSetupReadiness& readiness) {
  const fs::path fastfile = project / "ios/fastlane/Fastfile";
  if (!ProjectText::exists(fastfile)) {
    checks.push_back(failing(localized("iOS Fastfile"), fastfile.string() + localized(" missing"),
                             wireMenu() + localized(" writes ios/fastlane/Fastfile with the TestFlight + App Store lanes ") +
                                 brand + localized(" uses.")));
    return;
  }
  const std::optional<std::int64_t> version = ProjectReader::firstIntCapture(
      ProjectReader::fastfileText(project, "ios"), ProjectReader::iosFastfileVersionPattern());
  if (!version) {
    checks.push_back(failing(localized("iOS Fastfile contract version"),
                             localized("The Fastfile wasn't written by ") + brand + localized(" (no contract version)"),
                             wireMenu() + localized(" with “Force overwrite all” installs ") + brand +
                                 localized("'s Fastfile.")));
    return;
  }
  checks.push_back(PreflightCheck::passed(localized("iOS Fastfile contract v") + std::to_string(*version)));
  if (readiness.fastfile.kind == IosSetupReadiness::Component::Kind::invalid && readiness.fastfileVersion == 5) {
    checks.push_back(failing(localized("iOS Fastfile lanes"), readiness.fastfile.detail,
                             wireMenu() + localized(" with “Force overwrite all” restores the deploy lanes.")));
  }
}

void appendAppfileChecks(std::vector<PreflightCheck>& checks, const fs::path& project,
                         const IosSetupReadiness& readiness, const std::optional<std::string>& pbxprojBundle) {
  const std::optional<IosAppIdentity> identity = Appfile::parse(project);
  if (!identity) {
    checks.push_back(failing("ios/fastlane/Appfile",
                             localized("Appfile missing or incomplete (need app_identifier, apple_id, team_id)"),
                             wireMenu() + localized(" writes the Appfile.")));
    return;
  }
  checks.push_back(PreflightCheck::passed(localized("Appfile team=") + identity->shown("team_id", identity->teamId)));
  if (!readiness.appfile.isOk() && pbxprojBundle && *pbxprojBundle != identity->appIdentifier) {
    checks.push_back(failing(localized("Bundle ID matches Appfile"),
                             localized("pbxproj has '") + *pbxprojBundle + localized("' but Appfile has '") +
                                 identity->appIdentifier + "'",
                             localized("Either update the bundle ID in Xcode (Signing & Capabilities) or use ") +
                                 wireMenu() + localized(" and let it overwrite the Appfile.")));
  }
}

void appendPodChecks(std::vector<PreflightCheck>& checks, const fs::path& project) {
  const fs::path podfile = project / "ios/Podfile";
  const fs::path lock = project / "ios/Podfile.lock";
  if (!ProjectText::exists(podfile)) return;
  const std::string fix = localized("Optional: run `cd ios && pod install && cd ..` to check pods before deploying.");
  if (!ProjectText::exists(lock)) {
    checks.push_back(PreflightCheck{localized("Podfile.lock"), true,
                                    localized("Podfile present but Podfile.lock missing — the build will run pod install"),
                                    fix, std::nullopt});
  } else if (PreflightRunner::modificationTime(lock) >= PreflightRunner::modificationTime(podfile)) {
    checks.push_back(PreflightCheck::passed(localized("Podfile.lock fresh")));
  } else {
    checks.push_back(PreflightCheck{localized("Podfile.lock fresh"), true,
                                    localized("Podfile.lock is older than Podfile — the build will re-run pod install"),
                                    fix, std::nullopt});
  }
}

}  // namespace

PreflightResult PreflightRunner::runIos(const std::string& appId, const Path& project) {
  const double start = secondsNow();
  const std::int64_t fingerprint = iosFingerprint(project);
  if (auto cached = freshEntry(appId, true, fingerprint, start)) return *cached;
  auto ascKeyPath = [this] { return deps_.ascKeyPath ? deps_.ascKeyPath() : std::nullopt; };

  PreflightResult result;
  result.appId = appId;
  std::vector<PreflightCheck>& checks = result.checks;
  const fs::path iosFolder = project / "ios";

  if (!ProjectText::isDirectory(iosFolder)) {
    checks.push_back(failing(localized("iOS folder"), iosFolder.string() + localized(" does not exist"),
                             localized("Run `flutter create --platforms=ios .` at the project root.")));
    result.pkg = gradleApplicationId(project);
    result.cachedAt = settings_.now();
    result.serviceAccountAvailable = ascKeyPath().has_value();
    result.ok = false;
    store(appId, true, CacheEntry{fingerprint, start, result});
    return result;
  }
  checks.push_back(PreflightCheck::passed(localized("iOS folder present")));

  // Bundle identifier of the Runner target.
  const std::string bundleFix =
      localized("Open ios/Runner.xcworkspace in Xcode and set Signing & Capabilities → Bundle Identifier.");
  const fs::path pbxproj = project / "ios/Runner.xcodeproj/project.pbxproj";
  const std::optional<std::string> bundleId =
      ProjectText::exists(pbxproj) ? ProjectReader::pbxprojBundleId(project) : std::nullopt;
  if (bundleId && AppIdentityWarning::isExampleIdentifier(bundleId)) {
    checks.push_back(failing(localized("Bundle ID: ") + *bundleId,
                             TW_L("Apple refuses com.example bundle IDs — change it in Xcode (Runner → Signing & "
                                  "Capabilities → Bundle Identifier) to your own, e.g. com.yourname.app.",
                                  "preflight: example bundle id"),
                             bundleFix));
  } else if (bundleId) {
    checks.push_back(PreflightCheck::passed(localized("Bundle ID: ") + *bundleId));
  } else {
    checks.push_back(failing(localized("Bundle ID readable from pbxproj"),
                             localized("could not read PRODUCT_BUNDLE_IDENTIFIER from ") + pbxproj.string(), bundleFix));
  }

  const IosSetupReadiness readiness = IosSetupReadiness::evaluate(
      project, ascKeyPath() ? IosSetupReadiness::Component::ok() : IosSetupReadiness::Component::missing());
  appendFastfileChecks(checks, project, readiness);
  appendAppfileChecks(checks, project, readiness, bundleId);

  // The App Store Connect key.
  if (std::optional<std::string> key = ascKeyPath()) {
    try {
      const std::map<std::string, std::string> described = P8Keystore::describeKey(*key);
      auto keyId = described.find("key_id");
      checks.push_back(
          PreflightCheck::passed(localized("ASC API key id=") + (keyId != described.end() ? keyId->second : "?")));
    } catch (const std::exception& error) {
      checks.push_back(failing(localized("ASC API key readable"), *key + ": " + error.what(),
                               localized("The key file is malformed. Add the .p8 again in Settings → Keys & credentials "
                                         "(re-download it from App Store Connect if needed).")));
    }
  } else {
    const std::string glob = trimmingBlanks(deps_.ascKeyGlob ? deps_.ascKeyGlob().value_or("") : "");
    checks.push_back(failing(
        localized("App Store Connect API key"),
        glob.empty() ? localized("No App Store Connect API key is set up yet.")
                     : localized("No App Store Connect API key matches ") + glob + ".",
        CredentialCopy::ascKeyInstructions(),
        ManualStep::ascApiKey));
  }

  appendPodChecks(checks, project);

  // Ruby for fastlane, on the PATH the lane runner will see.
  const std::string processPath = variable(processEnvironment(), "PATH").value_or("/usr/bin:/bin");
  const std::optional<std::string> login = deps_.loginShellPATH ? deps_.loginShellPATH() : std::nullopt;
  const std::string checkedPath = login && !login->empty() ? *login + ":" + processPath : processPath;
  if (std::optional<std::string> problem = FastlaneEnvironment::rubyCheck(checkedPath)) {
    checks.push_back(failing(localized("Ruby for fastlane"), *problem, std::string("brew install ruby")));
  }

  result.pkg = gradleApplicationId(project);
  result.ok = true;
  for (const PreflightCheck& check : checks) result.ok = result.ok && check.ok;
  result.cachedAt = settings_.now();
  result.serviceAccountAvailable = ascKeyPath().has_value();
  store(appId, true, CacheEntry{fingerprint, start, result});
  return result;
}

}  // namespace tw
