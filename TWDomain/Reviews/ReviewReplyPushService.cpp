#include "TWDomain/Reviews/ReviewReplyPushService.hpp"

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Handoffs/CSReviewInbox.hpp"
#include "TWDomain/Reviews/ReviewAggregator.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"
#include "TWIntegrations/GooglePlay/PlayErrors.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string trimmedDraftReply(std::string_view text) {
  // ASCII white space and line breaks, plus the no-break and ideographic spaces agents paste.
  static const Regex edges(R"(^[\s\x{00A0}\x{3000}]+|[\s\x{00A0}\x{3000}]+$)");
  try {
    return edges.replacingAll(text, "");
  } catch (const RegexError&) {
    return std::string(text);
  }
}

bool replyKeyFileExists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::string replyNumberText(std::int64_t value) { return std::to_string(value); }

}  // namespace

ReviewPushError ReviewPushError::charCapExceeded(std::string platform, std::int64_t cap, std::int64_t chars) {
  ReviewPushError error(Kind::charCapExceeded,
                        "char_cap_exceeded (" + platform + ": " + replyNumberText(chars) + "/" + replyNumberText(cap) + ")");
  error.platform = std::move(platform);
  error.cap = cap;
  error.chars = chars;
  return error;
}

ReviewPushError ReviewPushError::gate(std::string message) { return {Kind::gate, std::move(message)}; }

ReviewPushError ReviewPushError::upstream(std::string reason, std::string message) {
  ReviewPushError error(Kind::upstream, reason + ": " + message);
  error.reason = std::move(reason);
  error.message = std::move(message);
  return error;
}

ReviewPushError ReviewPushError::draftForOtherReview(std::string staged, std::string requested) {
  ReviewPushError error(Kind::draftForOtherReview,
                        localized("the generated reply was drafted for review ") + staged + localized(", not ") +
                            requested + localized(" — regenerate for ") + requested + localized(" or pass replyText"));
  error.staged = std::move(staged);
  error.requested = std::move(requested);
  return error;
}

ReviewPushError ReviewPushError::noDraft() {
  return {Kind::noDraft, TW_L("no review-reply draft on disk — run the generate step first so latest.md exists", "")};
}

ReviewPushError ReviewPushError::alreadyAnswered(std::string reviewId) {
  ReviewPushError error(Kind::alreadyAnswered, localized("review ") + reviewId + localized(" was already answered"));
  error.requested = std::move(reviewId);
  return error;
}

ReviewPushError ReviewPushError::badReviewId(std::string reviewId) {
  ReviewPushError error(Kind::badReviewId, localized("not a store review id: ") + reviewId);
  error.requested = std::move(reviewId);
  return error;
}

JSONValue BatchReplyResult::jsonValue() const {
  return JSONValue::object({{"reviewId", reviewId},
                            {"ok", ok},
                            {"error", error ? JSONValue(*error) : JSONValue()},
                            {"bodyChars", bodyChars ? JSONValue(static_cast<long long>(*bodyChars)) : JSONValue()}});
}

std::optional<std::int64_t> ReviewReplyPushService::charCap(std::string_view platform) {
  if (platform == "android") return 350;
  if (platform == "ios") return 5970;
  return std::nullopt;
}

