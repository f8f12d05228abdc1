#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Tidewell/Window/Screens/Reviews/ReviewInboxModalModel.hpp"

namespace tw::ReviewCardText {

// "★★★☆☆": filled stars for the rating, empty ones up to five; the rating is held to 0 to 5.
std::string stars(std::optional<std::int64_t> rating);
std::string author(const std::optional<std::string>& author);
// "approved", "submitted", "failed", "skipped"; empty for a review not acted on.
std::string statusWord(ReviewInboxModalModel::ReviewStatus status);
// "120/350", "120/350 (edited)".
std::string counter(std::int64_t length, std::int64_t cap, bool edited);
// Approve waits for drafts, and for a reply that is not empty and within the cap once trimmed:
// the same reading that approving and submitting use.
bool approveBlocked(const ReviewInboxModalModel& model, const std::string& reviewId);
// "review-inbox-<control>-" followed by the review id's stable hash.
std::string identifier(std::string_view control, std::string_view reviewId);

// The modal's phase badge.
struct Badge {
  std::string label;
  enum class Colour { secondary, orange, red, green } colour = Colour::secondary;
  bool operator==(const Badge&) const = default;
};
Badge phaseBadge(const ReviewInboxModalModel& model);
std::string title(std::string_view platform);

}  // namespace tw::ReviewCardText
