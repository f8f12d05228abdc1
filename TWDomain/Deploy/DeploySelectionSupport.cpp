#include "TWDomain/Deploy/DeploySelectionSupport.hpp"

#include <algorithm>
#include <set>

#include "TWCore/Localization.hpp"

namespace tw::DeploySelectionSupport {

using DeployInventoryBuilder::DeployInventory;
using DeployInventoryBuilder::ImageFileInfo;
using DeployInventoryBuilder::LocaleInventory;

namespace {

const std::vector<std::string> playShotFolders{"phoneScreenshots", "sevenInchScreenshots", "tenInchScreenshots"};
const std::vector<std::string> appStoreShotFolders{"iphone69Screenshots", "ipad13Screenshots", "iphone65Screenshots",
                                                   "ipad129Screenshots"};

bool isEmptyList(const FileNameList& list) { return list && list->empty(); }

std::vector<std::string> inventoryNames(const std::string& folder, bool android, const LocaleInventory& locale) {
  std::vector<std::string> names;
  const std::vector<ImageFileInfo>* files = nullptr;
  if (android && locale.images) files = &locale.images->files(folder);
  if (!android && locale.iosImages) files = &locale.iosImages->files(folder);
  if (files)
    for (const ImageFileInfo& file : *files) names.push_back(file.filename);
  return names;
}

std::size_t chosenCount(const FileNameList& list, std::size_t available) { return list ? list->size() : available; }

std::string sortedJoined(const std::set<std::string>& locales) {
  std::string text;
  for (const std::string& locale : locales) text += (text.empty() ? "" : ", ") + locale;
  return text;
}

template <class Map>
const typename Map::mapped_type* entryFor(const std::optional<Map>& map, const std::string& locale) {
  if (!map) return nullptr;
  const auto found = map->find(locale);
  return found == map->end() ? nullptr : &found->second;
}

}  // namespace

UploadSelection defaultSelection(const DeployInventory& inventory, bool android, bool includeBinary, bool selectAll) {
  UploadSelection selection;
  if (android) {
    selection.aab = selectAll && includeBinary;
    selection.text.emplace();
    selection.images.emplace();
    for (const LocaleInventory& locale : inventory.locales) {
      (*selection.text)[locale.locale] = LocaleTextSelection{
          selectAll, selectAll, selectAll, selectAll, selectAll,
          selectAll ? locale.changelogs : std::vector<std::string>{}};
      LocaleImagesSelection images{selectAll, selectAll, {}, {}, {}};
      images.phoneScreenshots = selectAll ? inventoryNames("phoneScreenshots", true, locale) : std::vector<std::string>{};
      images.sevenInchScreenshots =
          selectAll ? inventoryNames("sevenInchScreenshots", true, locale) : std::vector<std::string>{};
      images.tenInchScreenshots = selectAll ? inventoryNames("tenInchScreenshots", true, locale) : std::vector<std::string>{};
      (*selection.images)[locale.locale] = images;
    }
    return selection;
  }
  selection.aab = includeBinary;
  selection.iosText.emplace();
  selection.iosImages.emplace();
  for (const LocaleInventory& locale : inventory.locales) {
    (*selection.iosText)[locale.locale] = LocaleIosTextSelection{};
    AppStoreImagesSelection images;
    images.iphone69Screenshots = inventoryNames("iphone69Screenshots", false, locale);
    images.ipad13Screenshots = inventoryNames("ipad13Screenshots", false, locale);
    images.iphone65Screenshots = inventoryNames("iphone65Screenshots", false, locale);
    images.ipad129Screenshots = inventoryNames("ipad129Screenshots", false, locale);
    (*selection.iosImages)[locale.locale] = images;
  }
  selection.iosReviewInfo = IosReviewInfoSelection{};
  selection.iosGlobal = IosGlobalSelection{};
  return selection;
}

bool nothingSelectedAndroid(const UploadSelection& s) {
  if (s.aab || !s.text || !s.images) return false;
  for (const auto& [locale, text] : *s.text)
    if (text.title || text.shortDescription || text.full || text.video || text.privacyUrl || !isEmptyList(text.changelogs))
      return false;
  for (const auto& [locale, images] : *s.images)
    if (images.icon || images.featureGraphic || !isEmptyList(images.phoneScreenshots) ||
        !isEmptyList(images.sevenInchScreenshots) || !isEmptyList(images.tenInchScreenshots))
      return false;
  return true;
}

bool nothingSelectedIos(const UploadSelection& s) {
  if (s.iosMetadata && (!s.iosText || !s.iosReviewInfo || !s.iosGlobal)) return false;
  if (s.iosScreenshots && !s.iosImages) return false;
  if (s.iosMetadata)
    for (const auto& [locale, t] : *s.iosText)
      if (t.name || t.subtitle || t.description || t.keywords || t.promotionalText || t.releaseNotes || t.supportUrl ||
          t.marketingUrl || t.privacyUrl)
        return false;
  if (s.iosImages)
    for (const auto& [locale, images] : *s.iosImages) {
      if (s.iosMetadata && images.appStoreIcon1024) return false;
      if (s.iosScreenshots)
        for (const std::string& folder : appStoreShotFolders)
          if (!isEmptyList(images.files(folder))) return false;
    }
  if (!s.iosMetadata) return true;
  const IosReviewInfoSelection& r = *s.iosReviewInfo;
  if (r.firstName || r.lastName || r.phoneNumber || r.emailAddress || r.demoAccountRequired || r.demoUser ||
      r.demoPassword || r.notes)
    return false;
  return !s.iosGlobal->copyright;
}

std::string selectionSummaryAndroid(const UploadSelection& s, const DeployInventory& inventory) {
  std::size_t text = 0, changelogs = 0, icons = 0, features = 0, chosen = 0, available = 0;
  for (const LocaleInventory& locale : inventory.locales) {
    if (!s.text) {
      text += 5;
      changelogs += locale.changelogs.size();
    } else if (const LocaleTextSelection* t = entryFor(s.text, locale.locale)) {
      text += t->title + t->shortDescription + t->full + t->video + t->privacyUrl;
      changelogs += t->changelogs ? t->changelogs->size() : locale.changelogs.size();
    } else {
      text += 1;  // the privacy URL stays ticked
    }
    const LocaleImagesSelection* images = entryFor(s.images, locale.locale);
    const bool all = !s.images;
    if (locale.images) {
      if ((all || (images && images->icon)) && locale.images->icon) ++icons;
      if ((all || (images && images->featureGraphic)) && locale.images->featureGraphic) ++features;
    }
    for (const std::string& folder : playShotFolders) {
      const std::size_t onDisk = inventoryNames(folder, true, locale).size();
      available += onDisk;
      if (all) {
        chosen += onDisk;
      } else if (images) {
        chosen += chosenCount(images->files(folder), onDisk);
      }
    }
  }
  return (s.aab ? "AAB" : "no AAB") + std::string(" · text×") + std::to_string(text) + " · cl×" +
         std::to_string(changelogs) + " · icon×" + std::to_string(icons) + " · feat×" + std::to_string(features) +
         " · shots " + std::to_string(chosen) + "/" + std::to_string(available);
}

std::string selectionSummaryIos(const UploadSelection& s, const DeployInventory& inventory) {
  std::size_t text = 0, icons = 0, chosen = 0, available = 0;
  for (const LocaleInventory& locale : inventory.locales) {
    if (!s.iosText) {
      text += 9;
    } else if (const LocaleIosTextSelection* t = entryFor(s.iosText, locale.locale)) {
      text += t->name + t->subtitle + t->description + t->keywords + t->promotionalText + t->releaseNotes +
              t->supportUrl + t->marketingUrl + t->privacyUrl;
    } else {
      text += 1;
    }
    const AppStoreImagesSelection* images = entryFor(s.iosImages, locale.locale);
    if ((!s.iosImages || (images && images->appStoreIcon1024)) && locale.iosImages && locale.iosImages->appStoreIcon1024)
      ++icons;
    for (const std::string& folder : appStoreShotFolders) {
      const std::size_t onDisk = inventoryNames(folder, false, locale).size();
      available += onDisk;
      if (!s.iosImages) {
        // With no map, the 6.5-inch and 12.9-inch sets count as not chosen, as staging holds them back.
        if (folder == "iphone69Screenshots" || folder == "ipad13Screenshots") chosen += onDisk;
      } else if (images) {
        chosen += chosenCount(images->files(folder), onDisk);
      }
    }
  }
  return "text×" + std::to_string(text) + " · icon×" + std::to_string(icons) + " · shots " + std::to_string(chosen) +
         "/" + std::to_string(available);
}

std::optional<std::string> screenshotWidening(const UploadSelection& s, const DeployInventory& inventory, bool android) {
  const std::vector<std::string>& folders = android ? playShotFolders : appStoreShotFolders;
  const bool mapPresent = android ? s.images && !s.images->empty() : s.iosImages && !s.iosImages->empty();
  std::size_t total = 0;
  std::set<std::string> locales;
  for (const LocaleInventory& locale : inventory.locales) {
    const auto listFor = [&](const std::string& folder) -> std::optional<FileNameList> {
      if (!mapPresent) return std::nullopt;
      if (android) {
        const LocaleImagesSelection* entry = entryFor(s.images, locale.locale);
        if (!entry) return std::nullopt;
        return entry->files(folder);
      }
      const AppStoreImagesSelection* entry = entryFor(s.iosImages, locale.locale);
      if (!entry) return std::nullopt;
      return entry->files(folder);
    };
    bool allUnticked = mapPresent;
    for (const std::string& folder : folders) {
      const std::optional<FileNameList> list = listFor(folder);
      if (!list || !isEmptyList(*list)) allUnticked = false;
    }
    for (const std::string& folder : folders) {
      const std::vector<std::string> onDisk = inventoryNames(folder, android, locale);
      if (onDisk.empty()) continue;
      const std::optional<FileNameList> list = listFor(folder);
      if (!list || !*list) continue;
      if ((*list)->empty() && (android || allUnticked)) continue;
      const std::set<std::string> ticked((*list)->begin(), (*list)->end());
      const std::size_t unticked = std::count_if(onDisk.begin(), onDisk.end(), [&](const std::string& name) {
        return !ticked.contains(name);
      });
      if (unticked == 0) continue;
      total += unticked;
      locales.insert(locale.locale);
    }
  }
  if (total == 0) return std::nullopt;
  return TW_L("Screenshots upload as complete sets — ", "selection notice") + std::to_string(total) +
         TW_L(" unticked file(s) in ", "selection notice") + sortedJoined(locales) +
         (android ? TW_L(" will be included. Google Play replaces a device's whole set at once, so uploading only the "
                         "ticked ones would delete the rest from the live listing.",
                         "selection notice")
                  : TW_L(" will be included. The App Store replaces a device's whole set at once, so uploading only the "
                         "ticked ones would delete the rest from the live listing.",
                         "selection notice"));
}

std::optional<std::string> releaseNotesWidening(const UploadSelection& s, const DeployInventory& inventory, bool android) {
  if (!android) return std::nullopt;
  const bool anyNotes = std::any_of(inventory.locales.begin(), inventory.locales.end(), [&](const LocaleInventory& locale) {
    const LocaleTextSelection* entry = entryFor(s.text, locale.locale);
    const std::size_t count = entry && entry->changelogs ? entry->changelogs->size() : locale.changelogs.size();
    return count > 0;
  });
  if (!anyNotes) return std::nullopt;
  std::size_t total = 0;
  std::set<std::string> untickedLocales;
  std::set<std::string> withoutNotes;
  for (const LocaleInventory& locale : inventory.locales) {
    if (locale.changelogs.empty()) {
      withoutNotes.insert(locale.locale);
      continue;
    }
    const LocaleTextSelection* entry = s.text && !s.text->empty() ? entryFor(s.text, locale.locale) : nullptr;
    if (!entry || !entry->changelogs) continue;
    const std::set<std::string> ticked(entry->changelogs->begin(), entry->changelogs->end());
    const std::size_t unticked = std::count_if(locale.changelogs.begin(), locale.changelogs.end(),
                                               [&](const std::string& name) { return !ticked.contains(name); });
    if (unticked == 0) continue;
    total += unticked;
    untickedLocales.insert(locale.locale);
  }
  std::vector<std::string> messages;
  if (total > 0)
    messages.push_back(TW_L("Release notes upload for every locale at once — ", "selection notice") + std::to_string(total) +
                       TW_L(" unticked changelog file(s) in ", "selection notice") + sortedJoined(untickedLocales) +
                       TW_L(" will be included, because Google Play replaces all locales' notes together.",
                            "selection notice"));
  if (!withoutNotes.empty())
    messages.push_back(sortedJoined(withoutNotes) +
                       (withoutNotes.size() == 1
                            ? TW_L(" has no changelog on disk, so the live \"What's new\" there will be cleared.", "selection notice")
                            : TW_L(" have no changelog on disk, so the live \"What's new\" there will be cleared.",
                                   "selection notice")));
  if (messages.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& message : messages) joined += (joined.empty() ? "" : " ") + message;
  return joined;
}

}  // namespace tw::DeploySelectionSupport
