#include <gtest/gtest.h>

#include "ASCWriteTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"

namespace tw {
namespace {

using namespace asctest;
using C = HTTPTransportError::Code;

const char* const firstPagePath =
    "GET /apps/A1/customerReviews?limit=50&sort=-createdDate&exists%5BpublishedResponse%5D=false";

// A page of `count` reviews numbered from `first`, with an optional next link.
std::string reviewPage(int first, int count, const std::optional<std::string>& next = std::nullopt) {
  std::vector<std::string> records;
  for (int i = first; i < first + count; ++i) {
    const std::string n = std::to_string(i);
    records.push_back(R"({"type":"customerReviews","id":"R)" + n + R"(","attributes":{"rating":)" + std::to_string(1 + i % 5) +
                      R"(,"title":"T)" + n + R"(","body":"B)" + n + R"(","reviewerNickname":"nick)" + n +
                      R"(","createdDate":"2025-03-0)" + std::to_string(1 + i % 9) + R"(T10:00:00-07:00","territory":"USA"}})");
  }
  std::string page = dataList(records);
  page.pop_back();
  page += next ? R"(,"links":{"self":"https://api.test/v1/x","next":")" + *next + R"("}})" : R"(,"links":{"self":"https://api.test/v1/x"}})";
  return page;
}

std::vector<std::string> ids(const std::vector<AscCustomerReview>& reviews) {
  std::vector<std::string> out;
  for (const auto& review : reviews) out.push_back(review.id);
  return out;
}

std::vector<std::string> numbered(int first, int count) {
  std::vector<std::string> out;
  for (int i = first; i < first + count; ++i) out.push_back("R" + std::to_string(i));
  return out;
}

TEST(ASCReviewsTests, PagesAreFollowedUntilTheMaximum) {
  GermanBerlin german;
  WriteRig w;
  w.push(200, appsAnswer("A1", "com.example.app"));
  w.push(200, reviewPage(0, 50, "https://api.test/v1/apps/A1/customerReviews?cursor=50"));
  w.push(200, reviewPage(50, 50, "https://api.test/v1/apps/A1/customerReviews?cursor=100"));
  const auto reviews = w.client().listUnansweredReviews("com.example.app", 100);
  EXPECT_EQ(ids(reviews), numbered(0, 100));
  EXPECT_EQ(w.sent(), (std::vector<std::string>{appsPath, firstPagePath, "GET /apps/A1/customerReviews?cursor=50"}));
  EXPECT_EQ(w.rig.counted(), 3);
  EXPECT_EQ(reviews[7], (AscCustomerReview{"R7", "nick7", 3, "USA", "T7", "B7", ISODate::parse("2025-03-08T17:00:00Z")}));
}

TEST(ASCReviewsTests, ListingEndsQuietlyAtTheLastUsablePage) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> pages;
    int maximum;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a short page without next link", {{200, reviewPage(0, 30)}}, 100, numbered(0, 30)},
      {"a maximum smaller than the page", {{200, reviewPage(0, 50, "https://api.test/v1/n?c=1")}}, 10, numbered(0, 10)},
      {"next link on another host", {{200, reviewPage(0, 5, "https://evil.example/v1/n?c=1")}}, 100, numbered(0, 5)},
      {"next link over http", {{200, reviewPage(0, 5, "http://api.test/v1/n?c=1")}}, 100, numbered(0, 5)},
      {"next link that is no link", {{200, reviewPage(0, 5, "::")}}, 100, numbered(0, 5)},
      {"next link repeated",
       {{200, reviewPage(0, 5, "https://api.test/v1/n?c=1")}, {200, reviewPage(5, 5, "https://api.test/v1/n?c=1")}},
       100, numbered(0, 10)},
      {"404 on the first page", {{404, R"({"errors":[{"status":"404","title":"Not found"}]})"}}, 100, {}},
      {"404 on a later page",
       {{200, reviewPage(0, 5, "https://api.test/v1/n?c=1")}, {404, "{}"}}, 100, numbered(0, 5)},
      {"a body that is not JSON", {{200, "<html>"}}, 100, {}},
  };
  for (const auto& c : cases) {
    WriteRig w;
    w.push(200, appsAnswer("A1", "com.example.app"));
    for (const auto& [status, body] : c.pages) w.push(status, body);
    EXPECT_EQ(ids(w.client().listUnansweredReviews("com.example.app", c.maximum)), c.expected) << c.name;
    EXPECT_EQ(w.transport().requestCount(), 1 + c.pages.size()) << c.name;
  }
}

TEST(ASCReviewsTests, ReviewFieldsOfAnotherKindAreEmpty) {
  const JSONValue record = JSONValue::parse(
      R"({"type":"customerReviews","attributes":{"rating":4.5,"title":7,"body":"Great","createdDate":"yesterday","territory":null}})");
  EXPECT_EQ(AscCustomerReview::fromRecord(record), (AscCustomerReview{"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Great", std::nullopt}));
  EXPECT_EQ(AscCustomerReview::fromRecord(JSONValue::parse(R"({"id":"R1","attributes":{"rating":5.0}})")).rating, 5);
}

