#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/TWConfig.hpp"

namespace tw {

// The listing fields of both stores: the file that holds each key and its character limit.
// Built once, never changed; safe from any thread.
struct MetadataFieldTables {
  MetadataFieldTables() = delete;

  using FileTable = std::map<std::string, std::string, std::less<>>;
  using LimitTable = std::map<std::string, std::int64_t, std::less<>>;

  // Android per-locale fields; `changelog` has a limit but its file is changelogs/<code>.txt.
  static const FileTable& androidFiles();
  static const LimitTable& androidLimits();
  // iOS per-locale fields ("<key>.txt").
  static const FileTable& iosFiles();
  static const LimitTable& iosLimits();
  // iOS global fields, directly in ios/fastlane/metadata.
  static const FileTable& iosGlobalFiles();
  static const LimitTable& iosGlobalLimits();
  // iOS review information (ios/fastlane/metadata/review_information).
  static const FileTable& reviewFiles();
  static const LimitTable& reviewLimits();

  // The orders in which a locale's files are read and listed.
  static const std::vector<std::string>& androidFieldOrder();  // title, short, full, video
  static const std::vector<std::string>& iosFieldOrder();
  static const std::vector<std::string>& reviewFieldOrder();

  static constexpr std::int64_t changelogLimit = 500;
};

// The values with which missing iOS files are seeded, from the `apple` section of the config.
struct IosMetadataDefaults {
  std::string supportUrl;
  std::string marketingUrl;
  std::string copyrightHolder;
  std::string reviewFirstName;
  std::string reviewLastName;
  std::string reviewPhoneNumber;
  std::string reviewEmailAddress;

  bool operator==(const IosMetadataDefaults&) const = default;

  // Taken as configured: no trimming, no year added to the holder.
  static IosMetadataDefaults fromApple(const TWConfig::Apple& apple);

  // All eight review keys with their seed ("false" for demo_account_required).
  std::map<std::string, std::string> reviewSeeds() const;
  // The seed of an iOS per-locale key ("" for every key but the two URLs).
  std::string localeSeed(std::string_view key) const;
};

}  // namespace tw