std::int64_t ReviewReplyPushService::scalarCount(std::string_view text) {
  std::int64_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

bool ReviewReplyPushService::isWellFormedReviewId(std::string_view reviewId) {
  static const Regex pattern("^[A-Za-z0-9._:-]{1,256}$");
  return pattern.matches(reviewId);
}

std::string ReviewReplyPushService::requireStoreIdentity(const fs::path& projectRoot, const std::string& platform,
                                                         Operation operation) const {
  if (platform == "ios") {
    const std::optional<std::string> bundleId = stores.readIosBundleId ? stores.readIosBundleId(projectRoot) : std::nullopt;
    if (!bundleId || bundleId->empty()) {
      const std::string base =
          "iOS bundle id not found — run `flutter create` or set PRODUCT_BUNDLE_IDENTIFIER in ios/Runner.xcodeproj";
      const std::string suffix = operation == Operation::fetch    ? " before fetching reviews"
                                 : operation == Operation::submit ? " before submitting replies"
                                                                  : "";
      throw ReviewPushError::gate(localized((base + suffix).c_str()));
    }
    const std::optional<std::string> key = stores.ascKeyPath ? stores.ascKeyPath() : std::nullopt;
    if (!key || !replyKeyFileExists(*key))
      throw ReviewPushError::gate(
          TW_L("No App Store Connect API key is set up — add one in Settings → Keys & credentials", ""));
    return *bundleId;
  }
  const std::optional<std::string> applicationId =
      stores.readApplicationId ? stores.readApplicationId(projectRoot) : std::nullopt;
  if (!applicationId || applicationId->empty()) {
    const std::string base = "Android applicationId not found — set applicationId in android/app/build.gradle(.kts) before ";
    const std::string tail = operation == Operation::fetch    ? "fetching reviews"
                             : operation == Operation::submit ? "submitting replies"
                                                              : "pushing";
    throw ReviewPushError::gate(localized((base + tail).c_str()));
  }
  if (!stores.playConfigured || !stores.playConfigured())
    throw ReviewPushError::gate(
        TW_L("No Google Play service account is set up — choose its key file in Settings → Keys & credentials", ""));
  return *applicationId;
}

ReviewInboxFetchResponse ReviewReplyPushService::fetchInbox(const fs::path& projectRoot, const std::string& platform,
                                                            Instant now) const {
  const CSReviewInbox inbox(projectRoot);
  const bool ios = platform == "ios";
  const std::string storePlatform = ios ? "ios" : "android";
  const std::string identity = requireStoreIdentity(projectRoot, storePlatform, Operation::fetch);
  std::vector<ReviewInboxItem> items;
  try {
    if (ios) {
      for (const auto& review : stores.listAsc(identity)) items.push_back(ReviewAggregator::item(review));
    } else {
      for (const auto& review : stores.listPlay(identity)) {
        ReviewInboxItem item = ReviewAggregator::item(review);
        item.rating = review.starRating;
        items.push_back(std::move(item));
      }
    }
  } catch (const AscBundleIdNotRegistered&) {
    inbox.stage("ios", {});
    return {"ios", {}, now,
            localized("App Store Connect has no app registered with bundle id '") + identity +
                localized("'. Either the app hasn't been created on App Store Connect yet, or CFBundleIdentifier in "
                          "ios/Runner/Info.plist doesn't match the bundle id on the developer account.")};
  } catch (const PlayPackageNotRegistered&) {
    inbox.stage("android", {});
    return {"android", {}, now,
            localized("Play Store has no record of package '") + identity +
                localized("'. Either the app hasn't been published to Play yet, or the applicationId in "
                          "android/app/build.gradle(.kts) doesn't match the live package name on the developer "
                          "account.")};
  } catch (const std::exception& error) {
    throw ReviewPushError::upstream(ios ? "asc_list_failed" : "play_list_failed", error.what());
  }
  const std::set<std::string> handled = inbox.handledReviewIDs(storePlatform);
  std::erase_if(items, [&](const ReviewInboxItem& item) { return handled.contains(item.reviewId); });
  inbox.merge(storePlatform, items);
  const char* note = ios ? "App Store Connect surfaces all unanswered reviews regardless of age; showing the 100 most "
                           "recent."
                         : "Play's API only returns production reviews with text from the last 7 days. Older reviews "
                           "and ratings without text must be answered in Play Console.";
  return {storePlatform, std::move(items), now, localized(note)};
}

ReviewReplyResult ReviewReplyPushService::pushReply(const fs::path& projectRoot, const std::string& platform,
                                                    const std::string& reviewId, Instant now) const {
  const CSMarkerStore markers{projectRoot};
  const std::optional<CSMarker> marker = markers.read(CSMarkerKind::reviewReply);
  if (!marker) throw ReviewPushError::noDraft();
  // The draft is posted only for the review its staged input names: a draft without a named
  // review, or for another one, could answer the wrong customer.
  std::string staged;
  if (const auto input = markers.readInputJSON(CSMarkerKind::reviewReply)) {
    if (const auto found = input->find("reviewId"); found != input->end() && found->second.stringPointer())
      staged = *found->second.stringPointer();
  }
  if (staged != reviewId) throw ReviewPushError::draftForOtherReview(staged.empty() ? "(none)" : staged, reviewId);
  if (!isWellFormedReviewId(reviewId)) throw ReviewPushError::badReviewId(reviewId);

  const std::string text = trimmedDraftReply(marker->markdown);
  const std::int64_t chars = scalarCount(text);
  const std::optional<std::int64_t> cap = charCap(platform);
  if (!cap) throw ReviewPushError::gate(localized("unknown platform '") + platform + "'");
  if (chars > *cap) throw ReviewPushError::charCapExceeded(platform, *cap, chars);

  const CSReviewInbox inbox(projectRoot);
  if (inbox.handledReviewIDs(platform).contains(reviewId)) throw ReviewPushError::alreadyAnswered(reviewId);

  ReviewReplyResult result{platform, reviewId, chars, std::nullopt, now};
  if (platform == "android") {
    const std::string package = requireStoreIdentity(projectRoot, platform, Operation::push);
    std::optional<std::string> responseId;
    try {
      responseId = stores.replyPlay(package, reviewId, text);
    } catch (const std::exception& error) {
      throw ReviewPushError::upstream("play_push_failed", error.what());
    }
    result.apiResponseId = responseId && !responseId->empty() ? responseId : reviewId;
  } else {
    requireStoreIdentity(projectRoot, "ios", Operation::push);
    result.apiResponseId = stores.replyAsc(reviewId, text);
  }
  // Recorded like a batch of one, so the review is shown as handled and never answered twice.
  inbox.appendHistory({{"batchAt", ISODate::string(now)},
                       {"platform", platform},
                       {"submitted", 1},
                       {"failed", 0},
                       {"results", JSONValue::array({BatchReplyResult{reviewId, true, std::nullopt, chars}.jsonValue()})}});
  return result;
}

SubmitReviewInboxResponse ReviewReplyPushService::submitInbox(
    const fs::path& projectRoot, const std::string& appId, const std::string& platform,
    const std::vector<std::pair<std::string, std::string>>& items, Instant now) const {
  const std::int64_t cap = charCap(platform).value_or(0);
  const bool ios = platform == "ios";
  const std::string identity = requireStoreIdentity(projectRoot, ios ? "ios" : platform, Operation::submit);
  const CSReviewInbox inbox(projectRoot);
  const std::set<std::string> alreadyAnswered = inbox.handledReviewIDs(platform);

  SubmitReviewInboxResponse response;
  response.platform = platform;
  response.batchAt = now;
  for (const auto& [reviewId, replyText] : items) {
    const std::int64_t chars = scalarCount(replyText);
    BatchReplyResult result{reviewId, false, std::nullopt, chars};
    if (alreadyAnswered.contains(reviewId)) {
      result.error = localized("already answered in an earlier batch");
    } else if (!isWellFormedReviewId(reviewId)) {
      result.error = localized("not a store review id: ") + reviewId;
    } else if (chars > cap) {
      result.error = "char_cap_exceeded (" + replyNumberText(chars) + "/" + replyNumberText(cap) + ")";
    } else {
      try {
        if (ios) {
          stores.replyAsc(reviewId, replyText);
        } else {
          stores.replyPlay(identity, reviewId, replyText);
        }
        result.ok = true;
      } catch (const std::exception& error) {
        result.error = error.what();
      }
      // Recorded before the next reply: after a crash a posted reply is never offered or sent again.
      if (result.ok) {
        inbox.appendHistory({{"batchAt", ISODate::string(now)},
                             {"platform", platform},
                             {"submitted", 1},
                             {"failed", 0},
                             {"results", JSONValue::array({result.jsonValue()})}});
      }
    }
    response.results.push_back(std::move(result));
  }
  for (const auto& result : response.results) response.submitted += result.ok ? 1 : 0;
  response.failed = static_cast<std::int64_t>(response.results.size()) - response.submitted;

  JSONValue::Array failures;
  for (const auto& result : response.results)
    if (!result.ok) failures.push_back(result.jsonValue());
  // The batch's own line carries the failures; each accepted reply already has its line.
  inbox.appendHistory({{"batchAt", ISODate::string(now)},
                       {"platform", platform},
                       {"submitted", 0},
                       {"failed", static_cast<long long>(response.failed)},
                       {"results", JSONValue(std::move(failures))}});
  if (reconcileAfterSubmit) reconcileAfterSubmit(appId, platform, response.results);
  return response;
}

}  // namespace tw
