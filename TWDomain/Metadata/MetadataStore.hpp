#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Metadata/LocaleMetadata.hpp"
#include "TWDomain/Metadata/MetadataError.hpp"
#include "TWDomain/Metadata/MetadataField.hpp"
#include "TWDomain/Metadata/MetadataFieldTables.hpp"

namespace tw {

// Reads and writes a project's listing text in its fastlane metadata folders, one field or one
// locale at a time. A small value built for one project; it keeps no state and takes no lock, so
// any thread may use it. Every operation blocks on the disk and throws MetadataError, or the
// platform's file error where a folder or atomic write fails.
//
// Layout under the project root:
//   android/fastlane/metadata/android/<locale>/{title,short_description,full_description,video}.txt
//   android/fastlane/metadata/android/<locale>/changelogs/<code>.txt   (code "default" or 1-9 digits)
//   ios/fastlane/metadata/<App Store Connect locale>/<key>.txt
//   ios/fastlane/metadata/copyright.txt
//   ios/fastlane/metadata/review_information/<key>.txt
// One field per file, UTF-8, written and read exactly (no newline added or removed); a missing
// file reads as the empty text, or for the iOS URL, global and review files as its default.
// Reads never create or change a file.
struct MetadataStore {
  using DefaultsProvider = std::function<IosMetadataDefaults()>;

  std::filesystem::path projectRoot;
  // What missing iOS files read as and are seeded with; called once by each operation that uses
  // it. Empty: all-empty defaults.
  DefaultsProvider defaults;

  MetadataStore() = default;
  explicit MetadataStore(std::filesystem::path projectRoot, DefaultsProvider defaults = {});

  // --- measures (pure) ---
  static std::string trimTrailingNewlines(std::string_view text);
  static std::string contentHash(std::string_view text);
  static std::vector<std::string> copyWarnings(std::string_view text);
  static MetadataField makeField(std::string content, std::int64_t limit, Platform platform);

  // --- validation and paths ---
  struct AndroidFieldKey {
    std::string kind;                          // title, short, full, video or changelog
    std::optional<std::string> changelogCode;  // for changelog: "default" or the digits
    bool operator==(const AndroidFieldKey&) const = default;
  };

  static std::string validateLocale(std::string_view locale);
  static std::string validateFieldKey(std::string_view key);
  static AndroidFieldKey parseAndroidField(std::string_view key);
  static std::string validateIosField(std::string_view key);
  static std::int64_t limit(std::string_view key, Platform platform);

  // Resolved with links followed; each must stay inside its platform's metadata folder and the
  // project. The folder need not exist.
  std::filesystem::path localeDirectory(std::string_view locale, Platform platform) const;
  std::filesystem::path fieldPath(std::string_view locale, std::string_view key, Platform platform) const;
  std::filesystem::path globalPath(std::string_view key) const;
  std::filesystem::path reviewInformationPath(std::string_view key) const;

  // --- reads ---
  // The file's text; the empty text when nothing is there. Throws `unreadable` for a file that
  // cannot be read or is not UTF-8.
  static std::string readFile(const std::filesystem::path& path);
  LocaleMetadata readLocale(std::string_view locale, Platform platform) const;
  AndroidLocaleMetadata readAndroidLocale(std::string_view locale) const;
  // Reads never write. A missing support_url.txt or marketing_url.txt reads as its default
  // (listed in backfilledFields).
  IosLocaleMetadata readIosLocale(std::string_view locale) const;
  // A field of a locale without folder reads as empty.
  MetadataField readField(std::string_view locale, std::string_view key, Platform platform) const;
  // Missing files read as their defaults; nothing is created.
  IosGlobalMetadata readIosGlobal() const;
  IosReviewInformation readIosReviewInformation() const;

  // Create ios/fastlane/metadata (and review_information) and seed the missing files.
  void ensureGlobal() const;
  void ensureReviewInformation() const;
  // Writes the defaults the reads show into the files that are missing: the global file, the
  // review information and, for an existing locale folder, its URL files. Callers seed only for
  // an app that ships to iOS, holding its content lane.
  void seedIosDefaults(const std::optional<std::string>& locale) const;

  // --- writes ---
  // prevHash: the hash the writer last saw; when given and different from the file's current
  // hash (for a missing file, that of the default a read shows) the write is refused with
  // `conflict`. The limit is checked first when enforced.
  MetadataField write(std::string_view locale, Platform platform, std::string_view key, std::string_view content,
                      const std::optional<std::string>& prevHash, bool enforceLimit) const;
  MetadataField writeReviewInformation(std::string_view key, std::string_view content,
                                       const std::optional<std::string>& prevHash, bool enforceLimit) const;
  MetadataField writeGlobal(std::string_view key, std::string_view content,
                            const std::optional<std::string>& prevHash, bool enforceLimit) const;
  // Creates the locale folder and its missing files (for iOS also the review information and
  // the global file) and returns the locale as read. Harmless on an existing locale.
  LocaleMetadata scaffoldLocale(std::string_view locale, Platform platform) const;
  // Removes the locale folder with its content.
  void deleteLocale(std::string_view locale, Platform platform) const;

  // The region suggestion for an iOS code typed without one ("en" -> "en-US").
  static std::optional<std::string> iosLocaleSuggestion(std::string_view locale);

 private:
  static std::string readOrDefault(const std::filesystem::path& file, const std::string& seed);
  IosMetadataDefaults currentDefaults() const;
  std::filesystem::path iosMetadataRoot() const;
  std::filesystem::path androidMetadataRoot() const;
  MetadataField writeChecked(const std::filesystem::path& file, std::int64_t limit, const std::string& label,
                             Platform platform, std::string_view content, const std::optional<std::string>& prevHash,
                             bool enforceLimit, const std::string& seed) const;
};

}  // namespace tw
