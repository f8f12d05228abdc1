#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"

namespace tw {

class Regex;

// The store images of one Flutter project: the source folders under store-assets/ and the
// published copies in the fastlane folders. Keeps no state; every call reads the disk afresh.
class AssetStore {
 public:
  using SlotFiles = std::map<std::string, std::vector<AssetFile>>;
  using Counts = std::map<std::string, std::int64_t>;

  struct IndexedName {
    std::int64_t index = 0;
    std::optional<std::string> locale;  // as written
    std::string extension;              // lower-cased, with its dot
    bool operator==(const IndexedName&) const = default;
  };

  struct SlotPublishResult {
    std::int64_t copied = 0;
    std::int64_t skipped = 0;
    std::optional<std::filesystem::path> source;  // the image a single-file slot published
  };

  explicit AssetStore(std::filesystem::path projectRoot) : projectRoot_(std::move(projectRoot)) {}
  const std::filesystem::path& projectRoot() const { return projectRoot_; }

  // Images are read up to this size; larger files count as unreadable.
  static constexpr std::int64_t maxImageBytes = 64 * 1024 * 1024;

  // ---- Patterns and names ----
  static const Regex& localeRegex();
  static const Regex& filenameRegex();
  static const Regex& indexedNameRegex();
  static const Regex& localeSuffixRegex();
  static const Regex& leadingIndexRegex();
  static bool isLocaleCode(std::string_view code);
  static bool hasImageExtension(const std::filesystem::path& file);
  static std::optional<std::int64_t> leadingIndex(std::string_view name);
  static std::optional<IndexedName> parseIndexedName(std::string_view name);
  static std::optional<std::string> localeSuffix(std::string_view name);
  static std::string indexedFilename(std::int64_t index, const std::optional<std::string>& locale,
                                     std::string_view extension);
  static std::string nameForIndex(const std::filesystem::path& file, std::int64_t index);
  static std::optional<std::filesystem::path> fileWithIndex(std::int64_t index,
                                                            const std::vector<std::filesystem::path>& files);
  static std::vector<std::filesystem::path> sourcesForLocale(const std::vector<std::filesystem::path>& files,
                                                             std::string_view locale);
  static SlotSpec requireSpec(Platform platform, const std::string& slot);

  // ---- Paths (throw AssetError; create nothing) ----
  std::filesystem::path storeAssetsURL(const SlotSpec& spec) const;
  std::filesystem::path publishLocaleDirectory(Platform platform, const std::string& locale, const SlotSpec& spec) const;
  std::filesystem::path publishDirectory(Platform platform, const std::string& locale, const SlotSpec& spec) const;
  std::filesystem::path publishedSingleFile(Platform platform, const std::string& locale, const SlotSpec& spec) const;

  // ---- Folders (never throw) ----
  static std::optional<AssetFile> readAssetFile(const std::filesystem::path& file);
  static std::vector<std::filesystem::path> imageURLs(const std::filesystem::path& folder);
  static std::vector<AssetFile> assetFiles(const std::filesystem::path& folder);
  // Gives unnumbered images of a multi-file slot folder the smallest free number of their group.
  static void numberUnindexed(const std::filesystem::path& folder);

  // ---- Listings (never throw) ----
  SlotFiles listSources(Platform platform) const;
  std::vector<std::string> publishedLocales(Platform platform) const;
  SlotFiles listPublishedLocale(const std::string& locale, Platform platform) const;
  std::pair<SlotFiles, std::map<std::string, SlotFiles>> listPublished(Platform platform) const;

  // ---- Checks ----
  static void validateDimensions(const SlotSpec& spec, std::int64_t width, std::int64_t height);
  static std::string safeFilename(std::string_view name);
  static bool pngHasTransparency(std::string_view bytes);

  // ---- Source edits ----
  AssetFile upload(const std::string& slot, std::string_view bytes, const std::optional<std::string>& filename,
                   Platform platform, std::optional<std::int64_t> index, const std::optional<std::string>& locale) const;
  void deleteSource(const std::string& slot, const std::string& filename, Platform platform) const;
  void swapSources(const std::string& slot, const std::string& locale, std::int64_t first, std::int64_t second,
                   Platform platform) const;

  // ---- Publishing ----
  Counts publish(const std::string& locale, const std::vector<std::string>& slots, Platform platform,
                 Counts& skipped) const;
  Counts publish(const std::string& locale, const std::vector<std::string>& slots, Platform platform) const;
  SlotPublishResult publishSlot(Platform platform, const std::string& locale, const SlotSpec& spec) const;
  void deletePublished(const std::string& locale, const std::string& slot, const std::string& filename,
                       Platform platform) const;
  // An opaque PNG: an opaque .png byte for byte, anything else decoded and flattened onto white.
  static std::string publishableForm(std::string_view bytes, const std::filesystem::path& name);

  // ---- Pulling and pushing ----
  AssetFile pullToSource(const std::string& locale, const std::string& slot, const std::string& filename,
                         Platform platform) const;
  Counts pullAllToSource(const std::string& locale, const std::vector<std::string>& slots, Platform platform) const;
  AssetFile pushToPublished(const std::string& locale, const std::string& slot, const std::string& filename,
                            Platform platform) const;

  // ---- Mirroring ----
  Counts mirror(Platform from, Platform to, const std::optional<std::string>& fromSlot,
                const std::optional<std::string>& fromFilename) const;
  std::int64_t mirrorTargetFileCount(Platform from, Platform to, const std::optional<std::string>& fromSlot,
                                     const std::optional<std::string>& fromFilename) const;
  static std::string mirrorTargetName(std::string_view filename, Platform to);

 private:
  std::filesystem::path storeAssetsRoot() const { return projectRoot_ / "store-assets"; }

  std::filesystem::path projectRoot_;
};

}  // namespace tw
