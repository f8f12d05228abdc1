#include "TWIntegrations/GooglePlay/PlayRecords.hpp"

namespace tw {

JSONValue PlayPushCommit::toJSON() const {
  JSONValue json = JSONValue::object();
  if (id) json.set("id", *id);
  if (expiryTimeSeconds) json.set("expiryTimeSeconds", *expiryTimeSeconds);
  return json;
}

JSONValue PlayUnansweredReview::toJSON() const {
  JSONValue json = JSONValue::object({{"reviewId", reviewId}});
  if (authorName) json.set("authorName", *authorName);
  if (starRating) json.set("starRating", JSONValue(static_cast<long long>(*starRating)));
  if (comment) json.set("comment", *comment);
  if (reviewerLanguage) json.set("reviewerLanguage", *reviewerLanguage);
  if (lastModified) json.set("lastModified", ISODate::encodeJSON(*lastModified));
  return json;
}

JSONValue PlayReviewReplyResponse::toJSON() const {
  JSONValue json = JSONValue::object();
  if (reviewId) json.set("reviewId", *reviewId);
  return json;
}

JSONValue PlayImageRef::toJSON() const {
  JSONValue json = JSONValue::object({{"id", id}, {"url", url}});
  if (sha256) json.set("sha256", *sha256);
  return json;
}

}  // namespace tw
