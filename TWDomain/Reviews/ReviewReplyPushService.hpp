#pragma once
// One app's review traffic with the stores: fetching the unanswered reviews into the review-inbox
// hand-off, posting the reply the review-reply skill drafted, and posting a batch of replies.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Handoffs/ReviewInboxItem.hpp"
#include "TWDomain/Reviews/ReviewAggregatorState.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteRecords.hpp"
#include "TWIntegrations/GooglePlay/PlayRecords.hpp"

namespace tw {

class ReviewPushError : public std::exception {
 public:
  enum class Kind { charCapExceeded, gate, upstream, draftForOtherReview, noDraft, badReviewId, alreadyAnswered };
  static ReviewPushError charCapExceeded(std::string platform, std::int64_t cap, std::int64_t chars);
  static ReviewPushError gate(std::string message);
  static ReviewPushError upstream(std::string reason, std::string message);
  static ReviewPushError draftForOtherReview(std::string staged, std::string requested);
  static ReviewPushError noDraft();
  static ReviewPushError badReviewId(std::string reviewId);
  static ReviewPushError alreadyAnswered(std::string reviewId);
  const char* what() const noexcept override { return description.c_str(); }

  Kind kind;
  std::string description;
  std::string platform, reason, message, staged, requested;
  std::int64_t cap = 0, chars = 0;

 private:
  ReviewPushError(Kind kind, std::string description) : kind(kind), description(std::move(description)) {}
};

struct ReviewInboxFetchResponse {
  std::string platform;
  std::vector<ReviewInboxItem> reviews;
  Instant fetchedAt;
  std::optional<std::string> note;
};

struct ReviewReplyResult {
  std::string platform;
  std::string reviewId;
  std::int64_t bodyChars = 0;
  std::optional<std::string> apiResponseId;
  Instant pushedAt;
};

struct BatchReplyResult {
  std::string reviewId;
  bool ok = false;
  std::optional<std::string> error;
  std::optional<std::int64_t> bodyChars;
  bool operator==(const BatchReplyResult&) const = default;
  JSONValue jsonValue() const;
};

struct SubmitReviewInboxResponse {
  std::string platform;
  std::int64_t submitted = 0;
  std::int64_t failed = 0;
  std::vector<BatchReplyResult> results;
  Instant batchAt;
};

struct ReviewReplyPushService {
  // The store side, filled by the container from the shared clients.
  struct Stores {
    std::function<std::optional<std::string>(const std::filesystem::path&)> readApplicationId;
    std::function<std::optional<std::string>(const std::filesystem::path&)> readIosBundleId;
    std::function<bool()> playConfigured;
    std::function<std::optional<std::string>()> ascKeyPath;
    std::function<std::vector<PlayUnansweredReview>(const std::string& packageName)> listPlay;
    std::function<std::vector<AscCustomerReview>(const std::string& bundleId)> listAsc;
    // The review id the reply response carries, if any.
    std::function<std::optional<std::string>(const std::string& packageName, const std::string& reviewId,
                                             const std::string& text)>
        replyPlay;
    // The response's id.
    std::function<std::string(const std::string& reviewId, const std::string& text)> replyAsc;
  };

  Stores stores;
  std::function<void(const std::string& appId, const std::string& platform, const std::vector<BatchReplyResult>&)>
      reconcileAfterSubmit;

  // The Unicode-scalar cap of a platform's replies; none for a platform without one.
  static std::optional<std::int64_t> charCap(std::string_view platform);
  static std::int64_t scalarCount(std::string_view text);
  // Store review ids become part of request addresses: letters, digits and "._:-" only.
  static bool isWellFormedReviewId(std::string_view reviewId);

  ReviewInboxFetchResponse fetchInbox(const std::filesystem::path& projectRoot, const std::string& platform,
                                      Instant now) const;
  ReviewReplyResult pushReply(const std::filesystem::path& projectRoot, const std::string& platform,
                              const std::string& reviewId, Instant now) const;
  SubmitReviewInboxResponse submitInbox(const std::filesystem::path& projectRoot, const std::string& appId,
                                        const std::string& platform,
                                        const std::vector<std::pair<std::string, std::string>>& items,
                                        Instant now) const;

 private:
  enum class Operation { fetch, push, submit };
  std::string requireStoreIdentity(const std::filesystem::path& projectRoot, const std::string& platform,
                                   Operation operation) const;
};

}  // namespace tw
