// How the section guides' prose and the answers they name are read for display: step prefixes,
// the wizard's parse, screens and runs, navigation lines, and the answer badges and chips.
#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Questionnaires/AnswerDisplay.hpp"
#include "Tidewell/Window/Screens/Questionnaires/GuideStepText.hpp"

namespace tw {
namespace {

GuideStep step(const char* prose, std::vector<AnswerRef> answers = {}) { return {prose, std::move(answers), {}}; }

TEST(GuideStepText, StepPrefixesAreCaseInsensitiveAndNeedSpaceBeforeTheNumber) {
  EXPECT_EQ(guideStepPrefix("step 3: Field"), std::make_pair(std::int64_t{3}, std::string("Field")));
  EXPECT_EQ(guideStepPrefix("  Step 12 \u2014 Rest"), std::make_pair(std::int64_t{12}, std::string("Rest")));
  EXPECT_EQ(guideStepPrefix("Step 4"), std::make_pair(std::int64_t{4}, std::string()));
  EXPECT_FALSE(guideStepPrefix("Step3 Field"));
  EXPECT_FALSE(guideStepPrefix("Click Step 3"));
  EXPECT_FALSE(guideStepPrefix("Step 99999999999999999999 x")) << "too large for 64 bits";
}

TEST(GuideStepText, ParseSplitsSubsectionFieldAndDescription) {
  using Parsed = ParsedStepItem::Parsed;
  EXPECT_EQ(ParsedStepItem::parse("Step 2 \u2014 A \u00b7 B \u2014 C"), (Parsed{2, "A", "B", "C"}));
  EXPECT_EQ(ParsedStepItem::parse("Step 2 \u2014 B \u2014 C"), (Parsed{2, std::nullopt, "B", "C"}));
  EXPECT_EQ(ParsedStepItem::parse("B"), (Parsed{std::nullopt, std::nullopt, "B", std::nullopt}));
  EXPECT_EQ(ParsedStepItem::parse("A \u00b7 B \u00b7 C"), (Parsed{std::nullopt, "A", "B \u00b7 C", std::nullopt}));
  EXPECT_EQ(ParsedStepItem::parse("B \u2014 "), (Parsed{std::nullopt, std::nullopt, "B", ""}));
  EXPECT_EQ(ParsedStepItem::parse("A \u00b7 B \u2014 "), (Parsed{std::nullopt, "A", "B \u2014", std::nullopt}))
      << "after the subsection the text is trimmed, so the dash is no separator";
}

TEST(GuideStepText, ListRowsGroupNeighboursAndNumberLooseRowsApart) {
  SectionGuide guide;
  guide.steps = {step("Step 1 \u2014 a"), step("Step 1 \u2014 b"), step("Step 2 \u2014 c"), step("Step 1 \u2014 d"),
                 step("loose"), step("Step 1 \u2014 e"), step("loose again")};
  const auto rows = guideStepListRows(guide);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_TRUE(rows[0].group && rows[0].num == 1 && rows[0].items.size() == 2);
  EXPECT_TRUE(rows[1].group && rows[1].num == 2);
  EXPECT_TRUE(rows[2].group && rows[2].num == 1 && rows[2].items.front().first == "d");
  EXPECT_TRUE(!rows[3].group && rows[3].num == 1);
  EXPECT_TRUE(!rows[5].group && rows[5].num == 2);
}

TEST(GuideStepText, WizardBucketsSortByNumberAndCarryUnnumberedStepsForward) {
  const std::vector<GuideStep> steps{step("intro"), step("Step 3 \u2014 x"), step("Step 1 \u2014 y"), step("after"),
                                     step("Step 3 \u2014 z")};
  const auto buckets = makeWizardBuckets(steps);
  ASSERT_EQ(buckets.size(), 2u);
  EXPECT_EQ(buckets[0].num, 1);
  EXPECT_EQ(buckets[0].items.size(), 2u) << "the unnumbered step after step 1 joins it";
  EXPECT_EQ(buckets[1].items.size(), 2u);
  EXPECT_EQ(buckets[1].items[1].fieldTitle, "z");
  EXPECT_TRUE(makeWizardBuckets({step("no numbers")}).empty());
}

TEST(GuideStepText, TheAgeRatingGuideHasSevenScreensAndItsRadioRuns) {
  const SectionGuide* guide = SectionGuide::guide("age_rating", Platform::ios);
  ASSERT_TRUE(guide);
  const auto buckets = makeWizardBuckets(guide->steps);
  ASSERT_EQ(buckets.size(), 7u);
  const auto groups = wizardSubsectionGroups(buckets[0].items);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, std::optional<std::string>("In-App Controls"));
  const auto runs = wizardRuns(groups[1].items);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].options.front().columnLabel(), "NO");
  EXPECT_EQ(wizardRuns(buckets[1].items).front().options.back().columnLabel(), "FREQUENT");
  EXPECT_EQ(wizardTitle(guide->title.value_or("")), "Age Rating");
  EXPECT_EQ(wizardTitle("A (b) c"), "A (b) c");

  // bool, bool, enum, bool: three tables.
  const std::vector<GuideStep> mixed{step("x", {{"a.b", "bool", {}}}), step("y", {{"a.c", "bool", {}}}),
                                     step("z", {{"a.d", "enum", std::vector<std::string>{"none", "infrequent", "frequent"}}}),
                                     step("w", {{"a.e", "bool", {}}})};
  std::vector<ParsedStepItem> items;
  for (const auto& s : mixed) items.push_back({&s, 1, std::nullopt, s.prose, std::nullopt});
  const auto mixedRuns = wizardRuns(items);
  ASSERT_EQ(mixedRuns.size(), 3u);
  EXPECT_EQ(mixedRuns[0].items.size(), 2u);
}

