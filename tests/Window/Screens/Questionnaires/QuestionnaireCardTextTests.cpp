// What the section cards and the validation banner derive from an answers snapshot.
#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Questionnaires/SectionCardValues.hpp"
#include "Tidewell/Window/Screens/Questionnaires/ValidationBannerValues.hpp"

namespace tw {
namespace {

QuestionnaireStateSnapshot snapshot(const char* answers) {
  QuestionnaireStateSnapshot state;
  state.answers = OrderedJSON::parse(answers);
  state.exists = true;
  return state;
}

TEST(SectionCardValues, StatusFollowsSubmissionAnswerAndMarkers) {
  auto state = snapshot(R"({"ads": {"contains_ads": true}, "health": null, "content_rating": {"x": 1}})");
  state.reviewMarkers = {{"ads", "decide"}, {"ads.contains_ads", "check"}, {"adsx.y", "not ads"}};
  state.submissions = {{"health", "submitted"}, {"content_rating", "drafting"}};
  state.submissionSources = {{"health", "inferred:READY_FOR_SALE: 1.2"}};

  const auto ads = SectionCardValues::make("ads", state);
  EXPECT_EQ(ads.markers.size(), 2u) << "the marker of another section that merely starts with ads is not its";
  EXPECT_EQ(ads.status, "drafting");
  const auto rating = SectionCardValues::make("content_rating", state);
  EXPECT_EQ(rating.status, "ready");
  EXPECT_FALSE(rating.submitted) << "only the word submitted counts";
  const auto health = SectionCardValues::make("health", state);
  EXPECT_EQ(health.status, "submitted");
  EXPECT_EQ(health.statusLabel, "submitted (inferred)");
  EXPECT_FALSE(health.hasAnswer);
  for (const char* id : {"target_audience", "publishing"}) {
    EXPECT_EQ(SectionCardValues::make(id, state).status, "empty") << id;
  }
  EXPECT_EQ(SectionCardValues::make("ads", snapshot("[1]")).status, "empty");
}

TEST(SectionCardValues, InferredHelpKeepsTheDescriptionsColonsButSqueezesRuns) {
  EXPECT_EQ(SectionCardValues::inferredHelp("inferred:READY_FOR_SALE::v1.2:"),
            "Inferred from App Store Connect: a version is READY_FOR_SALE:v1.2 — Apple only accepts a version once "
            "its App Information is complete. Unmark to override.");
}

TEST(ValidationBannerValues, ShowsNothingPassedOrTheIssuesOfTheEffectiveResult) {
  using Kind = ValidationBannerValues::Kind;
  auto state = snapshot("{}");
  EXPECT_EQ(ValidationBannerValues::make(state, std::nullopt, "answers.json").kind, Kind::hidden);

  state.validation = AnswersValidationResult::from({{"ads", "soft issue", "error"}});
  const auto passed = ValidationBannerValues::make(state, AnswersValidationResult{}, "answers.json");
  EXPECT_EQ(passed.kind, Kind::passed) << "a strict result hides the soft issues";

  state.validation = {};
  state.reviewMarkers = {{"ads", "a"}, {"health", "b"}};
  const auto markers = ValidationBannerValues::make(state, std::nullopt, "answers.json");
  ASSERT_EQ(markers.kind, Kind::caution);
  ASSERT_EQ(markers.lines.size(), 1u);
  EXPECT_EQ(markers.lines[0].text, "Review markers · 2 — search answers.json for __REVIEW__");

  state.reviewMarkers.clear();
  const auto failed = ValidationBannerValues::make(state, AnswersValidationResult{false, {}}, "answers.json");
  EXPECT_EQ(failed.kind, Kind::critical);
  EXPECT_EQ(failed.lines.at(0).text, "Could not validate — the validator exited without a report");

  for (const std::size_t count : {6u, 7u}) {
    std::vector<ValidationIssue> issues;
    for (std::size_t i = 0; i < count; ++i) issues.push_back({i == 0 ? "" : "ads.x", "bad", "error"});
    const auto many = ValidationBannerValues::make(state, AnswersValidationResult::from(issues), "answers.json");
    EXPECT_EQ(many.lines.front().text, "Strict validation issues · " + std::to_string(count));
    EXPECT_EQ(many.lines.at(1).path, "(top)");
    const bool hasMore = many.lines.back().style == ValidationBannerValues::Line::Style::more;
    EXPECT_EQ(hasMore, count == 7u);
    if (hasMore) EXPECT_EQ(many.lines.back().text, "+ 1 more");
    EXPECT_EQ(many.lines.size(), 1 + 6 + (count == 7u ? 1u : 0u));
  }
}

}  // namespace
}  // namespace tw
