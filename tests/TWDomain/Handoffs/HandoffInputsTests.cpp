#include <gtest/gtest.h>

#include "TWDomain/Handoffs/CSMarkerStore.hpp"
#include "TWDomain/Handoffs/CSReviewInbox.hpp"
#include "TWDomain/Handoffs/HandoffInputs.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/Thrown.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::TempDir;
using testsupport::writeText;
using Params = HandoffInputs::Params;

AgentError stagingErrorOf(const std::function<void()>& body) {
  return testsupport::thrown<AgentError>(body).value_or(AgentError(AgentError::Code::internalError, "none"));
}

struct StagingHarness {
  TempDir project;
  int privacyClears = 0;
  std::vector<std::int64_t> competitorDays;
  HandoffInputs inputs{makeDeps()};

  HandoffInputs::Deps makeDeps() {
    HandoffInputs::Deps deps;
    deps.stageCompetitors = [this](const std::string&, const fs::path&, std::int64_t days) {
      competitorDays.push_back(days);
    };
    deps.clearPrivacy = [this](const fs::path&) { ++privacyClears; };
    deps.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)); };
    return deps;
  }

  static AppSummary app(std::vector<Platform> platforms = {Platform::android}) {
    AppSummary summary;
    summary.id = "demo";
    summary.androidApplicationId = "com.example.demo";
    summary.platforms = std::move(platforms);
    return summary;
  }

  JSONValue stage(const std::string& feature, const Params& params, std::optional<AppSummary> withApp = app()) const {
    return inputs.stage(feature, withApp, project.path, params);
  }
  fs::path kindFolder(const char* kind) const { return project.path / ".tovrik/cs" / kind; }
};

TEST(HandoffInputs, ReviewReplyStagesTextAndMeta) {
  const StagingHarness harness;
  writeText(harness.kindFolder("review-reply") / "latest.done", "{}");
  const JSONValue summary = harness.stage("cs_review_reply", {{"text", JSONValue("Great app")},
                                                              {"platform", JSONValue("ios")},
                                                              {"rating", JSONValue(4)},
                                                              {"reviewerName", JSONValue("   ")},
                                                              {"reviewId", JSONValue(" r1\t")}});
  EXPECT_EQ(summary, JSONValue::parse(R"({"kind": "review-reply", "meta": {"appId": "demo", "pkg": "com.example.demo",
      "platform": "ios", "charCap": 5970, "rating": 4, "reviewId": "r1"}})"));
  EXPECT_EQ(readText(harness.kindFolder("review-reply") / "input.txt"), "Great app");
  EXPECT_FALSE(fs::exists(harness.kindFolder("review-reply") / "latest.done"));

  const JSONValue android = harness.stage("cs_review_reply", {{"text", JSONValue("ok")}, {"rating", JSONValue("4")}});
  EXPECT_EQ(*(*android["meta"])["charCap"], JSONValue(350));
  EXPECT_EQ(*(*android["meta"])["platform"], JSONValue("android"));
  EXPECT_EQ((*android["meta"])["rating"], nullptr);

  EXPECT_EQ(harness.stage("cs_review_reply", {{"text", JSONValue("x")}}, std::nullopt), JSONValue());
  EXPECT_EQ(stagingErrorOf([&] { harness.stage("cs_review_reply", {{"text", JSONValue("")}}); }).message,
            "the review text is required");
}

TEST(HandoffInputs, FeatureReplyNamesTheSender) {
  const StagingHarness harness;
  harness.stage("cs_feature_request_reply", {{"text", JSONValue("Add dark mode")}, {"senderName", JSONValue("  Ana ")}});
  EXPECT_EQ(readText(harness.kindFolder("feature-reply") / "input.txt"), "From: Ana\n\nAdd dark mode");
  EXPECT_EQ(JSONValue::parse(readText(harness.kindFolder("feature-reply") / "input.json")),
            JSONValue::parse(R"({"appId": "demo", "pkg": "com.example.demo"})"));
}

