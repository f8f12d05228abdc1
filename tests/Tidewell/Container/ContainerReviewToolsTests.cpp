// The review tools through the container over a loopback Google Play: a review is fetched,
// drafted the way the review-reply skill drafts it, replied to once and then shown as handled.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "../Bindings/BindingsFixture.hpp"
#include "StoreServerFixture.hpp"
#include "tests/support/LoopbackServer.hpp"

namespace tw::testing {
namespace {

using testsupport::LoopbackServer;

constexpr const char* kReviewPackage = "com.example.tides";
const std::string kReviews = std::string("/androidpublisher/v3/applications/") + kReviewPackage + "/reviews";

class ContainerReviewToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    writeFile(home_ / "ca.pem", server_.certificatePEM());
    defaults_->set("endpoints", JSONValue::object({{"playAPIBase", server_.root() + "/androidpublisher/v3"},
                                                   {"trustedCertificatesFile", (home_ / "ca.pem").string()}}));
    writeFile(home_ / "play-keys" / "play.json", serviceAccountJSON(server_.root() + "/token"));
    writeConfig(", \"serviceAccountJsonGlob\": \"" + (home_ / "play-keys").string() + "/*.json\"");
    addApp({"tides", kReviewPackage, std::nullopt, std::nullopt});
  }

  int replies() const {
    int count = 0;
    for (const auto& seen : server_.seen())
      if (seen.method == "POST" && seen.path.ends_with(":reply")) ++count;
    return count;
  }
  static JSONValue args(JSONValue::Object more) {
    more.emplace("appId", "tides");
    more.emplace("platform", "android");
    return JSONValue(std::move(more));
  }

  std::atomic<bool> answered_{false};
  LoopbackServer server_{[this](const LoopbackServer::Seen& seen) -> LoopbackServer::Reply {
    const std::string path = seen.path.substr(0, seen.path.find('?'));
    if (seen.method == "POST" && path == "/token")
      return {200, std::string(R"({"access_token":")") + kPlayBearer + R"(","expires_in":3600,"token_type":"Bearer"})"};
    if (seen.method == "GET" && path == kReviews) {
      const std::string developer = answered_ ? R"(,{"developerComment":{"text":"Thanks!"}})" : "";
      return {200, R"({"reviews":[{"reviewId":"gp:r1","authorName":"Ann","comments":[{"userComment":)"
                   R"({"text":"Love the tide charts","starRating":5,"reviewerLanguage":"en"}})" +
                       developer + "]}]}"};
    }
    if (seen.method == "POST" && path.starts_with(kReviews + "/") && path.ends_with(":reply")) {
      answered_ = true;
      return {200, R"({"result":{"replyText":"Thanks!"}})"};
    }
    return {404, R"({"error":{"code":404,"message":"not found"}})"};
  }};
};

TEST_F(ContainerReviewToolsTest, AFetchedReviewIsDraftedRepliedToOnceAndShownAsHandled) {
  boot();
  const JSONValue fetched = call("reviews_inbox_fetch", args({}));
  ASSERT_EQ(fetched["reviews"]->arrayValue()->size(), 1u) << fetched.encoded();
  EXPECT_EQ(*(*fetched["reviews"]->arrayValue())[0]["reviewId"], JSONValue("gp:r1"));

  // The review-reply skill drafts into the staged inbox and marks it done.
  const fs::path inbox = portfolio_ / "tides/.tovrik/cs/review-inbox";
  JSONValue staged = JSONValue::parse(readFile(inbox / "inbox.json"));
  JSONValue review = (*staged["reviews"]->arrayValue())[0];
  review.set("variations", JSONValue::array({"Thanks, Ann!", "Glad you like it!"}));
  writeFile(inbox / "inbox.json",
            JSONValue::object({{"platform", "android"}, {"reviews", JSONValue::array({review})}}).encoded(true));
  writeFile(inbox / "latest.done", R"({"writtenAt":"2025-03-01T10:00:00Z"})");
  const JSONValue drafts = call("reviews_inbox_get", JSONValue::object({{"appId", "tides"}}));
  ASSERT_EQ(drafts["drafts"]->arrayValue()->size(), 1u);

  const JSONValue items = JSONValue::array({JSONValue::object({{"reviewId", "gp:r1"}, {"replyText", " Thanks, Ann! "}})});
  EXPECT_EQ(callError("reviews_inbox_submit", args({{"items", items}})).code, AgentError::Code::confirmRequired);
  const JSONValue submitted = call("reviews_inbox_submit", args({{"items", items}, {"confirm", true}}));
  EXPECT_EQ(*submitted["submitted"], JSONValue(1));
  EXPECT_EQ(replies(), 1);

  // Sending the same batch again posts nothing.
  const JSONValue again = call("reviews_inbox_submit", args({{"items", items}, {"confirm", true}}));
  EXPECT_EQ(*again["submitted"], JSONValue(0));
  EXPECT_EQ(replies(), 1);

  const JSONValue handled = call("reviews_inbox_get", JSONValue::object({{"appId", "tides"}}));
  EXPECT_EQ(*(*handled["submittedIds"])["android"], JSONValue::array({"gp:r1"}));
  EXPECT_TRUE(call("reviews_inbox_fetch", args({}))["reviews"]->arrayValue()->empty());
}

TEST_F(ContainerReviewToolsTest, BatchFetchAnswersEachAppOnItsOwn) {
  boot();
  call("portfolio_list");
  const JSONValue batch = call("reviews_batch_fetch", JSONValue::object({{"platform", "android"},
                                                                        {"appIds", JSONValue::array({"tides", "ghost"})}}));
  const auto& results = *batch["results"]->arrayValue();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(*results[0]["ok"], JSONValue(true));
  EXPECT_EQ(*results[0]["pendingCount"], JSONValue(1));
  EXPECT_EQ(*results[1]["ok"], JSONValue(false));
  EXPECT_EQ(*results[1]["error"], JSONValue("unknown app id: ghost"));
  EXPECT_EQ(callError("reviews_batch_fetch", JSONValue::object({{"platform", "android"}, {"appIds", JSONValue::array()}}))
                .message,
            "1–200 app ids");
}

}  // namespace
}  // namespace tw::testing
