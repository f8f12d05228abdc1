#include <gtest/gtest.h>

#include "PlayTestSupport.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw {
namespace {

using playtest::PlayRig;

const std::string editsPath = "/applications/com.example.app/edits";
const std::string listing = "/applications/com.example.app/edits/e-1/listings/en-US";

void routeWriteEdit(PlayRig& rig) {
  rig.routes.add("POST", editsPath, 200, R"({"id":"e-1","expiryTimeSeconds":"1760003600"})");
  rig.routes.add("DELETE", editsPath + "/e-1", 204, "");
  rig.routes.add("PUT", listing, 200, "{}");
  rig.routes.add("POST", editsPath + "/e-1:commit", 200, R"({"id":"e-1","expiryTimeSeconds":"1760003600"})");
}

JSONValue putBody(const PlayRig& rig) {
  for (const auto& request : rig.transport->requests())
    if (request.method == "PUT") return JSONValue::parse(request.body);
  return {};
}

TEST(PlayListingPush, MergesTheCurrentListingAndCommits) {
  PlayRig rig;
  routeWriteEdit(rig);
  rig.routes.add("GET", listing, 200,
                 R"({"language":"en-US","title":"Old","shortDescription":"Short","fullDescription":"Full","video":null,"extra":"x"})");
  const PlayPushCommit commit =
      rig.client->pushListing("com.example.app", "en-US", {{"title", "  New title "}, {"full", ""}});
  EXPECT_EQ(commit, (PlayPushCommit{"e-1", "1760003600"}));
  EXPECT_EQ(rig.requestLines(), (std::vector<std::string>{"POST " + editsPath, "GET " + listing, "PUT " + listing,
                                                          "POST " + editsPath + "/e-1:commit"}));
  EXPECT_EQ(putBody(rig), JSONValue::object({{"language", "en-US"},
                                             {"title", "  New title "},
                                             {"shortDescription", "Short"},
                                             {"fullDescription", ""},
                                             {"video", ""}}));
  EXPECT_EQ(rig.counted(), 4);
}

TEST(PlayListingPush, NewLanguageStartsEmptyAndAnEmptyCommitAnswerStillSucceeds) {
  PlayRig rig;
  routeWriteEdit(rig);
  rig.routes.set("POST", editsPath + "/e-1:commit", 200, "");
  rig.routes.add("GET", listing, 404, R"({"error":{"message":"not found"}})");
  const PlayPushCommit commit = rig.client->pushListing("com.example.app", "en-US", {{"short", "Hi"}});
  EXPECT_EQ(commit, PlayPushCommit{});
  EXPECT_EQ(putBody(rig), JSONValue::object({{"language", "en-US"},
                                             {"title", ""},
                                             {"shortDescription", "Hi"},
                                             {"fullDescription", ""},
                                             {"video", ""}}));
  EXPECT_EQ(rig.counted(), 3);  // the 404 read is not counted
}

TEST(PlayListingPush, EmptyFieldsRewriteTheCurrentValues) {
  PlayRig rig;
  routeWriteEdit(rig);
  rig.routes.add("GET", listing, 200, R"({"title":"T","video":7})");
  rig.client->pushListing("com.example.app", "en-US", {});
  EXPECT_EQ(putBody(rig), JSONValue::object({{"language", "en-US"},
                                             {"title", "T"},
                                             {"shortDescription", ""},
                                             {"fullDescription", ""},
                                             {"video", ""}}));
}

TEST(PlayListingPush, UnknownFieldFailsBeforeAnything) {
  PlayRig rig;
  try {
    rig.client->pushListing("com.example.app", "en-US", {{"Title", "x"}});
    FAIL();
  } catch (const PlayListingFieldError& error) {
    EXPECT_EQ(error.message(), "unknown play listing field 'Title' — valid keys are ['full', 'short', 'title', 'video']");
  }
  EXPECT_EQ(rig.transport->requestCount(), 0u);
  EXPECT_EQ(rig.tokenRequests, 0);
}

TEST(PlayListingPush, FailuresAfterOpeningDeleteTheEdit) {
  struct Case {
    const char* name;
    std::function<void(PlayRig&)> route;
    std::int64_t status;
    std::vector<double> sleeps;
  };
  const std::vector<Case> cases = {
      {"read fails", [](PlayRig& rig) { rig.routes.add("GET", listing, 500, "boom"); }, 500, {}},
      {"write rate-limited", [](PlayRig& rig) {
         rig.routes.add("GET", listing, 200, "{}");
         rig.routes.set("PUT", listing, 429, "{}");
       }, 429, {2.0, 4.0}},
      {"commit fails", [](PlayRig& rig) {
         rig.routes.add("GET", listing, 200, "{}");
         rig.routes.set("POST", editsPath + "/e-1:commit", 400, R"({"error":{"message":"bad"}})");
       }, 400, {}},
  };
  for (const auto& c : cases) {
    PlayRig rig;
    routeWriteEdit(rig);
    c.route(rig);
    try {
      rig.client->pushListing("com.example.app", "en-US", {{"title", "x"}});
      FAIL() << c.name;
    } catch (const PlayHTTPError& error) {
      EXPECT_EQ(error.status(), c.status) << c.name;
    }
    EXPECT_EQ(rig.requestLines().back(), "DELETE " + editsPath + "/e-1") << c.name;
    EXPECT_EQ(rig.recordedSleeps(), c.sleeps) << c.name;
  }
}

TEST(PlayListingPush, EditWithoutIdAndMissingKeyAreReportedWithoutADelete) {
  PlayRig rig;
  rig.routes.add("POST", editsPath, 200, "[]");
  try {
    rig.client->pushListing("com.example.app", "en-US", {});
    FAIL();
  } catch (const PlayHTTPError& error) {
    EXPECT_EQ(error.status(), 502);
  }
  EXPECT_EQ(rig.transport->requestCount(), 1u);

  PlayRig noKey;
  noKey.keyPath.reset();
  EXPECT_THROW(noKey.client->pushListing("com.example.app", "en-US", {}), PlayWriteError);
  EXPECT_EQ(noKey.transport->requestCount(), 0u);
}

TEST(PlayListingPush, LanguageThatWouldLeaveItsSegmentIsEncoded) {
  PlayRig rig;
  routeWriteEdit(rig);
  rig.routes.add("GET", "/applications/com.example.app/edits/e-1/listings/..%2F..%2Fx", 200, "{}");
  rig.routes.add("PUT", "/applications/com.example.app/edits/e-1/listings/..%2F..%2Fx", 200, "{}");
  rig.client->pushListing("com.example.app", "../../x", {});
  EXPECT_EQ(rig.requestLines()[1], "GET /applications/com.example.app/edits/e-1/listings/..%2F..%2Fx");

  PlayRig dots;
  routeWriteEdit(dots);
  EXPECT_THROW(dots.client->pushListing("com.example.app", "..", {}), PlayHTTPError);
  EXPECT_EQ(dots.requestLines(), (std::vector<std::string>{"POST " + editsPath, "DELETE " + editsPath + "/e-1"}));
}

TEST(PlayDataSafety, PostsTheCSVAndKeepsTextMembers) {
  PlayRig rig;
  rig.routes.add("POST", "/applications/com.example.app/dataSafety", 200, R"({"a":"b","n":1,"o":{},"z":null})");
  EXPECT_EQ(rig.client->submitDataSafety("com.example.app", "Question,Answer\nq,\"a\"\n"),
            (std::map<std::string, std::string>{{"a", "b"}}));
  const auto request = rig.transport->request(0);
  EXPECT_EQ(JSONValue::parse(request.body), JSONValue::object({{"safetyLabels", "Question,Answer\nq,\"a\"\n"}}));
  EXPECT_EQ(rig.counted(), 1);

  PlayRig empty;
  empty.routes.add("POST", "/applications/com.example.app/dataSafety", 200, R"({"n":1})");
  EXPECT_TRUE(empty.client->submitDataSafety("com.example.app", "").empty());
  EXPECT_EQ(JSONValue::parse(empty.transport->request(0).body), JSONValue::object({{"safetyLabels", ""}}));

  PlayRig limited;
  limited.routes.add("POST", "/applications/com.example.app/dataSafety", 429, "{}");
  try {
    limited.client->submitDataSafety("com.example.app", "x");
    FAIL();
  } catch (const PlayHTTPError& error) {
    EXPECT_EQ(error.status(), 429);
  }
  EXPECT_EQ(limited.recordedSleeps(), (std::vector<double>{2.0, 4.0}));

  PlayRig missing;
  missing.routes.add("POST", "/applications/com.example.app/dataSafety", 404, "{}");
  EXPECT_THROW(missing.client->submitDataSafety("com.example.app", "x"), PlayHTTPError);
}

}  // namespace
}  // namespace tw
