#include "Tidewell/Window/Screens/Reviews/ReviewCardText.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"

namespace tw::ReviewCardText {

using Phase = ReviewInboxModalModel::Phase;
using Status = ReviewInboxModalModel::ReviewStatus;

std::string stars(std::optional<std::int64_t> rating) {
  const std::int64_t filled = std::clamp<std::int64_t>(rating.value_or(0), 0, 5);
  std::string text;
  for (std::int64_t i = 0; i < 5; ++i) text += i < filled ? "\u2605" : "\u2606";
  return text;
}

std::string author(const std::optional<std::string>& author) { return author ? *author : localized("(anonymous)"); }

std::string statusWord(Status status) {
  switch (status) {
    case Status::idle: return {};
    case Status::approved: return localized("approved");
    case Status::ok: return localized("submitted");
    case Status::error: return localized("failed");
    case Status::skipped: return localized("skipped");
  }
  return {};
}

std::string counter(std::int64_t length, std::int64_t cap, bool edited) {
  std::string text = std::to_string(length) + "/" + std::to_string(cap);
  if (edited) text += localized(" (edited)");
  return text;
}

bool approveBlocked(const ReviewInboxModalModel& model, const std::string& reviewId) {
  const Phase phase = model.phase();
  if (phase != Phase::ready && phase != Phase::submitting && phase != Phase::done) return true;
  const std::int64_t length = ReviewInboxModalModel::replyLength(model.replyText(reviewId));
  return length == 0 || length > model.cap();
}

std::string identifier(std::string_view control, std::string_view reviewId) {
  return "review-inbox-" + std::string(control) + "-" + AXID::stableHash(reviewId);
}

Badge phaseBadge(const ReviewInboxModalModel& model) {
  const std::string n = std::to_string(model.reviews().size());
  switch (model.phase()) {
    case Phase::idle: return {localized("ready")};
    case Phase::fetching: return {localized("fetching…")};
    case Phase::loaded: return {n + localized(" unanswered")};
    case Phase::injecting: return {localized("injecting…")};
    case Phase::drafting: return {localized("drafting…")};
    case Phase::ready: return {std::to_string(model.approvedCount()) + "/" + n + localized(" approved")};
    case Phase::submitting: return {localized("submitting…")};
    case Phase::done:
      if (model.failedCount() > 0)
        return {std::to_string(model.pushedCount()) + localized(" submitted · ") + std::to_string(model.failedCount()) +
                    localized(" failed"),
                model.pushedCount() > 0 ? Badge::Colour::orange : Badge::Colour::red};
      return {localized("done"), Badge::Colour::green};
    case Phase::error: return {localized("error"), Badge::Colour::red};
  }
  return {};
}

std::string title(std::string_view platform) {
  const auto& labels = ReviewInboxModalModel::storeLabels();
  const auto found = labels.find(platform);
  return (found == labels.end() ? std::string(platform) : found->second) + localized(" Review Inbox");
}

}  // namespace tw::ReviewCardText
