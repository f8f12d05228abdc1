#include "TWDomain/Reviews/ReviewReplyPushService.hpp"

#include <gtest/gtest.h>

#include "../DomainTestSupport.hpp"
#include "TWDomain/Handoffs/CSReviewInbox.hpp"
#include "TWDomain/Reviews/ReviewInboxFlow.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Stands for a process that dies between two replies.
struct SimulatedCrash {};

class ReviewReplyPushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& stores = service_.stores;
    stores.readApplicationId = [](const fs::path&) { return std::optional<std::string>("com.example.app"); };
    stores.readIosBundleId = [](const fs::path&) { return std::optional<std::string>("com.example.ios"); };
    stores.playConfigured = [] { return true; };
    stores.ascKeyPath = [this] { return std::optional<std::string>((dir_.path() / "key.p8").string()); };
    stores.listPlay = [this](const std::string&) { return play_; };
    stores.replyPlay = [this](const std::string&, const std::string& reviewId, const std::string& text) {
      if (reviewId == crashOn_) throw SimulatedCrash{};
      if (reviewId == "refused") throw std::runtime_error("HTTP 400 refused");
      posted_.emplace_back(reviewId, text);
      return std::optional<std::string>();
    };
    service_.reconcileAfterSubmit = [this](const std::string&, const std::string&,
                                           const std::vector<BatchReplyResult>& results) { reconciled_ = results; };
  }
  PlayUnansweredReview review(const std::string& id) {
    PlayUnansweredReview item;
    item.reviewId = id;
    item.comment = "text of " + id;
    item.starRating = 4;
    return item;
  }
  fs::path project() const { return dir_.path(); }
  Instant now() const { return *ISODate::parse("2025-03-01T10:00:00Z"); }

  test::TempDir dir_;
  ReviewReplyPushService service_;
  std::vector<PlayUnansweredReview> play_;
  std::vector<std::pair<std::string, std::string>> posted_;
  std::vector<BatchReplyResult> reconciled_;
  std::string crashOn_;
};

TEST_F(ReviewReplyPushTest, FetchStagesTheInboxWithoutAnsweredReviews) {
  play_ = {review("r1"), review("r2")};
  const auto first = service_.fetchInbox(project(), "android", now());
  ASSERT_EQ(first.reviews.size(), 2u);
  EXPECT_EQ(first.reviews[0].rating, std::optional<std::int64_t>(4));
  EXPECT_EQ(CSReviewInbox(project()).load()->reviews.size(), 2u);

  service_.submitInbox(project(), "app", "android", {{"r1", "Thanks!"}}, now());
  const auto second = service_.fetchInbox(project(), "android", now());
  ASSERT_EQ(second.reviews.size(), 1u);
  EXPECT_EQ(second.reviews[0].reviewId, "r2");
}

TEST_F(ReviewReplyPushTest, FetchGatesAndUnregisteredApps) {
  service_.stores.readApplicationId = [](const fs::path&) { return std::nullopt; };
  try {
    service_.fetchInbox(project(), "android", now());
    ADD_FAILURE();
  } catch (const ReviewPushError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Android applicationId not found — set applicationId in android/app/build.gradle(.kts) before fetching "
              "reviews");
  }
  test::writeFile(dir_.path() / "key.p8", "k");
  service_.stores.listAsc = [](const std::string& bundle) -> std::vector<AscCustomerReview> {
    throw AscBundleIdNotRegistered(bundle);
  };
  const auto unknown = service_.fetchInbox(project(), "ios", now());
  EXPECT_TRUE(unknown.reviews.empty());
  EXPECT_NE(unknown.note->find("'com.example.ios'"), std::string::npos);
  EXPECT_EQ(CSReviewInbox(project()).load()->platform, "ios");
}

// A reply posted before a crash is recorded at once, so running the batch again never sends it twice.
TEST_F(ReviewReplyPushTest, ARepliedReviewIsNeverPostedTwiceAcrossACrash) {
  crashOn_ = "r2";
  EXPECT_THROW(service_.submitInbox(project(), "app", "android", {{"r1", "One"}, {"r2", "Two"}}, now()), SimulatedCrash);
  ASSERT_EQ(posted_.size(), 1u);
  crashOn_.clear();
  const auto retried = service_.submitInbox(project(), "app", "android", {{"r1", "One"}, {"r2", "Two"}}, now());
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[1].first, "r2");
  EXPECT_FALSE(retried.results[0].ok);
  EXPECT_TRUE(retried.results[1].ok);
  EXPECT_EQ(CSReviewInbox(project()).handledReviewIDs("android"), (std::set<std::string>{"r1", "r2"}));
}