TEST(GuideStepText, SubsectionSymbolsByTitleThenBySubstring) {
  EXPECT_STREQ(wizardSubsectionSymbol(std::string("Violence")), "exclamationmark.triangle");
  EXPECT_STREQ(wizardSubsectionSymbol(std::string("Screen Time Controls")), "gearshape");
  EXPECT_STREQ(wizardSubsectionSymbol(std::string("Other")), "info.circle");
  EXPECT_STREQ(wizardSubsectionSymbol(std::nullopt), "info.circle");
}

TEST(GuideStepText, NavigationLinesLoseTheirWrittenNumbers) {
  EXPECT_EQ(navigationSteps("1. First\n\n2.  Second\n"), (std::vector<std::string>{"First", "Second"}));
}

TEST(AnswerDisplay, SummariesFollowTheValueAndTheConsoleChoice) {
  const ChoiceRenderer yesNo{ChoiceRenderer::Kind::yesNo, {}, {}};
  const ChoiceRenderer trueIs{ChoiceRenderer::Kind::trueIs, "All functionality available", "Restricted access"};
  struct Case {
    std::optional<OrderedJSON> value;
    std::optional<ChoiceRenderer> choice;
    std::string expected;
  };
  for (const auto& [value, choice, expected] : std::vector<Case>{
           {std::nullopt, std::nullopt, "(unset)"},
           {OrderedJSON(nullptr), yesNo, "(unset)"},
           {OrderedJSON(std::string(40, 'a')), std::nullopt, std::string(40, 'a')},
           {OrderedJSON(std::string(41, 'a')), std::nullopt, std::string(38, 'a') + "\u2026"},
           {OrderedJSON(OrderedJSON::Array{}), std::nullopt, "[ ] empty"},
           {OrderedJSON(OrderedJSON::Array{OrderedJSON(1)}), std::nullopt, "[ 1 item ]"},
           {OrderedJSON::object(), std::nullopt, "{ 0 keys }"},
           {OrderedJSON(true), std::nullopt, "true"},
           {OrderedJSON(true), yesNo, "Yes"},
           {OrderedJSON(false), trueIs, "Restricted access"},
           {OrderedJSON("x"), trueIs, "\u2014"},
           {OrderedJSON(3.0), std::nullopt, "3.0"},
           {OrderedJSON(2.5), std::nullopt, "2.5"},
       }) {
    EXPECT_EQ(answerSummary(value, choice), expected);
  }
}

TEST(AnswerDisplay, ReviewMarkersAndChips) {
  EXPECT_TRUE(containsReviewMarker(OrderedJSON::parse(R"({"a": {"b": ["x", "__REVIEW__ why"]}})")));
  EXPECT_TRUE(containsReviewMarker(OrderedJSON(OrderedJSON::Array{})));
  EXPECT_FALSE(containsReviewMarker(OrderedJSON::object()));
  const auto labels = chipLabels(OrderedJSON::parse(
      R"([{"name": "", "id": "x1"}, {"p": 1, "q": 2, "r": 3, "s": 4}, {"p": 1, "q": 2}, [1], null, {}])"));
  EXPECT_EQ(labels, (std::vector<std::string>{"x1", "p, q, r, \u2026", "p, q", "[\u2026]", "\u2014", "{}"}));
  EXPECT_FALSE(chipLabels(OrderedJSON("text")));
  EXPECT_EQ(purposeDisplayName("account_management"), "Account Management");
  EXPECT_EQ(purposeDisplayName("analytics"), "Analytics");
  EXPECT_EQ(frequencyDisplayName("Frequent"), "Frequent");
  EXPECT_EQ(answerLeafKey("data_safety.deletion_mechanism.url"), "url");
  EXPECT_EQ(answerLeafKey("..."), "");
}

TEST(AnswerDisplay, DataTypeRowsSkipMalformedElements) {
  const auto items = OrderedJSON::parse(
      R"([{"type": "email", "purposes": ["analytics", 3], "shared": "yes", "linked_to_user": true}, {"type": 4}, "x"])");
  const auto rows = dataTypeRows(*items.arrayValue());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].purposes, (std::vector<std::string>{"analytics"}));
  EXPECT_FALSE(rows[0].shared);
  EXPECT_EQ(rows[0].linked, std::optional<bool>(true));
}

}  // namespace
}  // namespace tw
