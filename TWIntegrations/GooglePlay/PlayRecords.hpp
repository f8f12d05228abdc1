#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// What a committed listing edit answered.
struct PlayPushCommit {
  std::optional<std::string> id;
  std::optional<std::string> expiryTimeSeconds;

  bool operator==(const PlayPushCommit&) const = default;
  JSONValue toJSON() const;
};

// A Play review without a developer reply.
struct PlayUnansweredReview {
  std::string reviewId;
  std::optional<std::string> authorName;
  std::optional<std::int64_t> starRating;
  std::optional<std::string> comment;
  std::optional<std::string> reviewerLanguage;
  std::optional<Instant> lastModified;

  bool operator==(const PlayUnansweredReview&) const = default;
  JSONValue toJSON() const;
};

struct PlayReviewReplyResponse {
  std::optional<std::string> reviewId;

  bool operator==(const PlayReviewReplyResponse&) const = default;
  JSONValue toJSON() const;
};

// One image of a store listing.
struct PlayImageRef {
  std::string id;
  std::string url;
  std::optional<std::string> sha256;

  bool operator==(const PlayImageRef&) const = default;
  JSONValue toJSON() const;
};

// language -> image type -> images, in Play's order.
using PlayImageListing = std::map<std::string, std::map<std::string, std::vector<PlayImageRef>>>;

}  // namespace tw
