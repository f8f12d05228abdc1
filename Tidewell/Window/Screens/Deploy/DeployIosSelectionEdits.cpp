#include "Tidewell/Window/Screens/Deploy/DeployIosSelectionEdits.hpp"

#include <algorithm>
#include <cmath>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/Deploy/DeploySelectionEdits.hpp"

namespace tw::DeploySelectionEdits {

namespace {

bool* textFlagOf(LocaleIosTextSelection& entry, const std::string& key) {
  if (key == "name") return &entry.name;
  if (key == "subtitle") return &entry.subtitle;
  if (key == "description") return &entry.description;
  if (key == "keywords") return &entry.keywords;
  if (key == "promotional_text") return &entry.promotionalText;
  if (key == "release_notes") return &entry.releaseNotes;
  if (key == "support_url") return &entry.supportUrl;
  if (key == "marketing_url") return &entry.marketingUrl;
  if (key == "privacy_url") return &entry.privacyUrl;
  return nullptr;
}

bool* reviewFlagOf(IosReviewInfoSelection& entry, const std::string& key) {
  if (key == "first_name") return &entry.firstName;
  if (key == "last_name") return &entry.lastName;
  if (key == "phone_number") return &entry.phoneNumber;
  if (key == "email_address") return &entry.emailAddress;
  if (key == "demo_account_required") return &entry.demoAccountRequired;
  if (key == "demo_user") return &entry.demoUser;
  if (key == "demo_password") return &entry.demoPassword;
  if (key == "notes") return &entry.notes;
  return nullptr;
}

FileNameList* listOf(AppStoreImagesSelection& entry, const std::string& kind) {
  if (kind == "iphone69Screenshots") return &entry.iphone69Screenshots;
  if (kind == "ipad13Screenshots") return &entry.ipad13Screenshots;
  if (kind == "iphone65Screenshots") return &entry.iphone65Screenshots;
  if (kind == "ipad129Screenshots") return &entry.ipad129Screenshots;
  return nullptr;
}

template <typename Entry>
Entry entryOf(const std::optional<std::map<std::string, Entry>>& map, const std::string& locale) {
  if (!map) return Entry{};
  const auto found = map->find(locale);
  return found == map->end() ? Entry{} : found->second;
}

void storeIosText(UploadSelection& selection, const std::string& locale, const LocaleIosTextSelection& entry) {
  if (!selection.iosText) selection.iosText.emplace();
  (*selection.iosText)[locale] = entry;
}

void storeIosImages(UploadSelection& selection, const std::string& locale, const AppStoreImagesSelection& entry) {
  if (!selection.iosImages) selection.iosImages.emplace();
  (*selection.iosImages)[locale] = entry;
}

LocaleIosTextSelection allText(bool on) {
  LocaleIosTextSelection entry;
  for (const auto& key : iosTextKeys()) *textFlagOf(entry, key) = on;
  return entry;
}

}  // namespace

const std::vector<std::string>& iosScreenshotKinds() {
  static const std::vector<std::string> kinds{"iphone69Screenshots", "ipad13Screenshots", "iphone65Screenshots",
                                              "ipad129Screenshots"};
  return kinds;
}

const std::vector<std::string>& iosTextKeys() {
  static const std::vector<std::string> keys{"name",          "subtitle",    "description",
                                             "keywords",      "promotional_text", "release_notes",
                                             "support_url",   "marketing_url",    "privacy_url"};
  return keys;
}

const std::vector<std::string>& iosReviewKeys() {
  static const std::vector<std::string> keys{"first_name", "last_name", "phone_number", "email_address",
                                             "demo_account_required", "demo_user", "demo_password", "notes"};
  return keys;
}

bool copyrightTicked(const UploadSelection& selection) {
  return selection.iosGlobal ? selection.iosGlobal->copyright : true;
}

void setCopyright(UploadSelection& selection, bool on) { selection.iosGlobal = IosGlobalSelection{on}; }

bool reviewFlag(const UploadSelection& selection, const std::string& key) {
  IosReviewInfoSelection entry = selection.iosReviewInfo.value_or(IosReviewInfoSelection{});
  const bool* flag = reviewFlagOf(entry, key);
  return flag && *flag;
}

void setReviewFlag(UploadSelection& selection, const std::string& key, bool on) {
  IosReviewInfoSelection entry = selection.iosReviewInfo.value_or(IosReviewInfoSelection{});
  bool* flag = reviewFlagOf(entry, key);
  if (!flag) return;
  *flag = on;
  selection.iosReviewInfo = entry;
}

void setAllReviewInfo(UploadSelection& selection, bool on) {
  IosReviewInfoSelection entry;
  for (const auto& key : iosReviewKeys()) *reviewFlagOf(entry, key) = on;
  selection.iosReviewInfo = entry;
}

LocaleIosTextSelection effectiveIosText(const UploadSelection& selection, const std::string& locale) {
  return entryOf(selection.iosText, locale);
}

AppStoreImagesSelection effectiveIosImages(const UploadSelection& selection, const std::string& locale) {
  return entryOf(selection.iosImages, locale);
}

bool iosTextFlag(const LocaleIosTextSelection& entry, const std::string& key) {
  LocaleIosTextSelection copy = entry;
  const bool* flag = textFlagOf(copy, key);
  return flag && *flag;
}

void setIosTextFlag(UploadSelection& selection, const std::string& locale, const std::string& key, bool on) {
  LocaleIosTextSelection entry = effectiveIosText(selection, locale);
  bool* flag = textFlagOf(entry, key);
  if (!flag) return;
  *flag = on;
  storeIosText(selection, locale, entry);
}

void setAllIosText(UploadSelection& selection, const std::string& locale, bool on) {
  storeIosText(selection, locale, allText(on));
}

void setAllIos(UploadSelection& selection, const LocaleInventory& locale, bool on) {
  storeIosText(selection, locale.locale, allText(on));
  AppStoreImagesSelection entry;
  entry.appStoreIcon1024 = on;
  for (const auto& kind : iosScreenshotKinds())
    *listOf(entry, kind) = on ? iosScreenshotNames(locale, kind) : std::vector<std::string>{};
  storeIosImages(selection, locale.locale, entry);
}

void setAppStoreIcon(UploadSelection& selection, const std::string& locale, bool on) {
  AppStoreImagesSelection entry = effectiveIosImages(selection, locale);
  entry.appStoreIcon1024 = on;
  storeIosImages(selection, locale, entry);
}

std::vector<std::string> iosScreenshotNames(const LocaleInventory& locale, const std::string& kind) {
  std::vector<std::string> names;
  if (!locale.iosImages) return names;
  for (const auto& file : locale.iosImages->files(kind)) names.push_back(file.filename);
  return names;
}

void setIosFiles(UploadSelection& selection, const std::string& locale, const std::vector<std::string>& files,
                 const std::string& kind) {
  AppStoreImagesSelection entry = effectiveIosImages(selection, locale);
  FileNameList* list = listOf(entry, kind);
  if (!list) return;
  *list = files;
  storeIosImages(selection, locale, entry);
}

void setIosScreenshot(UploadSelection& selection, const LocaleInventory& locale, const std::string& kind,
                      const std::string& file, bool on) {
  AppStoreImagesSelection entry = effectiveIosImages(selection, locale.locale);
  FileNameList* list = listOf(entry, kind);
  if (!list) return;
  *list = toggledName(*list, iosScreenshotNames(locale, kind), file, on);
  storeIosImages(selection, locale.locale, entry);
}

std::pair<int, int> iosScreenshotCount(const UploadSelection& selection, const LocaleInventory& locale,
                                       const std::string& kind) {
  const std::vector<std::string> everything = iosScreenshotNames(locale, kind);
  const auto selected = selectedNames(effectiveIosImages(selection, locale.locale).files(kind), everything);
  return {static_cast<int>(selected.size()), static_cast<int>(everything.size())};
}

std::string iosLocaleSummary(const UploadSelection& selection, const LocaleInventory& locale) {
  const LocaleIosTextSelection text = effectiveIosText(selection, locale.locale);
  int textOn = 0;
  for (const auto& key : iosTextKeys()) textOn += iosTextFlag(text, key) ? 1 : 0;
  int on = 0;
  int total = 0;
  for (const auto& kind : iosScreenshotKinds()) {
    const auto [kindOn, kindTotal] = iosScreenshotCount(selection, locale, kind);
    on += kindOn;
    total += kindTotal;
  }
  return localized("text ") + std::to_string(textOn) + "/" + std::to_string(iosTextKeys().size()) +
         localized(" · shots ") + std::to_string(on) + "/" + std::to_string(total);
}

void applyMetadataCategory(UploadSelection& selection, const DeployInventoryBuilder::DeployInventory& inventory, bool on) {
  auto texts = selection.iosText.value_or(std::map<std::string, LocaleIosTextSelection>{});
  for (const auto& locale : inventory.locales) {
    LocaleIosTextSelection entry;
    for (const auto& key : iosTextKeys()) {
      const auto found = locale.text.find(key);
      *textFlagOf(entry, key) = on && found != locale.text.end() && found->second;
    }
    texts[locale.locale] = entry;
  }
  selection.iosText = std::move(texts);
  setAllReviewInfo(selection, on);
  setCopyright(selection, on);
}

void applyScreenshotsCategory(UploadSelection& selection, const DeployInventoryBuilder::DeployInventory& inventory,
                              bool on) {
  auto images = selection.iosImages.value_or(std::map<std::string, AppStoreImagesSelection>{});
  for (const auto& locale : inventory.locales) {
    const auto found = images.find(locale.locale);
    AppStoreImagesSelection entry;
    entry.appStoreIcon1024 = found == images.end() || found->second.appStoreIcon1024;
    for (const auto& kind : iosScreenshotKinds())
      *listOf(entry, kind) = on ? FileNameList{} : FileNameList{std::vector<std::string>{}};
    images[locale.locale] = entry;
  }
  selection.iosImages = std::move(images);
}

std::pair<int, int> thumbnailBox(long long width, long long height) {
  if (width < 1 || height < 1) return {40, 40};
  const double scale = 40.0 / static_cast<double>(std::max(width, height));
  const auto side = [scale](long long pixels) {
    return std::max(8, static_cast<int>(std::lround(static_cast<double>(pixels) * scale)));
  };
  return {side(width), side(height)};
}

}  // namespace tw::DeploySelectionEdits
