#include <gtest/gtest.h>

#include "PlayTestSupport.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw {
namespace {

using namespace std::chrono;
using playtest::PlayRig;

const std::string reviews = "/applications/com.example.app/reviews?maxResults=100";

std::string page(const std::string& reviewsJSON, const std::optional<std::string>& next) {
  std::string body = R"({"reviews":)" + reviewsJSON;
  if (next) body += R"(,"tokenPagination":{"nextPageToken":")" + *next + R"("})";
  return body + "}";
}

TEST(PlayReviews, ReadsUnansweredReviewsFromTheLastUserComment) {
  const JSONValue pageJSON = JSONValue::parse(R"({"reviews":[
    {"reviewId":"gp:answered","comments":[{"userComment":{"text":"hi"}},{"developerComment":{"text":"thanks"}}]},
    {"reviewId":"gp:null-reply","comments":[{"userComment":{"text":"hi"}},{"developerComment":null}]},
    {"reviewId":"gp:two","authorName":"Kai","comments":[
      {"userComment":{"text":"first","starRating":1,"reviewerLanguage":"de","lastModified":{"seconds":"5"}}},
      {"userComment":{"text":"second","starRating":4,"reviewerLanguage":"en","lastModified":{"seconds":"1700000000","nanos":250000000}}}]},
    {"reviewId":"gp:number","comments":[{"userComment":{"lastModified":{"seconds":1000}}}]},
    {"reviewId":"gp:zero","comments":[{"userComment":{"lastModified":{"seconds":0,"nanos":0}}}]},
    {"reviewId":"gp:none","comments":[{"userComment":{"lastModified":{}}}]},
    {"reviewId":"gp:bad","comments":[{"userComment":{"lastModified":{"seconds":"12abc"}}}]},
    {"comments":"not a list"}]})");
  const auto read = PlayClient::readUnansweredReviews(pageJSON);
  ASSERT_EQ(read.size(), 6u);
  EXPECT_EQ(read[0], (PlayUnansweredReview{"gp:two", "Kai", 4, "second", "en", Instant(milliseconds(1'700'000'000'250))}));
  EXPECT_EQ(read[1].lastModified, Instant(seconds(1000)));
  EXPECT_FALSE(read[2].lastModified);
  EXPECT_FALSE(read[3].lastModified);
  EXPECT_FALSE(read[4].lastModified);
  EXPECT_EQ(read[5].reviewId, "");
  EXPECT_FALSE(read[5].comment);

  // A text and a number for the same seconds give the same time.
  const auto text = PlayClient::readUnansweredReviews(
      JSONValue::parse(R"({"reviews":[{"comments":[{"userComment":{"lastModified":{"seconds":"1000","nanos":"+5"}}}]}]})"));
  EXPECT_EQ(text[0].lastModified, Instant(seconds(1000)) + nanoseconds(5));
}

TEST(PlayReviews, FollowsPageTokensUntilTheyStopOrRepeat) {
  PlayRig rig;
  rig.routes.add("GET", reviews, 200, page(R"([{"reviewId":"a"}])", "t/1+"));
  rig.routes.add("GET", reviews + "&token=t%2F1%2B", 200, page(R"([{"reviewId":"b"}])", "t2"));
  rig.routes.add("GET", reviews + "&token=t2", 200, page(R"([{"reviewId":"c"}])", "t2"));
  const auto read = rig.client->listUnansweredReviews("com.example.app", 100);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[2].reviewId, "c");
  EXPECT_EQ(rig.transport->requestCount(), 3u);
  EXPECT_EQ(rig.counted(), 3);
}

TEST(PlayReviews, StopsAfterFiftyPages) {
  PlayRig rig;
  int served = 0;
  rig.transport->setResponder([&](const HTTPRequest&) {
    ++served;
    return HTTPResponse{200, page("[]", "token" + std::to_string(served)), {}};
  });
  EXPECT_TRUE(rig.client->listUnansweredReviews("com.example.app", 100).empty());
  EXPECT_EQ(served, 50);
}

TEST(PlayReviews, UnknownPackageAndOtherFailures) {
  PlayRig rig;
  rig.routes.add("GET", reviews, 200, page(R"([{"reviewId":"a"}])", "next"));
  rig.routes.add("GET", reviews + "&token=next", 404, R"({"error":{"code":404,"message":"Package not found"}})");
  try {
    rig.client->listUnansweredReviews("com.example.app", 100);
    FAIL();
  } catch (const PlayPackageNotRegistered& error) {
    EXPECT_EQ(error.packageName(), "com.example.app");
    EXPECT_STREQ(error.what(), "Play has no record of package 'com.example.app'");
  }

  PlayRig failing;
  failing.routes.add("GET", reviews, 403, "{}");
  EXPECT_THROW(failing.client->listUnansweredReviews("com.example.app", 100), PlayHTTPError);

  PlayRig noKey;
  noKey.keyPath.reset();
  EXPECT_THROW(noKey.client->listUnansweredReviews("com.example.app", 100), PlayWriteError);
  EXPECT_EQ(noKey.transport->requestCount(), 0u);
}

TEST(PlayReplies, PostsTheReplyOnceEvenAfterATimeOutOrServerError) {
  const std::string path = "/applications/com.example.app/reviews/gp%3AAOqpTOE:reply";
  PlayRig rig;
  rig.routes.add("POST", path, 200, R"({"result":{"replyText":"Thanks"},"reviewId":"gp:AOqpTOE"})");
  EXPECT_EQ(rig.client->replyToReview("com.example.app", "gp:AOqpTOE", "Thanks \"friend\"").reviewId, "gp:AOqpTOE");
  EXPECT_EQ(JSONValue::parse(rig.transport->request(0).body), JSONValue::object({{"replyText", "Thanks \"friend\""}}));
  EXPECT_EQ(rig.counted(), 1);

  for (auto answer : {playtest::PlayRoutes::Answer(HTTPTransportError(HTTPTransportError::Code::timedOut, "timed out")),
                      playtest::PlayRoutes::Answer(HTTPResponse{503, "unavailable", {}})}) {
    PlayRig once;
    once.routes.add("POST", path, answer);
    EXPECT_ANY_THROW(once.client->replyToReview("com.example.app", "gp:AOqpTOE", "x"));
    EXPECT_EQ(once.transport->requestCount(), 1u);
  }

  PlayRig empty;
  empty.routes.add("POST", path, 200, "");
  EXPECT_EQ(empty.client->replyToReview("com.example.app", "gp:AOqpTOE", "x"), PlayReviewReplyResponse{});

  PlayRig notFound;
  notFound.routes.add("POST", path, 404, "{}");
  EXPECT_THROW(notFound.client->replyToReview("com.example.app", "gp:AOqpTOE", "x"), PlayHTTPError);
}

TEST(PlayReplies, ReviewIdCannotReachAnotherResource) {
  PlayRig rig;
  rig.routes.add("POST", "/applications/com.example.app/reviews/..%2F..%2Fedits%3Fx:reply", 200, "{}");
  rig.client->replyToReview("com.example.app", "../../edits?x", "x");
  EXPECT_EQ(rig.transport->requestCount(), 1u);
  EXPECT_THROW(rig.client->replyToReview("com.example.app", "..", "x"), PlayHTTPError);
  EXPECT_EQ(rig.transport->requestCount(), 1u);
}

}  // namespace
}  // namespace tw
