#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/AppStoreConnect/AgeRatingDeclaration.hpp"

namespace tw {

// What a localization push changed.
struct ASCLocalizationPushOutcome {
  std::vector<std::string> fields;  // the metadata field names pushed, ascending
  std::string localizationID;
  Instant pushedAt{};

  bool operator==(const ASCLocalizationPushOutcome&) const = default;
};

// One customer review as listed.
struct AscCustomerReview {
  std::string id;
  std::optional<std::string> reviewerNickname;
  std::optional<std::int64_t> rating;
  std::optional<std::string> territory;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<Instant> createdDate;

  // One "customerReviews" record; members of another kind read as absent.
  static AscCustomerReview fromRecord(const JSONValue& record);

  bool operator==(const AscCustomerReview&) const = default;
};

// A developer response as App Store Connect stored it.
struct AscReviewReplyResponse {
  std::string responseId;
  std::string reviewId;
  std::string responseBody;
  std::optional<std::string> state;
  std::optional<Instant> lastModifiedDate;

  // From the answer's "data" object; what it lacks falls back to what was sent.
  static AscReviewReplyResponse fromAnswer(const JSONValue& answer, const std::string& sentReviewId,
                                           const std::string& sentBody);

  bool operator==(const AscReviewReplyResponse&) const = default;
};

struct AscScreenshot {
  std::string id;
  std::string fileName;
  std::optional<std::string> assetDeliveryState;

  bool operator==(const AscScreenshot&) const = default;
};

struct AscScreenshotSet {
  std::string id;
  std::string displayType;  // "?" when the record has none
  std::string locale;       // "?" when the localization has none
  std::vector<AscScreenshot> screenshots;  // in App Store display order

  bool operator==(const AscScreenshotSet&) const = default;
};

// The version whose screenshots were read, and its sets.
struct AscScreenshotSetListing {
  std::string versionId;
  std::vector<AscScreenshotSet> sets;

  bool operator==(const AscScreenshotSetListing&) const = default;
};

// What App Store Connect stored after an age-rating submission.
struct AgeRatingSubmitResponse {
  std::string appId;  // the caller's own identifier, unchanged
  std::string ascAppId;
  std::string declarationId;
  std::string ratingTier;  // "" when none applies
  Instant submittedAt{};
  std::map<std::string, std::string> storedAttributes;

  bool operator==(const AgeRatingSubmitResponse&) const = default;
};

// The tier label of an age-rating override: "ageRatingOverrideV2", else the older
// "ageRatingOverride", looked up in the tier table; "" when neither gives a known value.
std::string ratingTierFromAttributes(const JSONValue& attributes);

// One "appInfos" record of an app.
struct AscAppInfo {
  std::string id;
  std::optional<std::string> appStoreState;
  std::optional<std::string> state;

  static AscAppInfo fromRecord(const JSONValue& record);
  // Live when either state is one of the released ones; a missing state is never live.
  bool isLive() const;
  // The records that are not live, then the live ones, each in the order given.
  static std::vector<AscAppInfo> editableFirst(std::vector<AscAppInfo> infos);

  bool operator==(const AscAppInfo&) const = default;
};

// An app's age-rating declaration record as read.
struct AscAgeRatingDeclarationRecord {
  std::string declarationId;
  JSONValue attributes{JSONValue::Object{}};

  bool operator==(const AscAgeRatingDeclarationRecord&) const = default;
};

// What the questionnaire import learns of an app in one call.
struct AppInformationSnapshot {
  std::string ascAppID;
  std::optional<std::string> appInfoID;
  std::optional<std::string> appStoreState;
  std::optional<std::string> contentRightsDeclaration;
  std::optional<AgeRatingDeclaration> ageRating;
  std::map<std::string, std::string> ageRatingRaw;  // every non-null attribute as text

  bool operator==(const AppInformationSnapshot&) const = default;
};

}  // namespace tw
