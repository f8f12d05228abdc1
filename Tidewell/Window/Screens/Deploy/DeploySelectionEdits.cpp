#include "Tidewell/Window/Screens/Deploy/DeploySelectionEdits.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"

namespace tw::DeploySelectionEdits {

namespace {

template <typename Entry>
Entry effectiveEntry(const std::optional<std::map<std::string, Entry>>& map, const std::string& locale) {
  if (!map || map->empty()) return Entry{};
  const auto found = map->find(locale);
  return found == map->end() ? Entry{} : found->second;
}

FileNameList* listOf(LocaleImagesSelection& entry, const std::string& kind) {
  if (kind == "phoneScreenshots") return &entry.phoneScreenshots;
  if (kind == "sevenInchScreenshots") return &entry.sevenInchScreenshots;
  if (kind == "tenInchScreenshots") return &entry.tenInchScreenshots;
  return nullptr;
}

}  // namespace

const std::vector<std::string>& androidScreenshotKinds() {
  static const std::vector<std::string> kinds{"phoneScreenshots", "sevenInchScreenshots", "tenInchScreenshots"};
  return kinds;
}

LocaleTextSelection effectiveText(const UploadSelection& selection, const std::string& locale) {
  return effectiveEntry(selection.text, locale);
}

LocaleImagesSelection effectiveImages(const UploadSelection& selection, const std::string& locale) {
  return effectiveEntry(selection.images, locale);
}

void storeText(UploadSelection& selection, const std::string& locale, const LocaleTextSelection& entry) {
  if (!selection.text) selection.text.emplace();
  (*selection.text)[locale] = entry;
}

void storeImages(UploadSelection& selection, const std::string& locale, const LocaleImagesSelection& entry) {
  if (!selection.images) selection.images.emplace();
  (*selection.images)[locale] = entry;
}

std::vector<std::string> selectedNames(const FileNameList& list, const std::vector<std::string>& everything) {
  return list ? *list : everything;
}

std::vector<std::string> toggledName(const FileNameList& list, const std::vector<std::string>& everything,
                                     const std::string& name, bool on) {
  std::vector<std::string> names = selectedNames(list, everything);
  if (on) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  } else {
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
  }
  return names;
}

std::vector<std::string> screenshotNames(const LocaleInventory& locale, const std::string& kind) {
  std::vector<std::string> names;
  if (!locale.images) return names;
  for (const auto& file : locale.images->files(kind)) names.push_back(file.filename);
  return names;
}

bool textFlag(const LocaleTextSelection& entry, const std::string& key) {
  if (key == "title") return entry.title;
  if (key == "short") return entry.shortDescription;
  if (key == "full") return entry.full;
  if (key == "video") return entry.video;
  if (key == "privacy_url") return entry.privacyUrl;
  return false;
}

void setTextFlag(UploadSelection& selection, const std::string& locale, const std::string& key, bool on) {
  LocaleTextSelection entry = effectiveText(selection, locale);
  if (key == "title") entry.title = on;
  else if (key == "short") entry.shortDescription = on;
  else if (key == "full") entry.full = on;
  else if (key == "video") entry.video = on;
  else if (key == "privacy_url") entry.privacyUrl = on;
  else return;
  storeText(selection, locale, entry);
}

void setAll(UploadSelection& selection, const LocaleInventory& locale, bool on) {
  setAllText(selection, locale.locale, on);
  setAllChangelogs(selection, locale, on);
  setAllImages(selection, locale, on);
}

void setAllText(UploadSelection& selection, const std::string& locale, bool on) {
  LocaleTextSelection entry = effectiveText(selection, locale);
  entry.title = entry.shortDescription = entry.full = entry.video = entry.privacyUrl = on;
  storeText(selection, locale, entry);
}

void setAllChangelogs(UploadSelection& selection, const LocaleInventory& locale, bool on) {
  LocaleTextSelection entry = effectiveText(selection, locale.locale);
  entry.changelogs = on ? locale.changelogs : std::vector<std::string>{};
  storeText(selection, locale.locale, entry);
}

void setChangelog(UploadSelection& selection, const LocaleInventory& locale, const std::string& name, bool on) {
  LocaleTextSelection entry = effectiveText(selection, locale.locale);
  entry.changelogs = toggledName(entry.changelogs, locale.changelogs, name, on);
  storeText(selection, locale.locale, entry);
}

void setAllImages(UploadSelection& selection, const LocaleInventory& locale, bool on) {
  LocaleImagesSelection entry = effectiveImages(selection, locale.locale);
  entry.icon = entry.featureGraphic = on;
  for (const auto& kind : androidScreenshotKinds())
    *listOf(entry, kind) = on ? screenshotNames(locale, kind) : std::vector<std::string>{};
  storeImages(selection, locale.locale, entry);
}

void setIcon(UploadSelection& selection, const std::string& locale, bool on) {
  LocaleImagesSelection entry = effectiveImages(selection, locale);
  entry.icon = on;
  storeImages(selection, locale, entry);
}

void setFeatureGraphic(UploadSelection& selection, const std::string& locale, bool on) {
  LocaleImagesSelection entry = effectiveImages(selection, locale);
  entry.featureGraphic = on;
  storeImages(selection, locale, entry);
}

void setFiles(UploadSelection& selection, const std::string& locale, const std::vector<std::string>& files,
              const std::string& kind) {
  LocaleImagesSelection entry = effectiveImages(selection, locale);
  FileNameList* list = listOf(entry, kind);
  if (!list) return;
  *list = files;
  storeImages(selection, locale, entry);
}

void setScreenshot(UploadSelection& selection, const LocaleInventory& locale, const std::string& kind,
                   const std::string& file, bool on) {
  LocaleImagesSelection entry = effectiveImages(selection, locale.locale);
  FileNameList* list = listOf(entry, kind);
  if (!list) return;
  *list = toggledName(*list, screenshotNames(locale, kind), file, on);
  storeImages(selection, locale.locale, entry);
}

std::pair<int, int> screenshotCount(const UploadSelection& selection, const LocaleInventory& locale,
                                    const std::string& kind) {
  const std::vector<std::string> everything = screenshotNames(locale, kind);
  const auto selected = selectedNames(effectiveImages(selection, locale.locale).files(kind), everything);
  return {static_cast<int>(selected.size()), static_cast<int>(everything.size())};
}

std::string androidLocaleSummary(const UploadSelection& selection, const LocaleInventory& locale) {
  const LocaleTextSelection text = effectiveText(selection, locale.locale);
  const LocaleImagesSelection images = effectiveImages(selection, locale.locale);
  int textOn = 0;
  for (const char* key : {"title", "short", "full", "video", "privacy_url"}) textOn += textFlag(text, key) ? 1 : 0;
  int on = 0;
  int total = 0;
  for (const auto& kind : androidScreenshotKinds()) {
    const auto [kindOn, kindTotal] = screenshotCount(selection, locale, kind);
    on += kindOn;
    total += kindTotal;
  }
  const auto mark = [](bool flag) { return std::string(flag ? "✓" : "✗"); };
  return localized("text ") + std::to_string(textOn) + localized("/5 · icon ") + mark(images.icon) +
         localized(" · feat ") + mark(images.featureGraphic) + localized(" · shots ") + std::to_string(on) + "/" +
         std::to_string(total);
}

}  // namespace tw::DeploySelectionEdits
