// Layout, names and listings of the asset store.
#include "TWDomain/Assets/AssetStore.hpp"

#include <cctype>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <set>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "TWDomain/LocaleMap.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

Regex::Options assetPatternOptions(bool caseInsensitive) {
  Regex::Options options;
  options.caseInsensitive = caseInsensitive;
  options.unicodeProperties = false;  // \d means ASCII digits only
  return options;
}

std::string lowercasedASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::int64_t> parsedDecimal(std::string_view digits) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<std::string> firstGroup(const Regex& regex, std::string_view text, std::size_t group) {
  try {
    const auto match = regex.search(text);
    if (!match) return std::nullopt;
    const auto value = match->group(text, group);
    if (!value) return std::nullopt;
    return std::string(*value);
  } catch (const RegexLimitError&) {
    return std::nullopt;
  }
}

// Numbered files first by number, then everything by name (code point order).
bool sourceOrderLess(const fs::path& a, const fs::path& b) {
  const std::string nameA = a.filename().string();
  const std::string nameB = b.filename().string();
  const auto indexA = AssetStore::leadingIndex(nameA);
  const auto indexB = AssetStore::leadingIndex(nameB);
  if (indexA.has_value() != indexB.has_value()) return indexA.has_value();
  if (indexA && *indexA != *indexB) return *indexA < *indexB;
  return nameA < nameB;
}

// Regular files (a symbolic link is not one) whose name does not begin with ".".
std::vector<fs::path> visibleRegularFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return files;
  for (const fs::directory_entry& entry : it) {
    std::error_code statusError;
    if (!entry.is_regular_file(statusError) || statusError || entry.is_symlink(statusError)) continue;
    if (entry.path().filename().string().starts_with(".")) continue;
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end(), sourceOrderLess);
  return files;
}

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

// ---- Patterns and names ----

const Regex& AssetStore::localeRegex() {
  static const Regex regex("^[a-zA-Z]{2,3}(-[A-Za-z0-9]{2,8})?$", assetPatternOptions(false));
  return regex;
}
const Regex& AssetStore::filenameRegex() {
  static const Regex regex("^[A-Za-z0-9][A-Za-z0-9_\\-.]{0,200}$", assetPatternOptions(false));
  return regex;
}
const Regex& AssetStore::indexedNameRegex() {
  static const Regex regex("^(\\d+)(?:_([a-zA-Z]{2,3}(?:-[A-Za-z0-9]{2,8})?))?(\\.(?:png|jpg|jpeg))$",
                           assetPatternOptions(true));
  return regex;
}
const Regex& AssetStore::localeSuffixRegex() {
  static const Regex regex("_([a-zA-Z]{2,3}(?:-[A-Za-z0-9]{2,8})?)\\.(?:png|jpg|jpeg)$", assetPatternOptions(true));
  return regex;
}
const Regex& AssetStore::leadingIndexRegex() {
  static const Regex regex("^(\\d+)", assetPatternOptions(false));
  return regex;
}

bool AssetStore::isLocaleCode(std::string_view code) {
  try {
    return localeRegex().matches(code);
  } catch (const RegexLimitError&) {
    return false;
  }
}

