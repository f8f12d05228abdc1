#include <system_error>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

bool pathExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string filledMessage(const char* format, std::string_view value) { return DomainText::fill(format, {value}); }

}  // namespace

std::optional<std::string> MetadataStore::iosLocaleSuggestion(std::string_view locale) {
  static const std::pair<const char*, const char*> suggestions[] = {
      {"en", "en-US"}, {"de", "de-DE"}, {"fr", "fr-FR"}, {"es", "es-ES"}, {"nl", "nl-NL"}, {"pt", "pt-BR"}};
  for (const auto& [typed, suggestion] : suggestions)
    if (locale == typed) return std::string(suggestion);
  return std::nullopt;
}

MetadataField MetadataStore::writeChecked(const fs::path& file, std::int64_t fieldLimit, const std::string& label,
                                          Platform platform, std::string_view content,
                                          const std::optional<std::string>& prevHash, bool enforceLimit,
                                          const std::string& seed) const {
  if (enforceLimit) {
    std::int64_t count = MetadataField::charCount(content);
    if (count > fieldLimit) {
      // count/limit, then the field's label
      throw MetadataError::overLimit(
          DomainText::fill(localizedFormat("%lld/%lld chars — %@ exceeds limit", {count, fieldLimit}), {label}));
    }
  }
  if (prevHash) {
    // A missing file was shown as its default, so that is what the writer saw.
    std::string current = readOrDefault(file, seed);
    std::string currentHash = contentHash(current);
    if (currentHash != *prevHash) throw MetadataError::conflict(std::move(currentHash), std::move(current));
  }
  AtomicFile::writeString(content, file);
  return makeField(std::string(content), fieldLimit, platform);
}

MetadataField MetadataStore::write(std::string_view locale, Platform platform, std::string_view key,
                                   std::string_view content, const std::optional<std::string>& prevHash,
                                   bool enforceLimit) const {
  fs::path file = fieldPath(locale, key, platform);
  std::int64_t fieldLimit = limit(key, platform);
  const std::string seed = prevHash && platform == Platform::ios ? currentDefaults().localeSeed(key) : std::string();
  return writeChecked(file, fieldLimit, std::string(key), platform, content, prevHash, enforceLimit, seed);
}

MetadataField MetadataStore::writeReviewInformation(std::string_view key, std::string_view content,
                                                    const std::optional<std::string>& prevHash,
                                                    bool enforceLimit) const {
  fs::path file = reviewInformationPath(key);
  std::int64_t fieldLimit = MetadataFieldTables::reviewLimits().find(key)->second;
  const std::string seed = prevHash ? currentDefaults().reviewSeeds()[std::string(key)] : std::string();
  return writeChecked(file, fieldLimit, "review_information." + std::string(key), Platform::ios, content, prevHash,
                      enforceLimit, seed);
}

MetadataField MetadataStore::writeGlobal(std::string_view key, std::string_view content,
                                         const std::optional<std::string>& prevHash, bool enforceLimit) const {
  fs::path file = globalPath(key);
  std::int64_t fieldLimit = MetadataFieldTables::iosGlobalLimits().find(key)->second;
  const std::string seed = prevHash ? currentDefaults().copyrightHolder : std::string();
  return writeChecked(file, fieldLimit, "global." + std::string(key), Platform::ios, content, prevHash,
                      enforceLimit, seed);
}

LocaleMetadata MetadataStore::scaffoldLocale(std::string_view locale, Platform platform) const {
  if (platform == Platform::ios) {
    if (!LocaleMap::isAscLocale(LocaleMap::ascLocale(locale))) {
      if (auto suggestion = iosLocaleSuggestion(locale)) {
        throw MetadataError::badRequest(DomainText::fill(
            TW_L("%@ is not an App Store Connect language — did you mean %@?", "metadata error: locale, suggestion"),
            {locale, *suggestion}));
      }
      throw MetadataError::badRequest(
          filledMessage(TW_L("%@ is not an App Store Connect language", "metadata error").c_str(), locale));
    }
    fs::path folder = localeDirectory(locale, Platform::ios);
    fs::create_directories(folder);
    IosMetadataDefaults seeds = currentDefaults();
    for (const auto& key : MetadataFieldTables::iosFieldOrder()) {
      fs::path file = fieldPath(locale, key, Platform::ios);
      if (!pathExists(file)) AtomicFile::writeString(seeds.localeSeed(key), file);
    }
    ensureReviewInformation();
    ensureGlobal();
    return readLocale(locale, Platform::ios);
  }

  fs::path folder = localeDirectory(locale, Platform::android);
  fs::create_directories(folder);
  fs::path changelogs = fieldPath(locale, "changelog", Platform::android).parent_path();
  fs::create_directories(changelogs);
  for (const auto& key : MetadataFieldTables::androidFieldOrder()) {
    fs::path file = fieldPath(locale, key, Platform::android);
    if (!pathExists(file)) AtomicFile::writeString("", file);
  }
  fs::path defaultChangelog = fieldPath(locale, "changelog", Platform::android);
  if (!pathExists(defaultChangelog)) AtomicFile::writeString("", defaultChangelog);
  fs::path images = folder / "images";
  try {
    images = PathContainment::resolve(folder, images, "images");
  } catch (const std::exception&) {
    throw MetadataError::badRequest(TW_L("path escapes locale dir", "metadata error"));
  }
  fs::create_directories(images);
  return readLocale(locale, Platform::android);
}

void MetadataStore::deleteLocale(std::string_view locale, Platform platform) const {
  fs::path folder = localeDirectory(locale, platform);
  fs::path base = platform == Platform::ios ? iosMetadataRoot() : androidMetadataRoot();
  // A locale that is a link to its platform's metadata folder would take every locale with it.
  if (folder == PathContainment::canonicalize(base)) {
    throw MetadataError::badRequest(TW_L("path escapes metadata root", "metadata error"));
  }
  // A locale folder that is itself a link: the link goes, never the folder it leads to.
  fs::path entry = base / (platform == Platform::ios ? LocaleMap::ascLocale(locale) : std::string(locale));
  std::error_code linkError;
  if (fs::is_symlink(fs::symlink_status(entry, linkError)) && fs::is_directory(folder, linkError)) {
    fs::remove(entry);
    return;
  }

  std::error_code ec;
  fs::file_status status = fs::status(folder, ec);
  if (ec || !fs::exists(status)) {
    throw MetadataError::notFound(
        filledMessage(TW_L("locale '%@' has no metadata directory", "metadata error").c_str(), locale));
  }
  if (!fs::is_directory(status)) {
    throw MetadataError::badRequest(filledMessage(TW_L("'%@' is not a directory", "metadata error").c_str(), locale));
  }
  fs::remove_all(folder);
}

}  // namespace tw
