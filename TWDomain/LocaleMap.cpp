#include "TWDomain/LocaleMap.hpp"

#include <system_error>
#include <utility>

#include "TWCore/PathContainment.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::pair<const char*, const char*> kPlayToAsc[] = {
    {"ko-KR", "ko"},  {"ja-JP", "ja"},  {"zh-CN", "zh-Hans"}, {"zh-TW", "zh-Hant"}, {"zh-HK", "zh-Hant"},
    {"ru-RU", "ru"},  {"hi-IN", "hi"},  {"th-TH", "th"},      {"tr-TR", "tr"},      {"vi-VN", "vi"},
    {"uk-UA", "uk"},  {"el-GR", "el"},  {"he-IL", "he"},      {"iw-IL", "he"},      {"id-ID", "id"},
    {"ms-MY", "ms"},  {"no-NO", "no"},  {"pl-PL", "pl"},      {"ro-RO", "ro"},      {"sk-SK", "sk"},
    {"sv-SE", "sv"},  {"hr-HR", "hr"},  {"hu-HU", "hu"},      {"cs-CZ", "cs"},      {"da-DK", "da"},
    {"fi-FI", "fi"},  {"ca-ES", "ca"},  {"ar", "ar-SA"},      {"nl-BE", "nl-NL"},   {"es-US", "es-MX"},
    {"es-419", "es-MX"}};

const char* const kNonLocaleFolders[] = {"review_information", "trade_representative_contact_information"};

bool isDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool existsAt(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A folder of its own, not a link to one.
bool isRealDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

bool isLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

bool staysInside(const fs::path& root, const fs::path& path) {
  try {
    PathContainment::resolve(root, path, "outside the project");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Moves `child` into `destination` beside an entry of the same name, under the first free
// ".premigration" name.
void park(const fs::path& child, const fs::path& destination) {
  std::error_code ec;
  std::string base = child.filename().string() + ".premigration";
  fs::path parked = destination / base;
  for (int counter = 2; existsAt(parked); ++counter) parked = destination / (base + std::to_string(counter));
  fs::rename(child, parked, ec);
}

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  return out;
}

std::error_code removeIfEmpty(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return ec;
  if (it != fs::directory_iterator()) return {};
  fs::remove(folder, ec);
  return ec;
}

void mergeDirectory(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  for (const fs::path& child : entries(source)) {
    fs::path target = destination / child.filename();
    if (isRealDirectory(child)) {
      // Never merged through a link (or onto a file): the folder is parked beside it instead.
      if (existsAt(target) && !isRealDirectory(target)) {
        park(child, destination);
        continue;
      }
      mergeDirectory(child, target);
      (void)removeIfEmpty(child);
      continue;
    }
    if (!existsAt(target)) {
      fs::rename(child, target, ec);
      continue;
    }
    // Never replace: the incoming file is parked beside the existing one.
    std::string base = child.filename().string() + ".premigration";
    fs::path parked = destination / base;
    for (int counter = 2; existsAt(parked); ++counter) parked = destination / (base + std::to_string(counter));
    fs::rename(child, parked, ec);
  }
}

}  // namespace

const std::set<std::string, std::less<>>& LocaleMap::ascLocales() {
  static const std::set<std::string, std::less<>> locales = {
      "ar-SA", "ca",    "cs",    "da",    "de-DE", "el",      "en-AU",   "en-CA",   "en-GB",    "en-US",  "es-ES",
      "es-MX", "fi",    "fr-CA", "fr-FR", "he",    "hi",      "hr",      "hu",      "id",       "it",     "ja",
      "ko",    "ms",    "nl-NL", "no",    "pl",    "pt-BR",   "pt-PT",   "ro",      "ru",       "sk",     "sv",
      "th",    "tr",    "uk",    "vi",    "zh-Hans", "zh-Hant", "appleTV", "iMessage", "default"};
  return locales;
}

const std::map<std::string, std::string, std::less<>>& LocaleMap::playToAsc() {
  static const std::map<std::string, std::string, std::less<>> map = [] {
    std::map<std::string, std::string, std::less<>> built;
    for (const auto& [play, asc] : kPlayToAsc) built[play] = asc;
    return built;
  }();
  return map;
}

const std::map<std::string, std::string, std::less<>>& LocaleMap::ascToPlay() {
  static const std::map<std::string, std::string, std::less<>> map = [] {
    std::map<std::string, std::string, std::less<>> built;
    for (const auto& [play, asc] : kPlayToAsc) built[asc] = play;  // later pairs win
    return built;
  }();
  return map;
}

std::string LocaleMap::ascLocale(std::string_view code) {
  if (code.empty()) return {};
  if (ascLocales().count(code)) return std::string(code);
  const auto& map = playToAsc();
  if (auto found = map.find(code); found != map.end()) return found->second;
  if (auto dash = code.find('-'); dash != std::string_view::npos) {
    std::string_view language = code.substr(0, dash);
    if (ascLocales().count(language)) return std::string(language);
  }
  return std::string(code);
}

bool LocaleMap::isAscLocale(std::string_view code) { return ascLocales().count(code) != 0; }

bool LocaleMap::sameLocale(std::string_view a, std::string_view b) { return a == b || ascLocale(a) == ascLocale(b); }

std::vector<std::string> LocaleMap::normalizedList(const std::vector<std::string>& codes, bool canonicalize) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& code : codes) {
    std::string value = canonicalize && !code.empty() ? ascLocale(code) : code;
    if (seen.insert(value).second) out.push_back(std::move(value));
  }
  return out;
}

std::map<std::string, std::string> LocaleMap::migrateIosFolders(const fs::path& projectRoot) {
  std::map<std::string, std::string> renamed;
  for (const char* tree : {"ios/fastlane/metadata", "ios/fastlane/screenshots"}) {
    fs::path folder = projectRoot / tree;
    if (!isDirectory(folder)) continue;
    // A tree linked out of the project is not ours to rearrange.
    if (!staysInside(projectRoot, folder)) continue;
    for (const fs::path& entry : entries(folder)) {
      std::error_code ec;
      const bool link = isLink(entry);
      if (!isRealDirectory(entry) && !(link && isDirectory(entry))) continue;
      std::string oldName = entry.filename().string();
      bool excluded = false;
      for (const char* name : kNonLocaleFolders) excluded = excluded || oldName == name;
      if (excluded) continue;
      std::string target = ascLocale(oldName);
      if (target == oldName || !isAscLocale(target)) continue;
      fs::path destination = folder / target;
      if (link) {
        // A linked locale folder moves as the link itself; merging it would follow the link.
        if (existsAt(destination)) continue;
        fs::rename(entry, destination, ec);
        renamed.emplace(oldName, target);
        continue;
      }
      if (existsAt(destination)) {
        if (!isRealDirectory(destination)) continue;  // never merged into a link
        mergeDirectory(entry, destination);
        (void)removeIfEmpty(entry);
      } else {
        fs::rename(entry, destination, ec);
      }
      renamed.emplace(oldName, target);
    }
  }
  return renamed;
}

}  // namespace tw
