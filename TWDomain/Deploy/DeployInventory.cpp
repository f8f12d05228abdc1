#include "TWDomain/Deploy/DeployInventory.hpp"

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/ProjectReader.hpp"

namespace tw::DeployInventoryBuilder {

const std::vector<ImageFileInfo>& LocaleImagesInventory::files(const std::string& folder) const {
  static const std::vector<ImageFileInfo> none;
  if (folder == "phoneScreenshots") return phoneScreenshots;
  if (folder == "sevenInchScreenshots") return sevenInchScreenshots;
  if (folder == "tenInchScreenshots") return tenInchScreenshots;
  return none;
}

const std::vector<ImageFileInfo>& LocaleIosImagesInventory::files(const std::string& folder) const {
  static const std::vector<ImageFileInfo> none;
  if (folder == "iphone69Screenshots") return iphone69Screenshots;
  if (folder == "ipad13Screenshots") return ipad13Screenshots;
  if (folder == "iphone65Screenshots") return iphone65Screenshots;
  if (folder == "ipad129Screenshots") return ipad129Screenshots;
  return none;
}

FastfileContract fastfileContract(const std::filesystem::path& projectRoot, Platform platform) {
  const bool ios = platform == Platform::ios;
  const std::optional<std::int64_t> version =
      ios ? ProjectReader::iosFastfileVersion(projectRoot) : ProjectReader::androidFastfileVersion(projectRoot);
  const std::int64_t supported = ios ? supportedIosContract : supportedAndroidContract;
  if (!version)
    return {std::nullopt, false,
            ios ? TW_L("iOS Fastfile has no TOVRIK_IOS_FASTFILE_VERSION marker — fine-grained deploys are disabled. "
                       "Regenerate it with Overview → Release setup → App Store → Signing + fastlane → Re-wire… (Force "
                       "overwrite all).",
                       "Fastfile contract")
                : TW_L("Fastfile has no TOVRIK_FASTFILE_VERSION marker — subset deploys are disabled. Regenerate it with "
                       "Tidewell's fastlane scaffold (Overview → Release setup → Google Play → Signing + fastlane → "
                       "Re-wire… with Force overwrite all, or `tw signing scaffold-fastlane <app> --platform android "
                       "--force --yes`).",
                       "Fastfile contract")};
  if (*version <= supported) return {version, true, ""};
  return {version, false,
          TW_L("Fastfile contract v", "Fastfile contract") + std::to_string(*version) +
              TW_L(" is newer than this build (v", "Fastfile contract") + std::to_string(supported) +
              TW_L("). Update ", "Fastfile contract") + std::string(Brand::displayName) +
              TW_L(" to re-enable subset deploys.", "Fastfile contract")};
}

}  // namespace tw::DeployInventoryBuilder
