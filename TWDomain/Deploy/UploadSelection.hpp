#pragma once
// What one deploy uploads, in the one JSON form shared by tool arguments, deploy requests, job
// records and receipts. No selection at all means a full, stock upload of the lane.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

// A selection whose JSON has a value of the wrong type.
struct UploadSelectionDecodingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using FileNameList = std::optional<std::vector<std::string>>;

struct LocaleTextSelection {
  bool title = true;
  bool shortDescription = true;  // "short"
  bool full = true;
  bool video = true;
  bool privacyUrl = true;
  FileNameList changelogs;
  bool operator==(const LocaleTextSelection&) const = default;
};

struct LocaleImagesSelection {
  bool icon = true;
  bool featureGraphic = true;
  FileNameList phoneScreenshots;
  FileNameList sevenInchScreenshots;
  FileNameList tenInchScreenshots;
  FileNameList files(const std::string& folder) const;
  bool operator==(const LocaleImagesSelection&) const = default;
};

struct LocaleIosTextSelection {
  bool name = true;
  bool subtitle = true;
  bool description = true;
  bool keywords = true;
  bool promotionalText = true;
  bool releaseNotes = true;
  bool supportUrl = true;
  bool marketingUrl = true;
  bool privacyUrl = true;
  bool isSelected(const std::string& fileKey) const;
  bool operator==(const LocaleIosTextSelection&) const = default;
};

struct AppStoreImagesSelection {
  bool appStoreIcon1024 = true;
  FileNameList iphone69Screenshots;
  FileNameList ipad13Screenshots;
  FileNameList iphone65Screenshots = std::vector<std::string>{};
  FileNameList ipad129Screenshots = std::vector<std::string>{};
  FileNameList files(const std::string& folder) const;
  bool operator==(const AppStoreImagesSelection&) const = default;
};

struct IosReviewInfoSelection {
  bool firstName = true;
  bool lastName = true;
  bool phoneNumber = true;
  bool emailAddress = true;
  bool demoAccountRequired = true;
  bool demoUser = true;
  bool demoPassword = true;
  bool notes = true;
  bool operator==(const IosReviewInfoSelection&) const = default;
};

struct IosGlobalSelection {
  bool copyright = true;
  bool operator==(const IosGlobalSelection&) const = default;
};

struct UploadSelection {
  bool aab = true;
  std::optional<std::map<std::string, LocaleTextSelection>> text;
  std::optional<std::map<std::string, LocaleImagesSelection>> images;
  std::optional<std::map<std::string, LocaleIosTextSelection>> iosText;
  std::optional<std::map<std::string, AppStoreImagesSelection>> iosImages;
  std::optional<IosReviewInfoSelection> iosReviewInfo;
  std::optional<IosGlobalSelection> iosGlobal;
  bool iosMetadata = true;
  bool iosScreenshots = true;

  JSONValue toJSON() const;
  // Throws UploadSelectionDecodingError.
  static UploadSelection fromJSON(const JSONValue& json);
  bool operator==(const UploadSelection&) const = default;
};

}  // namespace tw
