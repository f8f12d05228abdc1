#include "TWDomain/Deploy/DeployRequest.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

std::string joinedWithCommas(const std::vector<std::string>& parts, std::size_t limit) {
  std::string text;
  for (std::size_t index = 0; index < parts.size() && index < limit; ++index) text += (index ? ", " : "") + parts[index];
  return text;
}

}  // namespace

DeployStartError DeployStartError::noLanes(std::string platform) {
  DeployStartError error(Kind::noLanes);
  error.platform = std::move(platform);
  error.compose();
  return error;
}

DeployStartError DeployStartError::unknownLane(std::string platform, std::string lane, std::vector<std::string> available) {
  DeployStartError error(Kind::unknownLane);
  error.platform = std::move(platform);
  error.lane = std::move(lane);
  error.texts = std::move(available);
  error.compose();
  return error;
}

DeployStartError DeployStartError::iosBuildOverrideInvalid(std::string what) {
  DeployStartError error(Kind::iosBuildOverrideInvalid);
  error.text = std::move(what);
  error.compose();
  return error;
}

DeployStartError DeployStartError::lockHeld(std::string platform, std::optional<LockManager::LockInfo> lock) {
  DeployStartError error(Kind::lockHeld);
  error.platform = std::move(platform);
  error.lock = std::move(lock);
  error.compose();
  return error;
}

DeployStartError DeployStartError::tovrikLockHeld(std::string platform, TovrikHeldLock lock) {
  DeployStartError error(Kind::tovrikLockHeld);
  error.platform = std::move(platform);
  error.tovrikLock = std::move(lock);
  error.compose();
  return error;
}

DeployStartError DeployStartError::projectBusy(std::string lane, std::optional<std::string> jobID) {
  DeployStartError error(Kind::projectBusy);
  error.lane = std::move(lane);
  error.jobID = std::move(jobID);
  error.compose();
  return error;
}

DeployStartError DeployStartError::storeKeyMissing(std::string platform) {
  DeployStartError error(Kind::storeKeyMissing);
  error.platform = std::move(platform);
  error.compose();
  return error;
}

DeployStartError DeployStartError::lockAcquireFailed(std::string what) {
  DeployStartError error(Kind::lockAcquireFailed);
  error.text = std::move(what);
  error.compose();
  return error;
}

DeployStartError DeployStartError::bumpFailed(std::string what) {
  DeployStartError error(Kind::bumpFailed);
  error.text = std::move(what);
  error.compose();
  return error;
}

DeployStartError DeployStartError::iosExportComplianceUnresolved(std::vector<std::string> signals) {
  DeployStartError error(Kind::iosExportComplianceUnresolved);
  error.texts = std::move(signals);
  error.compose();
  return error;
}

DeployStartError DeployStartError::preflightFailing(std::string platform) {
  DeployStartError error(Kind::preflightFailing);
  error.platform = std::move(platform);
  return error;
}