bool AssetStore::hasImageExtension(const fs::path& file) {
  const std::string extension = lowercasedASCII(file.extension().string());
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

std::optional<std::int64_t> AssetStore::leadingIndex(std::string_view name) {
  const auto digits = firstGroup(leadingIndexRegex(), name, 1);
  if (!digits) return std::nullopt;
  return parsedDecimal(*digits);
}

std::optional<AssetStore::IndexedName> AssetStore::parseIndexedName(std::string_view name) {
  try {
    const auto match = indexedNameRegex().search(name);
    if (!match) return std::nullopt;
    const auto index = parsedDecimal(*match->group(name, 1));
    if (!index) return std::nullopt;
    IndexedName parsed;
    parsed.index = *index;
    if (const auto locale = match->group(name, 2)) parsed.locale = std::string(*locale);
    parsed.extension = lowercasedASCII(*match->group(name, 3));
    return parsed;
  } catch (const RegexLimitError&) {
    return std::nullopt;
  }
}

std::optional<std::string> AssetStore::localeSuffix(std::string_view name) {
  return firstGroup(localeSuffixRegex(), name, 1);
}

std::string AssetStore::indexedFilename(std::int64_t index, const std::optional<std::string>& locale,
                                        std::string_view extension) {
  std::string name = std::to_string(index);
  if (locale) name += "_" + *locale;
  name += extension;
  return name;
}

std::string AssetStore::nameForIndex(const fs::path& file, std::int64_t index) {
  const std::string name = file.filename().string();
  if (const auto parsed = parseIndexedName(name)) return indexedFilename(index, parsed->locale, parsed->extension);
  return std::to_string(index) + lowercasedASCII(file.extension().string());
}

std::optional<fs::path> AssetStore::fileWithIndex(std::int64_t index, const std::vector<fs::path>& files) {
  for (const fs::path& file : files)
    if (leadingIndex(file.filename().string()) == index) return file;
  return std::nullopt;
}

std::vector<fs::path> AssetStore::sourcesForLocale(const std::vector<fs::path>& files, std::string_view locale) {
  std::vector<fs::path> matched;
  std::vector<fs::path> shared;
  for (const fs::path& file : files) {
    const auto suffix = localeSuffix(file.filename().string());
    if (!suffix) {
      shared.push_back(file);
      continue;
    }
    const bool same = *suffix == locale ||
                      (LocaleMap::ascLocale(*suffix) == LocaleMap::ascLocale(locale) &&
                       (LocaleMap::isAscLocale(*suffix) || LocaleMap::isAscLocale(locale)));
    if (same) matched.push_back(file);
  }
  return matched.empty() ? shared : matched;
}

SlotSpec AssetStore::requireSpec(Platform platform, const std::string& slot) {
  if (auto spec = AssetSlots::spec(platform, slot)) return *spec;
  const std::string prefix = platform == Platform::android ? "unknown android slot '" : "unknown ios slot '";
  throw AssetError::badRequest(prefix + slot + "'");
}

// ---- Paths ----

// Every asset folder is resolved inside the project: a link (store-assets itself, a slot or a
// fastlane folder, as a cloned repository may carry) may lead elsewhere in it, never out of it.
fs::path AssetStore::storeAssetsURL(const SlotSpec& spec) const {
  return assetfs::contained(projectRoot_, assetfs::contained(storeAssetsRoot(), storeAssetsRoot() / spec.sourceDir));
}

fs::path AssetStore::publishLocaleDirectory(Platform platform, const std::string& locale, const SlotSpec& spec) const {
  if (!isLocaleCode(locale)) throw AssetError::badRequest("invalid locale '" + locale + "'");
  if (platform == Platform::android)
    return assetfs::contained(projectRoot_, projectRoot_ / "android/fastlane/metadata/android" / locale / "images");
  const std::string asc = LocaleMap::ascLocale(locale);
  return assetfs::contained(projectRoot_, projectRoot_ / "ios/fastlane" / (spec.singleFile ? "metadata" : "screenshots") / asc);
}

fs::path AssetStore::publishDirectory(Platform platform, const std::string& locale, const SlotSpec& spec) const {
  const fs::path localeFolder = publishLocaleDirectory(platform, locale, spec);
  return assetfs::contained(localeFolder, localeFolder / spec.publishDir);
}

fs::path AssetStore::publishedSingleFile(Platform platform, const std::string& locale, const SlotSpec& spec) const {
  const fs::path localeFolder = publishLocaleDirectory(platform, locale, spec);
  return assetfs::contained(localeFolder, localeFolder / (spec.publishDir + ".png"));
}

// ---- Folders ----

std::optional<AssetFile> AssetStore::readAssetFile(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
  if (!hasImageExtension(file)) return std::nullopt;
  const auto bytes = assetfs::readRegularFile(file, maxImageBytes);
  if (!bytes) return std::nullopt;
  PixelImage::Probe probe;
  try {
    probe = PixelImage::probe(*bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  AssetFile record;
  record.filename = file.filename().string();
  record.width = probe.width;
  record.height = probe.height;
  record.bytes = static_cast<std::int64_t>(info.st_size);
  record.mtime = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  record.hash = sha256Hex(*bytes).substr(0, 16);
  return record;
}

std::vector<fs::path> AssetStore::imageURLs(const fs::path& folder) {
  std::vector<fs::path> images;
  for (const fs::path& file : visibleRegularFiles(folder))
    if (hasImageExtension(file)) images.push_back(file);
  return images;
}

std::vector<AssetFile> AssetStore::assetFiles(const fs::path& folder) {
  std::vector<AssetFile> records;
  for (const fs::path& file : visibleRegularFiles(folder))
    if (auto record = readAssetFile(file)) records.push_back(std::move(*record));
  return records;
}

void AssetStore::numberUnindexed(const fs::path& folder) {
  if (!isFolder(folder)) return;
  std::map<std::string, std::set<std::int64_t>> used;
  struct Unnumbered {
    fs::path file;
    std::string group;
  };
  std::vector<Unnumbered> unnumbered;
  for (const fs::path& file : imageURLs(folder)) {
    const std::string name = file.filename().string();
    if (const auto parsed = parseIndexedName(name)) {
      used[parsed->locale ? lowercasedASCII(*parsed->locale) : ""].insert(parsed->index);
    } else {
      unnumbered.push_back({file, lowercasedASCII(localeSuffix(name).value_or(""))});
    }
  }
  std::sort(unnumbered.begin(), unnumbered.end(),
            [](const Unnumbered& a, const Unnumbered& b) { return a.file.filename().string() < b.file.filename().string(); });
  for (const Unnumbered& item : unnumbered) {
    std::set<std::int64_t>& numbers = used[item.group];
    std::int64_t next = 1;
    while (numbers.contains(next)) ++next;
    const std::string name = item.file.filename().string();
    const auto suffix = localeSuffix(name);
    const std::string newName =
        indexedFilename(next, suffix, lowercasedASCII(item.file.extension().string()));
    // Never replaces: an entry of the new name, even one that appeared meanwhile, stays.
    if (assetfs::tryMoveWithoutReplacing(item.file, folder / newName)) numbers.insert(next);
  }
}

// ---- Listings ----

AssetStore::SlotFiles AssetStore::listSources(Platform platform) const {
  SlotFiles listing;
  for (const std::string& slot : AssetSlots::order(platform)) {
    const SlotSpec spec = *AssetSlots::spec(platform, slot);
    std::vector<AssetFile>& files = listing[slot];
    fs::path folder;
    try {
      folder = storeAssetsURL(spec);
    } catch (const AssetError&) {
      continue;
    }
    if (!spec.singleFile) numberUnindexed(folder);
    files = assetFiles(folder);
  }
  return listing;
}

std::vector<std::string> AssetStore::publishedLocales(Platform platform) const {
  std::vector<fs::path> folders;
  if (platform == Platform::ios) {
    LocaleMap::migrateIosFolders(projectRoot_);
    folders = {projectRoot_ / "ios/fastlane/metadata", projectRoot_ / "ios/fastlane/screenshots"};
  } else {
    folders = {projectRoot_ / "android/fastlane/metadata/android"};
  }
  std::set<std::string> locales;
  for (const fs::path& folder : folders) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) continue;
    for (const fs::directory_entry& entry : it) {
      std::error_code statusError;
      const std::string name = entry.path().filename().string();
      if (entry.is_directory(statusError) && isLocaleCode(name)) locales.insert(name);
    }
  }
  return {locales.begin(), locales.end()};
}

AssetStore::SlotFiles AssetStore::listPublishedLocale(const std::string& locale, Platform platform) const {
  SlotFiles listing;
  for (const std::string& slot : AssetSlots::order(platform)) {
    const SlotSpec spec = *AssetSlots::spec(platform, slot);
    std::vector<AssetFile>& files = listing[slot];
    try {
      if (spec.singleFile) {
        if (auto record = readAssetFile(publishedSingleFile(platform, locale, spec))) files.push_back(*record);
      } else {
        files = assetFiles(publishDirectory(platform, locale, spec));
      }
    } catch (const AssetError&) {
    }
  }
  return listing;
}

std::pair<AssetStore::SlotFiles, std::map<std::string, AssetStore::SlotFiles>> AssetStore::listPublished(
    Platform platform) const {
  SlotFiles sources = listSources(platform);
  std::map<std::string, SlotFiles> published;
  for (const std::string& locale : publishedLocales(platform))
    published.emplace(locale, listPublishedLocale(locale, platform));
  return {std::move(sources), std::move(published)};
}

}  // namespace tw
