#include "TWIntegrations/AppStoreConnect/ASCWriteRecords.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "TWIntegrations/AppStoreConnect/ASCLenientJSON.hpp"

namespace tw {

namespace {

using L = ASCLenientJSON;

}  // namespace

AscCustomerReview AscCustomerReview::fromRecord(const JSONValue& record) {
  const JSONValue& attributes = L::object(record, "attributes");
  AscCustomerReview review;
  review.id = L::text(record, "id").value_or("");
  review.reviewerNickname = L::text(attributes, "reviewerNickname");
  if (const JSONValue* rating = attributes["rating"]) review.rating = rating->intValue();
  review.territory = L::text(attributes, "territory");
  review.title = L::text(attributes, "title");
  review.body = L::text(attributes, "body");
  review.createdDate = L::instant(attributes, "createdDate");
  return review;
}

AscReviewReplyResponse AscReviewReplyResponse::fromAnswer(const JSONValue& answer, const std::string& sentReviewId,
                                                          const std::string& sentBody) {
  const JSONValue& data = L::object(answer, "data");
  const JSONValue& attributes = L::object(data, "attributes");
  const JSONValue& review = L::object(L::object(L::object(data, "relationships"), "review"), "data");
  AscReviewReplyResponse response;
  response.responseId = L::text(data, "id").value_or("");
  response.reviewId = L::text(review, "id").value_or(sentReviewId);
  response.responseBody = L::text(attributes, "responseBody").value_or(sentBody);
  response.state = L::text(attributes, "state");
  response.lastModifiedDate = L::instant(attributes, "lastModifiedDate");
  return response;
}

std::string ratingTierFromAttributes(const JSONValue& attributes) {
  static const std::array<std::pair<std::string_view, std::string_view>, 8> tiers = {{
      {"NONE", "computed"},
      {"NINE_PLUS", "9+"},
      {"TWELVE_PLUS", "12+"},
      {"THIRTEEN_PLUS", "13+"},
      {"SIXTEEN_PLUS", "16+"},
      {"SEVENTEEN_PLUS", "17+"},
      {"EIGHTEEN_PLUS", "18+"},
      {"UNRATED", "unrated"},
  }};
  auto value = L::text(attributes, "ageRatingOverrideV2");
  if (!value) value = L::text(attributes, "ageRatingOverride");
  if (!value) return {};
  for (const auto& [override, tier] : tiers)
    if (override == *value) return std::string(tier);
  return {};
}

AscAppInfo AscAppInfo::fromRecord(const JSONValue& record) {
  const JSONValue& attributes = L::object(record, "attributes");
  AscAppInfo info;
  if (const JSONValue* id = record["id"]; id != nullptr && !id->isNull()) info.id = L::rendered(*id);
  info.appStoreState = L::text(attributes, "appStoreState");
  info.state = L::text(attributes, "state");
  return info;
}

bool AscAppInfo::isLive() const {
  static const std::array<std::string_view, 8> live = {
      "READY_FOR_SALE",       "REPLACED_WITH_NEW_VERSION", "REMOVED_FROM_SALE",      "DEVELOPER_REMOVED_FROM_SALE",
      "PREORDER_READY_FOR_SALE", "NOT_APPLICABLE",         "READY_FOR_DISTRIBUTION", "REPLACED_WITH_NEW_INFO",
  };
  auto isLiveState = [](const std::optional<std::string>& value) {
    return value && std::find(live.begin(), live.end(), *value) != live.end();
  };
  return isLiveState(appStoreState) || isLiveState(state);
}

std::vector<AscAppInfo> AscAppInfo::editableFirst(std::vector<AscAppInfo> infos) {
  std::stable_partition(infos.begin(), infos.end(), [](const AscAppInfo& info) { return !info.isLive(); });
  return infos;
}

}  // namespace tw
