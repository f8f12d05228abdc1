#pragma once
// What a deploy of one app could upload, per locale, and whether the platform's Fastfile carries
// a selection contract this build understands.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"

namespace tw::DeployInventoryBuilder {

inline constexpr std::int64_t supportedAndroidContract = 1;
inline constexpr std::int64_t supportedIosContract = 5;

struct FastfileContract {
  std::optional<std::int64_t> version;
  bool supported = false;
  std::string message;
  bool operator==(const FastfileContract&) const = default;
};

struct ImageFileInfo {
  std::string filename;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const ImageFileInfo&) const = default;
};

struct LocaleImagesInventory {
  std::optional<ImageFileInfo> icon;
  std::optional<ImageFileInfo> featureGraphic;
  std::vector<ImageFileInfo> phoneScreenshots;
  std::vector<ImageFileInfo> sevenInchScreenshots;
  std::vector<ImageFileInfo> tenInchScreenshots;
  const std::vector<ImageFileInfo>& files(const std::string& folder) const;
  bool operator==(const LocaleImagesInventory&) const = default;
};

struct LocaleIosImagesInventory {
  std::optional<ImageFileInfo> appStoreIcon1024;
  std::vector<ImageFileInfo> iphone69Screenshots;
  std::vector<ImageFileInfo> ipad13Screenshots;
  std::vector<ImageFileInfo> iphone65Screenshots;
  std::vector<ImageFileInfo> ipad129Screenshots;
  const std::vector<ImageFileInfo>& files(const std::string& folder) const;
  bool operator==(const LocaleIosImagesInventory&) const = default;
};

struct LocaleInventory {
  std::string locale;
  std::map<std::string, bool> text;
  std::vector<std::string> changelogs;
  std::optional<LocaleImagesInventory> images;
  std::optional<LocaleIosImagesInventory> iosImages;
  bool operator==(const LocaleInventory&) const = default;
};

struct DeployInventory {
  std::string appId;
  FastfileContract contract;
  std::vector<LocaleInventory> locales;
  bool operator==(const DeployInventory&) const = default;
};

// The contract stamp of android/fastlane/Fastfile or ios/fastlane/Fastfile.
FastfileContract fastfileContract(const std::filesystem::path& projectRoot, Platform platform);

// Per locale, ascending: which listing fields are filled in, the changelogs and the published
// images. Never fails: a locale whose listing cannot be read is listed with nothing filled in.
std::vector<LocaleInventory> androidLocales(const std::filesystem::path& projectRoot);
std::vector<LocaleInventory> iosLocales(const std::filesystem::path& projectRoot,
                                        const MetadataStore::DefaultsProvider& defaults);

DeployInventory build(const std::string& appId, const std::filesystem::path& projectRoot, Platform platform,
                      const MetadataStore::DefaultsProvider& iosDefaults);

}  // namespace tw::DeployInventoryBuilder
