#include "TWIntegrations/Google/GoogleText.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "TWIntegrations/GooglePlay/PlayJSONReading.hpp"

namespace tw {

namespace {

// A missing member counts as 0; a value that is no integer makes the time absent.
std::optional<Instant> replyListLastModified(const JSONValue& userComment) {
  const JSONValue* stamp = userComment["lastModified"];
  if (stamp == nullptr || stamp->objectValue() == nullptr) return std::nullopt;  // {}: both 0
  auto read = [&](std::string_view key) -> std::optional<std::int64_t> {
    const JSONValue* value = (*stamp)[key];
    if (value == nullptr) return 0;
    return PlayJSONReading::integerOrDecimalText(*value);
  };
  auto seconds = read("seconds");
  auto nanos = read("nanos");
  if (!seconds || !nanos) return std::nullopt;
  return PlayJSONReading::epochInstant(*seconds, *nanos);
}

}  // namespace

std::vector<PlayUnansweredReview> PlayClient::readUnansweredReviews(const JSONValue& page) {
  std::vector<PlayUnansweredReview> out;
  auto reviews = GoogleText::arrayOfObjects(page, "reviews");
  if (!reviews) return out;
  for (const auto& review : *reviews) {
    const auto comments = GoogleText::arrayOfObjects(review, "comments").value_or(std::vector<JSONValue>{});
    bool answered = false;
    for (const auto& comment : comments)
      if (comment["developerComment"] != nullptr) answered = true;
    if (answered) continue;

    PlayUnansweredReview entry;
    entry.reviewId = GoogleText::text(review, "reviewId").value_or("");
    entry.authorName = GoogleText::text(review, "authorName");
    for (const auto& comment : comments) {
      const JSONValue* user = comment["userComment"];
      if (user == nullptr || user->objectValue() == nullptr) continue;
      entry.comment = GoogleText::text(*user, "text");
      entry.starRating = PlayJSONReading::integerMember(*user, "starRating");
      entry.reviewerLanguage = GoogleText::text(*user, "reviewerLanguage");
      entry.lastModified = replyListLastModified(*user);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<PlayUnansweredReview> PlayClient::listUnansweredReviews(const std::string& packageName,
                                                                   std::int64_t pageSize, std::stop_token stop) {
  const std::string token = writeToken(stop);
  std::vector<PlayUnansweredReview> collected;
  try {
    const std::string firstPage = PlayPath().text("/applications/").value(packageName).text("/reviews").build() +
                                  "?maxResults=" + GoogleText::decimal(pageSize);
    std::optional<std::string> pageToken;
    for (int pages = 1;; ++pages) {
      const std::string path = pageToken ? firstPage + "&token=" + percentEncoded(*pageToken) : firstPage;
      const JSONValue page = GoogleText::objectOrEmpty(call("GET", path, token, std::nullopt, stop));
      auto reviews = readUnansweredReviews(page);
      collected.insert(collected.end(), std::make_move_iterator(reviews.begin()), std::make_move_iterator(reviews.end()));

      const JSONValue* pagination = page["tokenPagination"];
      auto next = pagination != nullptr ? GoogleText::text(*pagination, "nextPageToken") : std::nullopt;
      if (!next || next->empty() || next == pageToken || pages >= maxReviewPages) break;
      pageToken = std::move(next);
    }
  } catch (const PlayHTTPError& error) {
    if (error.status() == 404) throw PlayPackageNotRegistered(packageName);
    throw;
  }
  return collected;
}

PlayReviewReplyResponse PlayClient::replyToReview(const std::string& packageName, const std::string& reviewId,
                                                  const std::string& replyText, std::stop_token stop) {
  const std::string token = writeToken(stop);
  const std::string body = JSONValue::object({{"replyText", replyText}}).encoded(false);
  const std::string path =
      PlayPath().text("/applications/").value(packageName).text("/reviews/").value(reviewId).text(":reply").build();
  // Sent once: `call` repeats only a 429, so a reply is never posted twice.
  const JSONValue answer = GoogleText::objectOrEmpty(call("POST", path, token, body, stop));
  return PlayReviewReplyResponse{GoogleText::text(answer, "reviewId")};
}

}  // namespace tw