TEST_F(ReviewReplyPushTest, BatchResultsKeepGoingPastFailures) {
  const std::string overCap(351, 'x');
  const auto response = service_.submitInbox(
      project(), "app", "android", {{"a1", "Hi"}, {"a2", overCap}, {"refused", "Hi"}, {"../x", "Hi"}}, now());
  EXPECT_EQ(response.submitted, 1);
  EXPECT_EQ(response.failed, 3);
  EXPECT_EQ(response.results[1].error, std::optional<std::string>("char_cap_exceeded (351/350)"));
  EXPECT_EQ(response.results[2].error, std::optional<std::string>("HTTP 400 refused"));
  EXPECT_EQ(response.results[3].error, std::optional<std::string>("not a store review id: ../x"));
  EXPECT_EQ(reconciled_.size(), 4u);
  EXPECT_EQ(posted_.size(), 1u);
}

TEST_F(ReviewReplyPushTest, TheDraftIsPostedOnlyForTheReviewItNames) {
  const CSMarkerStore markers{project()};
  const auto refusal = [&](const std::string& reviewId) {
    try {
      service_.pushReply(project(), "android", reviewId, now());
    } catch (const ReviewPushError& error) {
      return error.kind;
    }
    return ReviewPushError::Kind::badReviewId;
  };
  EXPECT_EQ(refusal("r1"), ReviewPushError::Kind::noDraft);
  markers.writeMarkdown(CSMarkerKind::reviewReply, "\n  Thanks for the kind words!  \n\n");
  markers.writeDone(CSMarkerKind::reviewReply, "review-reply", "2025-03-01T10:00:00Z", {});
  // No staged input: the draft cannot be tied to a review.
  EXPECT_EQ(refusal("r1"), ReviewPushError::Kind::draftForOtherReview);
  markers.stageInput(CSMarkerKind::reviewReply, "text", {{"reviewId", "r2"}});
  EXPECT_EQ(refusal("r1"), ReviewPushError::Kind::draftForOtherReview);
  EXPECT_TRUE(posted_.empty());

  markers.stageInput(CSMarkerKind::reviewReply, "text", {{"reviewId", "r1"}});
  const ReviewReplyResult result = service_.pushReply(project(), "android", "r1", now());
  EXPECT_EQ(posted_.at(0).second, "Thanks for the kind words!");
  EXPECT_EQ(result.bodyChars, 26);
  EXPECT_EQ(result.apiResponseId, std::optional<std::string>("r1"));
}

TEST(ReviewInboxFlowTest, SubmitItemsAreCheckedTogether) {
  const std::string emoji = "\U0001F600";
  std::string atCap;
  for (int i = 0; i < 350; ++i) atCap += emoji;
  EXPECT_EQ(ReviewInboxFlow::parseSubmitItems({{{"reviewId", "r1"}, {"replyText", "  Thanks! "}},
                                               {{"reviewId", "r2"}, {"replyText", "   "}},
                                               {{"reviewId", "r3"}, {"replyText", atCap}}},
                                              "android"),
            (std::vector<std::pair<std::string, std::string>>{{"r1", "Thanks!"}, {"r3", atCap}}));
  try {
    ReviewInboxFlow::parseSubmitItems({{{"replyText", "x"}}, {{"reviewId", "r"}, {"replyText", atCap + "x"}}}, "android");
    ADD_FAILURE();
  } catch (const AgentError& error) {
    EXPECT_EQ(error.message, "items[0].reviewId: required; items[1].replyText: 351/350 chars — over the android cap");
  }
  EXPECT_EQ(ReviewInboxFlow::toolError(ReviewPushError::upstream("play_push_failed", "x")).detail.at("service"),
            JSONValue("play"));
  EXPECT_EQ(ReviewInboxFlow::toolError(ReviewPushError::noDraft()).message,
            "no generated reply yet — run handoff_start(cs_review_reply) and wait for latest.done");
}

}  // namespace
}  // namespace tw
