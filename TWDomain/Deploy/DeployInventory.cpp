#include "TWDomain/Deploy/DeployInventory.hpp"

#include <algorithm>
#include <exception>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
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

namespace {

using SlotFiles = AssetStore::SlotFiles;

bool inventoryFieldFilled(const MetadataField& field) {
  const std::string& text = field.content;
  return text.find_first_not_of(" \t\r\n\v\f") != std::string::npos;
}

std::vector<ImageFileInfo> inventorySlotFiles(const SlotFiles& slots, const std::string& slot) {
  std::vector<ImageFileInfo> files;
  const auto found = slots.find(slot);
  if (found == slots.end()) return files;
  for (const AssetFile& file : found->second) files.push_back({file.filename, file.width, file.height});
  return files;
}

std::optional<ImageFileInfo> inventoryFirstFile(const SlotFiles& slots, const std::string& slot) {
  std::vector<ImageFileInfo> files = inventorySlotFiles(slots, slot);
  if (files.empty()) return std::nullopt;
  return files.front();
}

// The published images per locale, ascending by code (the asset store lists only locale folders).
std::vector<std::pair<std::string, SlotFiles>> publishedByLocale(const std::filesystem::path& projectRoot,
                                                                 Platform platform) {
  std::map<std::string, SlotFiles> published = AssetStore(projectRoot).listPublished(platform).second;
  return {published.begin(), published.end()};
}

}  // namespace

std::vector<LocaleInventory> androidLocales(const std::filesystem::path& projectRoot) {
  const bool privacyUrl = ProjectReader::privacyPolicyUrl(projectRoot).has_value();
  const MetadataStore store(projectRoot);
  std::vector<LocaleInventory> locales;
  for (const auto& [code, slots] : publishedByLocale(projectRoot, Platform::android)) {
    std::optional<AndroidLocaleMetadata> listing;
    try {
      if (AssetStore::isLocaleCode(code)) listing = store.readAndroidLocale(code);
    } catch (const std::exception&) {
      // Listed all the same, with nothing filled in.
    }
    LocaleInventory locale;
    locale.locale = code;
    locale.text = {{"title", listing && inventoryFieldFilled(listing->title)},
                   {"short", listing && inventoryFieldFilled(listing->shortDescription)},
                   {"full", listing && inventoryFieldFilled(listing->full)},
                   {"video", listing && inventoryFieldFilled(listing->video)},
                   {"privacy_url", privacyUrl}};
    if (listing)
      for (const auto& entry : listing->changelogs) locale.changelogs.push_back(entry.first);
    std::sort(locale.changelogs.begin(), locale.changelogs.end());
    locale.images = LocaleImagesInventory{inventoryFirstFile(slots, "icon"),
                                          inventoryFirstFile(slots, "featureGraphic"),
                                          inventorySlotFiles(slots, "phoneScreenshots"),
                                          inventorySlotFiles(slots, "sevenInchScreenshots"),
                                          inventorySlotFiles(slots, "tenInchScreenshots")};
    locales.push_back(std::move(locale));
  }
  return locales;
}

std::vector<LocaleInventory> iosLocales(const std::filesystem::path& projectRoot,
                                        const MetadataStore::DefaultsProvider& defaults) {
  const bool privacyUrl = ProjectReader::privacyPolicyUrl(projectRoot).has_value();
  const MetadataStore store(projectRoot, defaults);
  std::vector<LocaleInventory> locales;
  for (const auto& [code, slots] : publishedByLocale(projectRoot, Platform::ios)) {
    std::optional<IosLocaleMetadata> listing;
    try {
      if (AssetStore::isLocaleCode(code)) listing = store.readIosLocale(code);
    } catch (const std::exception&) {
      // Listed all the same, with nothing filled in.
    }
    LocaleInventory locale;
    locale.locale = code;
    locale.text = {{"name", listing && inventoryFieldFilled(listing->name)},
                   {"subtitle", listing && inventoryFieldFilled(listing->subtitle)},
                   {"description", listing && inventoryFieldFilled(listing->description)},
                   {"keywords", listing && inventoryFieldFilled(listing->keywords)},
                   {"promotional_text", listing && inventoryFieldFilled(listing->promotionalText)},
                   {"release_notes", listing && inventoryFieldFilled(listing->releaseNotes)},
                   {"support_url", listing && inventoryFieldFilled(listing->supportUrl)},
                   {"marketing_url", listing && inventoryFieldFilled(listing->marketingUrl)},
                   {"privacy_url", privacyUrl}};
    locale.iosImages = LocaleIosImagesInventory{inventoryFirstFile(slots, "appStoreIcon1024"),
                                                inventorySlotFiles(slots, "iphone69Screenshots"),
                                                inventorySlotFiles(slots, "ipad13Screenshots"),
                                                inventorySlotFiles(slots, "iphone65Screenshots"),
                                                inventorySlotFiles(slots, "ipad129Screenshots")};
    locales.push_back(std::move(locale));
  }
  return locales;
}

DeployInventory build(const std::string& appId, const std::filesystem::path& projectRoot, Platform platform,
                      const MetadataStore::DefaultsProvider& iosDefaults) {
  DeployInventory inventory;
  inventory.appId = appId;
  inventory.locales = platform == Platform::ios ? iosLocales(projectRoot, iosDefaults) : androidLocales(projectRoot);
  inventory.contract = fastfileContract(projectRoot, platform);
  return inventory;
}

}  // namespace tw::DeployInventoryBuilder