TEST(HandoffInputs, ReviewInboxChecksPlatformItemsAndWhatIsStaged) {
  const StagingHarness harness;
  struct Case {
    Params params;
    AgentError::Code code;
    std::string message;
  };
  const JSONValue review = JSONValue::parse(R"({"reviewId": "r1", "body": "nice", "rating": 5})");
  const std::vector<Case> cases{
      {{}, AgentError::Code::badInput, "platform is required"},
      {{{"platform", JSONValue("web")}}, AgentError::Code::badInput, "android or ios"},
      {{{"platform", JSONValue("ios")}, {"reviews", JSONValue::array()}}, AgentError::Code::preconditionFailed,
       "the review inbox is empty"},
      {{{"platform", JSONValue("ios")}}, AgentError::Code::preconditionFailed,
       "no reviews staged for ios \u2014 run reviews_inbox_fetch first or pass params.reviews"},
  };
  for (const Case& c : cases) {
    const AgentError error = stagingErrorOf([&] { harness.stage("cs_review_inbox", c.params); });
    EXPECT_EQ(error.code, c.code) << c.message;
    EXPECT_EQ(error.message, c.message);
  }
  const AgentError third = stagingErrorOf([&] {
    harness.stage("cs_review_inbox", {{"platform", JSONValue("ios")}, {"reviews", JSONValue::array({review, review, "x"})}});
  });
  EXPECT_EQ(third.detail.at("field"), JSONValue("params.reviews[2]"));

  writeText(harness.kindFolder("review-inbox") / "latest.done", "{}");
  EXPECT_EQ(harness.stage("cs_review_inbox", {{"platform", JSONValue("ios")}, {"reviews", JSONValue::array({review})}}),
            JSONValue::parse(R"({"kind": "review-inbox", "platform": "ios", "reviews": 1})"));
  EXPECT_FALSE(fs::exists(harness.kindFolder("review-inbox") / "latest.done"));
  // Without reviews, the inbox staged for that platform is used again; another platform's is not.
  EXPECT_EQ(*harness.stage("cs_review_inbox", {{"platform", JSONValue("ios")}})["reviews"], JSONValue(1));
  EXPECT_EQ(stagingErrorOf([&] { harness.stage("cs_review_inbox", {{"platform", JSONValue("android")}}); }).code,
            AgentError::Code::preconditionFailed);
}

TEST(HandoffInputs, CrashFixWritesTheCrashDetail) {
  const StagingHarness harness;
  writeText(harness.project.path / "pubspec.yaml", "name: demo\nversion: 1.4.2+17\n");
  EXPECT_EQ(stagingErrorOf([&] { harness.stage("cs_crash_fix", {{"crash", JSONValue("boom")}}); }).message,
            "the crash object is required");
  EXPECT_EQ(harness.stage("cs_crash_fix", {{"crash", JSONValue::parse(R"({"issue": "NPE"})")}}),
            JSONValue::parse(R"({"kind": "crash-fix"})"));
  const std::string text = readText(harness.kindFolder("crash-fix") / "input.json");
  EXPECT_NE(text.find("\n"), std::string::npos);  // pretty-printed
  EXPECT_EQ(JSONValue::parse(text), JSONValue::parse(R"({"schemaVersion": 1, "stagedAt": "2027-01-15T08:00:00Z",
      "source": "tovrik-crash-detail", "appId": "demo", "pkg": "com.example.demo", "iosBundleId": null,
      "firebaseProjectId": null, "currentVersion": "1.4.2", "crash": {"issue": "NPE"}})"));
}

TEST(HandoffInputs, MarkerFeaturesClearTheirOldResult) {
  StagingHarness harness;
  writeText(harness.project.path / ".tovrik/metadata-gen/ios/ko/all.done", "{}");
  EXPECT_EQ(harness.stage("metadata_writeback", {{"platform", JSONValue("ios")}, {"locale", JSONValue("ko-KR")}}),
            JSONValue::parse(R"({"kind": "metadata-gen", "platform": "ios", "locale": "ko", "scope": "all"})"));
  EXPECT_FALSE(fs::exists(harness.project.path / ".tovrik/metadata-gen/ios/ko/all.done"));
  EXPECT_EQ(stagingErrorOf([&] { harness.stage("metadata_writeback", {{"platform", JSONValue("ios")}}); }).message,
            "metadata_writeback needs platform and locale");

  EXPECT_EQ(harness.stage("privacy_policy_auto", {}, std::nullopt),
            JSONValue::parse(R"({"kind": "privacy", "cleared": true})"));
  EXPECT_EQ(harness.privacyClears, 1);
  harness.stage("competitor_analysis", {{"days", JSONValue(30)}});
  harness.stage("competitor_analysis", {});
  EXPECT_EQ(harness.competitorDays, (std::vector<std::int64_t>{30, 90}));

  EXPECT_EQ(harness.stage("regen_assets", {}), JSONValue());
  EXPECT_EQ(harness.stage("gpt_image2", {}), JSONValue::parse(R"({"kind": "gpt-image2"})"));
  EXPECT_FALSE(fs::exists(harness.project.path / ".tovrik/cs"));
}

}  // namespace
}  // namespace tw
