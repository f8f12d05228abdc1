// The App Store upload mirror: deliver's flat screenshot layout, a metadata subset when the
// selection restricts it or demo credentials must stay out, and the project's default files.
#include <algorithm>
#include <charconv>
#include <fstream>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Deploy/DeployStaging.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/Metadata/MetadataFieldTables.hpp"

namespace tw::DeployStaging {

namespace fs = std::filesystem;

namespace {

constexpr const char* appStoreTextKeys[] = {"name",          "subtitle",      "description",   "keywords",
                                       "promotional_text", "release_notes", "support_url", "marketing_url"};
constexpr const char* appStoreReviewKeys[] = {"first_name", "last_name", "phone_number", "email_address",
                                      "demo_account_required", "demo_user", "demo_password", "notes"};
constexpr std::pair<const char*, const char*> appStoreDeviceFolders[] = {{"iphone69Screenshots", "iphone69"},
                                                                  {"ipad13Screenshots", "ipad13"},
                                                                  {"iphone65Screenshots", "iphone65"},
                                                                  {"ipad129Screenshots", "ipadpro3gen129"}};

bool existsEntry(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::string trimmedLowerText(const fs::path& file) {
  std::string text;
  try {
    text = SmallFileReader::read(file);
  } catch (const std::exception&) {
  }
  text = trimmingWhitespaceAndNewlines(text);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool reviewSelected(const IosReviewInfoSelection& selection, std::size_t index) {
  const bool flags[] = {selection.firstName,          selection.lastName, selection.phoneNumber,  selection.emailAddress,
                        selection.demoAccountRequired, selection.demoUser, selection.demoPassword, selection.notes};
  return flags[index];
}

// 3.png becomes 03.png; names that are not a small plain number stay.
std::string normalisedScreenshotName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= name.size()) return name;
  const std::string stem = name.substr(0, dot);
  int value = 0;
  const char* first = stem.data() + (stem[0] == '+' ? 1 : 0);
  auto [end, error] = std::from_chars(first, stem.data() + stem.size(), value);
  if (error != std::errc() || end != stem.data() + stem.size() || value < 0 || value > 99) return name;
  return (value < 10 ? "0" : "") + std::to_string(value) + name.substr(dot);
}

template <class Map>
const typename Map::mapped_type* matchedEntry(const std::optional<Map>& map, const std::string& locale) {
  if (!map) return nullptr;
  if (auto exact = map->find(locale); exact != map->end()) return &exact->second;
  const std::string wanted = LocaleMap::canonical(locale);
  for (const auto& [key, value] : *map)
    if (LocaleMap::canonical(key) == wanted) return &value;
  return nullptr;
}

void writeDefault(const fs::path& file, const std::string& value) {
  try {
    AtomicFile::writeString(value, file);
  } catch (const std::exception& error) {
    throw StagingError("staging aborted: could not write the default for " + file.filename().string() + " at " +
                       file.string() + ": " + error.what());
  }
}

}  // namespace

StagingResult stageIos(const std::optional<UploadSelection>& selection, const std::optional<fs::path>& projectRoot,
                       const IosMetadataDefaults& defaults, const EnsurePrivacyUrlSupport& ensurePrivacyUrlSupport) {
  const bool metadataUp = !selection || selection->iosMetadata;
  const bool screenshotsUp = !selection || selection->iosScreenshots;
  const bool selectiveText = metadataUp && selection && selection->iosText;
  const bool selectiveIcon = metadataUp && selection && selection->iosImages;
  StagingResult result;
  std::vector<std::string> warnings;

  const fs::path metadataSource = projectRoot ? *projectRoot / "ios/fastlane/metadata" : fs::path();
  const fs::path reviewSource = metadataSource / "review_information";
  bool demoFix = false;
  bool demoRequired = false;
  if (metadataUp && projectRoot) {
    demoRequired = trimmedLowerText(reviewSource / "demo_account_required.txt") == "true";
    demoFix = !demoRequired && (!trimmedLowerText(reviewSource / "demo_user.txt").empty() ||
                                !trimmedLowerText(reviewSource / "demo_password.txt").empty());
  }
  const bool reviewStaging = metadataUp && projectRoot && ((selection && selection->iosReviewInfo) || demoFix);
  const bool metadataStaging =
      metadataUp && projectRoot && (selectiveText || selectiveIcon || reviewStaging || (selection && selection->iosGlobal));
  const bool screenshotStaging = screenshotsUp && projectRoot;

  if (metadataUp && projectRoot && ensurePrivacyUrlSupport) {
    try {
      if (auto reason = ensurePrivacyUrlSupport(*projectRoot / "ios/fastlane/Fastfile"))
        warnings.push_back("ios/fastlane/Fastfile rewritten in place \u2014 " + *reason);
    } catch (const std::exception&) {
    }
  }
  if (metadataUp) {
    result.envFlags[screenshotsUp ? "DELIVER_OVERWRITE_SCREENSHOTS" : "TOVRIK_SKIP_UPLOAD_SCREENSHOTS"] =
        screenshotsUp ? "true" : "1";
  } else {
    result.envFlags["TOVRIK_SKIP_UPLOAD_METADATA"] = "1";
    result.envFlags[screenshotsUp ? "DELIVER_OVERWRITE_SCREENSHOTS" : "TOVRIK_SKIP_UPLOAD_SCREENSHOTS"] =
        screenshotsUp ? "true" : "1";
  }
  if (metadataUp && selection && selection->iosText && !selection->iosText->empty()) {
    const bool anyPrivacy = std::any_of(selection->iosText->begin(), selection->iosText->end(),
                                        [](const auto& entry) { return entry.second.privacyUrl; });
    if (!anyPrivacy) result.envFlags["TOVRIK_SKIP_UPLOAD_PRIVACY_URL"] = "1";
  }
  JSONValue locales = JSONValue::object();
  if (!projectRoot) {
    result.summary = metadataUp && screenshotsUp ? "full upload (no subset selected)"
                                                 : std::string("subset: ") + (selection && selection->iosMetadata ? "metadata" : "") +
                                                       (selection && selection->iosMetadata && selection->iosScreenshots ? ", " : "") +
                                                       (selection && selection->iosScreenshots ? "screenshots" : "");
    result.selectionSummary = JSONValue::object(
        {{"iosMetadata", metadataUp}, {"iosScreenshots", screenshotsUp}, {"locales", std::move(locales)}});
    return result;
  }

  LocaleMap::migrateIosFolders(*projectRoot);
  for (const fs::path& folder : localeFolders(metadataSource)) {
    if (!existsEntry(folder / "support_url.txt")) writeDefault(folder / "support_url.txt", defaults.supportUrl);
    if (!existsEntry(folder / "marketing_url.txt")) writeDefault(folder / "marketing_url.txt", defaults.marketingUrl);
  }
  std::error_code error;
  if (fs::is_directory(metadataSource, error) && !existsEntry(metadataSource / "copyright.txt"))
    writeDefault(metadataSource / "copyright.txt", defaults.copyrightHolder);

  const fs::path root = makeMirrorRoot();
  auto fail = [&root] {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  };
  std::int64_t textCount = 0, iconCount = 0, reviewCount = 0, copyrightCount = 0, shotCount = 0;
  std::map<std::string, JSONValue> localeEntries;
  JSONValue reviewSummary, globalSummary;
  bool metadataMirror = false, screenshotMirror = false;
  try {
    if (metadataStaging) {
      fs::create_directories(root / "metadata");
      metadataMirror = true;
      for (const fs::path& folder : localeFolders(metadataSource)) {
        const std::string locale = folder.filename().string();
        const fs::path mirrorLocale = root / "metadata" / locale;
        JSONValue text = JSONValue::object();
        JSONValue images = JSONValue::object();
        const LocaleIosTextSelection* chosen = selectiveText ? matchedEntry(selection->iosText, locale) : nullptr;
        LocaleIosTextSelection none{false, false, false, false, false, false, false, false, true};
        for (const char* key : appStoreTextKeys) {
          const fs::path file = folder / (std::string(key) + ".txt");
          if (!existsEntry(file)) continue;
          if (selectiveText) {
            if (!(chosen ? *chosen : none).isSelected(key)) continue;
            copyIntoMirror(*projectRoot, file, mirrorLocale, file.filename().string());
            ++textCount;
            text.set(key, JSONValue(true));
          } else {
            copyIntoMirror(*projectRoot, file, mirrorLocale, file.filename().string());
          }
        }
        if (selectiveIcon)
          if (const AppStoreImagesSelection* icon = matchedEntry(selection->iosImages, locale); icon && icon->appStoreIcon1024) {
            bool staged = false;
            for (const char* extension : {".png", ".jpg", ".jpeg"}) {
              for (const char* base : {"marketing_image", "app_icon", "appStoreIcon1024", "appstore_icon"}) {
                const fs::path source = folder / (std::string(base) + extension);
                if (staged || !existsEntry(source)) continue;
                copyIntoMirror(*projectRoot, source, mirrorLocale, source.filename().string());
                staged = true;
              }
            }
            if (staged) {
              ++iconCount;
              images.set("appStoreIcon1024", JSONValue(true));
            }
          }
        localeEntries[locale] = JSONValue::object({{"text", std::move(text)}, {"images", std::move(images)}});
      }
      if (reviewStaging && fs::is_directory(reviewSource, error)) {
        for (std::size_t i = 0; i < std::size(appStoreReviewKeys); ++i) {
          const fs::path file = reviewSource / (std::string(appStoreReviewKeys[i]) + ".txt");
          if (!existsEntry(file)) continue;
          if (selection && selection->iosReviewInfo && !reviewSelected(*selection->iosReviewInfo, i)) continue;
          const std::string key = appStoreReviewKeys[i];
          if ((key == "demo_user" || key == "demo_password") && !demoRequired) continue;
          copyIntoMirror(*projectRoot, file, root / "metadata/review_information", file.filename().string());
          ++reviewCount;
        }
      }
      if (reviewStaging)
        reviewSummary = JSONValue::object({{"staged", JSONValue(reviewCount)}, {"demo_account_required", demoRequired}});
      if (existsEntry(metadataSource / "copyright.txt") && (!selection || !selection->iosGlobal || selection->iosGlobal->copyright)) {
        copyIntoMirror(*projectRoot, metadataSource / "copyright.txt", root / "metadata", "copyright.txt");
        copyrightCount = 1;
      }
      globalSummary = JSONValue::object({{"staged", JSONValue(copyrightCount)}});
    }
    if (screenshotStaging) {
      fs::create_directories(root / "screenshots");
      screenshotMirror = true;
      const bool allImages = !selection || !selection->iosImages;
      for (const fs::path& folder : localeFolders(*projectRoot / "ios/fastlane/screenshots")) {
        const std::string locale = folder.filename().string();
        std::optional<AppStoreImagesSelection> chosen;
        if (!allImages) {
          const AppStoreImagesSelection* found = matchedEntry(selection->iosImages, locale);
          chosen = found ? *found
                         : AppStoreImagesSelection{false, std::vector<std::string>{}, std::vector<std::string>{},
                                                   std::vector<std::string>{}, std::vector<std::string>{}};
        }
        bool touched = !chosen;
        if (chosen)
          for (const auto& [key, device] : appStoreDeviceFolders) {
            const FileNameList list = chosen->files(key);
            if (!list || !list->empty()) touched = true;
          }
        const bool hasIpad13 = !imageFiles(folder / "ipad13").empty();
        JSONValue images = JSONValue::object();
        for (const auto& [key, device] : appStoreDeviceFolders) {
          const std::vector<std::string> files = imageFiles(folder / device);
          const FileNameList list = chosen ? chosen->files(key) : FileNameList();
          if (std::string(key) == "ipad129Screenshots" && hasIpad13) {
            if (!files.empty() && (!chosen || touched || !list || !list->empty()))
              warnings.push_back("screenshots: " + locale + "/ipad129Screenshots \u2014 " + std::to_string(files.size()) +
                                 " iPad 12.9\" file(s) not uploaded: App Store Connect keeps 13\" and 12.9\" iPad "
                                 "screenshots in one set, and this locale's 13\" screenshots replace them.");
            images.set(key, JSONValue::array());
            continue;
          }
          FileNameList staged;
          std::vector<std::string> added;
          if (touched) {
            if (list)
              for (const std::string& name : files)
                if (std::find(list->begin(), list->end(), name) == list->end()) added.push_back(name);
          } else {
            Widened widened = widen(files, list);
            staged = widened.files;
            added = widened.added;
          }
          if (!added.empty())
            warnings.push_back(wideningWarning(locale, key, added,
                                               "deliver replaces every device's screenshots on a locale it uploads to"));
          for (const std::string& name : files) {
            if (staged && std::find(staged->begin(), staged->end(), name) == staged->end()) continue;
            copyIntoMirror(*projectRoot, folder / device / name, root / "screenshots" / locale,
                           std::string(device) + "_" + normalisedScreenshotName(name));
            ++shotCount;
          }
          if (!staged) {
            images.set(key, JSONValue("all-present"));
          } else {
            JSONValue names = JSONValue::array();
            for (const std::string& name : *staged) names.push(JSONValue(name));
            images.set(key, std::move(names));
          }
        }
        JSONValue& entry = localeEntries[locale];
        if (!entry.objectValue()) entry = JSONValue::object({{"text", JSONValue::object()}, {"images", JSONValue::object()}});
        entry.set("images", std::move(images));
      }
    }
  } catch (const StagingError&) {
    fail();
    throw;
  } catch (const std::exception&) {
    fail();
    throw;
  }

  if (metadataMirror && (textCount + iconCount + reviewCount + copyrightCount > 0 || !selectiveText))
    result.envFlags["TOVRIK_METADATA_PATH"] = (root / "metadata").string();
  if (screenshotMirror) result.envFlags["TOVRIK_SCREENSHOTS_PATH"] = (root / "screenshots").string();

  std::vector<std::string> parts;
  if (metadataUp) parts.push_back("metadata");
  if (screenshotsUp) parts.push_back("screenshots");
  if (textCount > 0) parts.push_back("text\u00d7" + std::to_string(textCount));
  if (iconCount > 0) parts.push_back("icon\u00d7" + std::to_string(iconCount));
  if (shotCount > 0) parts.push_back("screenshots\u00d7" + std::to_string(shotCount));
  if (metadataUp && screenshotsUp && textCount == 0 && iconCount == 0) {
    result.summary = shotCount > 0 ? "full upload (screenshots\u00d7" + std::to_string(shotCount) + " staged)" : "full upload";
  } else {
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : ", ") + part;
    result.summary = "subset: " + (joined.empty() ? std::string("nothing") : joined);
  }
  for (auto& [locale, entry] : localeEntries) locales.set(locale, entry);
  result.selectionSummary =
      JSONValue::object({{"iosMetadata", metadataUp}, {"iosScreenshots", screenshotsUp}, {"locales", std::move(locales)}});
  if (!reviewSummary.isNull()) result.selectionSummary.set("reviewInfo", reviewSummary);
  if (!globalSummary.isNull()) result.selectionSummary.set("global", globalSummary);
  result.warnings = std::move(warnings);
  if (!metadataMirror && !screenshotMirror) {
    fail();
    return result;
  }
  result.stageDir = root;
  result.cleanup = [root] {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  };
  return result;
}

}  // namespace tw::DeployStaging