void DeployStartError::compose() {
  const bool android = platform == "android";
  const std::string rejection =
      TW_L("App Store Connect rejects the submission with “The specified pre-release build could not be added.” "
           "Declare it in Export Compliance for this app (writes ITSAppUsesNonExemptEncryption to ios/Runner/Info.plist), "
           "or add the key by hand, then rebuild + upload a fresh build and retry.",
           "deploy start error");
  switch (kind) {
    case Kind::noLanes:
      message_ = "No " + platform +
                 (android ? TW_L(" fastlane lanes yet — use Overview → Google Play → Signing + fastlane → Wire… to set "
                                 "them up, then deploy.",
                                 "deploy start error")
                          : TW_L(" fastlane lanes yet — use Overview → App Store → Signing + fastlane → Wire… to set them "
                                 "up, then deploy.",
                                 "deploy start error"));
      break;
    case Kind::unknownLane:
      message_ = "unknown " + platform + " lane '" + lane + "' — available: " + joinedWithCommas(texts, texts.size());
      break;
    case Kind::iosBuildOverrideInvalid: message_ = "iOS build override: " + text; break;
    case Kind::lockHeld: message_ = platform + TW_L(" deploy lock held", "deploy start error"); break;
    case Kind::tovrikLockHeld:
      message_ = TW_L("tovrik is already deploying this app (", "deploy start error") + platform +
                 TW_L(") — lock held by job ", "deploy start error") +
                 (tovrikLock && tovrikLock->jobId ? *tovrikLock->jobId : std::string("?")) +
                 TW_L(". Wait for it to finish or cancel it in tovrik; Tidewell never touches tovrik's locks.",
                      "deploy start error");
      break;
    case Kind::projectBusy:
      message_ = jobID ? TW_L("the project files are being rewritten (signing / Firebase / launcher icons, job ",
                              "deploy start error") +
                             *jobID + TW_L(") — wait for it to finish, then deploy", "deploy start error")
                       : TW_L("the project files are being rewritten (signing / Firebase / launcher icons) — wait for it "
                              "to finish, then deploy",
                              "deploy start error");
      break;
    case Kind::storeKeyMissing:
      message_ = android ? TW_L("No Google Play service account is set up, so this lane can't upload. Choose its JSON key "
                                "in Settings → Keys & credentials, then deploy again.",
                                "deploy start error")
                         : TW_L("No App Store Connect API key is set up, so this lane can't upload. Add your .p8 key in "
                                "Settings → Keys & credentials, then deploy again.",
                                "deploy start error");
      break;
    case Kind::lockAcquireFailed: message_ = TW_L("deploy lock: ", "deploy start error") + text; break;
    case Kind::bumpFailed: message_ = TW_L("version bump: ", "deploy start error") + text; break;
    case Kind::iosExportComplianceUnresolved:
      message_ = texts.empty()
                     ? TW_L("iOS export compliance is undeclared and this app bundles cryptography. ", "deploy start error") +
                           rejection
                     : TW_L("iOS export compliance is undeclared and this app bundles cryptography (detected: ",
                            "deploy start error") +
                           joinedWithCommas(texts, 4) + "). " + rejection;
      break;
    case Kind::rolloutNotSupportedOnIos:
      message_ = TW_L("staged rollout is not supported for iOS deploys — omit rollout", "deploy start error");
      break;
    case Kind::rolloutRequired: message_ = TW_L("rollout (0, 1] is required for production lane", "deploy start error"); break;
    case Kind::rolloutOutOfRange: message_ = TW_L("rollout must be in (0, 1]", "deploy start error"); break;
    case Kind::customVersionFormat: message_ = TW_L("customVersion must match X.Y.Z or X.Y.Z+N", "deploy start error"); break;
    case Kind::fastfileContractMissing:
      message_ = TW_L("Fastfile missing TOVRIK_FASTFILE_VERSION — regenerate it with Tidewell's fastlane scaffold (Overview "
                      "→ Google Play → Signing + fastlane → Wire…, or `tw signing scaffold-fastlane <app> --platform "
                      "android --force --yes`) to install the contract-aware template.",
                      "deploy start error");
      break;
    case Kind::iosContractTooOldFineGrained:
      message_ = TW_L("iOS Fastfile is older than Tidewell contract v", "deploy start error") + std::string("5") +
                 TW_L(" — per-locale selection would be silently ignored. Regenerate it with Overview → App Store → "
                      "Signing + fastlane → Wire… (Force overwrite all), then retry.",
                      "deploy start error");
      break;
    case Kind::iosContractTooOldCategory:
      message_ = TW_L("iOS Fastfile is older than Tidewell contract v4 (or missing the version marker) — fine-grained "
                      "metadata/screenshots selection would be silently ignored. Regenerate it with Overview → App Store → "
                      "Signing + fastlane → Wire… (Force overwrite all), then retry.",
                      "deploy start error");
      break;
    case Kind::preflightFailing:
      message_ = TW_L("preflight is failing — fix it or pass skipPreflight", "deploy start error");
      break;
  }
}

}  // namespace tw