TEST(ASCReviewsTests, ListingFailures) {
  {
    WriteRig w;
    w.push(200, R"({"data":[]})");
    EXPECT_THROW(w.client().listUnansweredReviews("com.example.app", 100), AscBundleIdNotRegistered);
    EXPECT_EQ(w.transport().requestCount(), 1u);
  }
  {
    WriteRig w;
    w.push(200, appsAnswer("A1", "com.example.app"));
    w.push(200, reviewPage(0, 5, "https://api.test/v1/n?c=1"));
    w.push(403, R"({"errors":[{"status":"403","code":"FORBIDDEN_ERROR","title":"This request is forbidden for security reasons","detail":"The API key in use does not allow this request"}]})");
    try {
      w.client().listUnansweredReviews("com.example.app", 100);
      ADD_FAILURE();
    } catch (const ASCHTTPError& error) {
      EXPECT_EQ(error, ASCHTTPError(403, "This request is forbidden for security reasons: The API key in use does not allow this request"));
    }
  }
}

// ---- Replies ---------------------------------------------------------------------------------------------------

TEST(ASCReviewsTests, ReplyPostsTheResponseAndReadsWhatWasStored) {
  WriteRig w;
  w.push(201, R"({"data":{"type":"customerReviewResponses","id":"RESP1","attributes":{"responseBody":"Thank you!","lastModifiedDate":"2025-04-01T12:00:00.5Z","state":"PENDING_PUBLISH"},
                  "relationships":{"review":{"data":{"type":"customerReviews","id":"R7"}}}}})");
  const auto reply = w.client().replyToReview("R7", "Thank you!");
  EXPECT_EQ(reply, (AscReviewReplyResponse{"RESP1", "R7", "Thank you!", "PENDING_PUBLISH", ISODate::parse("2025-04-01T12:00:00.5Z")}));
  EXPECT_EQ(w.sent(), std::vector<std::string>{"POST /customerReviewResponses"});
  EXPECT_EQ(JSONValue::parse(w.request(0).body),
            JSONValue::parse(R"({"data":{"type":"customerReviewResponses","attributes":{"responseBody":"Thank you!"},
                                 "relationships":{"review":{"data":{"type":"customerReviews","id":"R7"}}}}})"));
  EXPECT_EQ(w.rig.counted(), 1);

  for (const std::string& body : {std::string(R"({"data":{"id":"RESP2"}})"), std::string("not json"), std::string()}) {
    WriteRig again;
    again.push(201, body);
    const auto fallback = again.client().replyToReview("R8", "Thanks  ");
    EXPECT_EQ(fallback.reviewId, "R8") << body;
    EXPECT_EQ(fallback.responseBody, "Thanks  ") << body;
    EXPECT_EQ(fallback.state, std::nullopt) << body;
    EXPECT_EQ(fallback.lastModifiedDate, std::nullopt) << body;
  }
}

TEST(ASCReviewsTests, ReplyIsNeverPostedTwiceWhenTheFirstMayHaveArrived) {
  {
    WriteRig w;
    w.push(404, R"({"errors":[{"status":"404","code":"NOT_FOUND","title":"The specified resource does not exist"}]})");
    try {
      w.client().replyToReview("missing", "Hi");
      ADD_FAILURE();
    } catch (const ASCWritePassthroughError& error) {
      EXPECT_EQ(error.status(), 404);
      EXPECT_EQ(error.reason(), "asc_post_failed");
    }
  }
  {
    WriteRig w;
    w.push(503, "upstream down");
    w.push(201, "{}");
    try {
      w.client().replyToReview("R1", "Hi");
      ADD_FAILURE();
    } catch (const ASCWritePassthroughError& error) {
      EXPECT_EQ(error, ASCWritePassthroughError(503, "asc_post_failed", R"({"raw":"upstream down"})"));
    }
    EXPECT_EQ(w.transport().requestCount(), 1u);
  }
  {
    WriteRig w;
    w.transport().pushError(C::timedOut);
    w.push(201, "{}");
    EXPECT_THROW(w.client().replyToReview("R1", "Hi"), HTTPTransportError);
    EXPECT_EQ(w.transport().requestCount(), 1u);
    EXPECT_TRUE(w.rig.sleeps.empty());
  }
  {
    WriteRig w;
    w.transport().pushError(C::cannotConnectToHost);
    w.push(201, R"({"data":{"id":"RESP9"}})");
    EXPECT_EQ(w.client().replyToReview("R1", "Hi").responseId, "RESP9");
    EXPECT_EQ(w.transport().requestCount(), 2u);
    EXPECT_EQ(w.rig.sleeps, std::vector<double>{2});
  }
}

}  // namespace
}  // namespace tw
