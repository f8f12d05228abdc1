// The one-line outcome of a signing run: which steps count, which failure is named, and its tone.
#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Signing/SkillRunSummary.hpp"

namespace tw::testing {
namespace {

using S = SkillStepStatus;
using Tone = SkillRunSummary::Tone;

TEST(SkillRunSummaryTest, CountsOnlyStepsThatRanAndNamesTheFirstFailure) {
  struct Case {
    std::vector<SkillRunSummary::Step> steps;
    std::optional<std::pair<std::string, Tone>> expected;
  };
  const std::vector<Case> cases = {
      {{{"key.properties", S::ok, {}}, {"scaffold", S::ok, {}}}, {{"2 of 2 steps succeeded", Tone::ok}}},
      {{{"key.properties", S::err, "bad"}, {"scaffold", S::ok, {}}},
       {{"1 of 2 steps succeeded — key.properties: bad", Tone::warn}}},
      {{{"key.properties", S::err, {}}, {"scaffold", S::skip, {}}},
       {{"0 of 1 step succeeded — key.properties: failed", Tone::err}}},
      {{{"Appfile", S::ok, {}}, {"bundle id", S::skip, {}}, {"scaffold", S::ok, {}}}, {{"2 of 2 steps succeeded", Tone::ok}}},
      {{{"Appfile", S::ok, {}}, {"bundle id", S::err, {}}, {"scaffold", S::ok, {}}},
       {{"2 of 3 steps succeeded — bundle id: failed", Tone::warn}}},
      {{{"Appfile", S::err, "one"}, {"bundle id", S::err, "two"}}, {{"0 of 2 steps succeeded — Appfile: one", Tone::err}}},
      {{{"Appfile", S::err, ""}, {"scaffold", S::running, {}}}, {{"0 of 1 step succeeded — Appfile: ", Tone::err}}},
      {{{"Appfile", S::ok, {}}, {"scaffold", S::skip, {}}}, {{"1 of 1 step succeeded", Tone::ok}}},
      {{{"a", S::idle, {}}, {"b", S::running, {}}, {"c", S::skip, {}}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& test : cases) {
    const auto summary = SkillRunSummary::summarize(test.steps);
    ASSERT_EQ(summary.has_value(), test.expected.has_value());
    if (!summary) continue;
    EXPECT_EQ(summary->text, test.expected->first);
    EXPECT_EQ(summary->tone, test.expected->second) << summary->text;
  }
}

}  // namespace
}  // namespace tw::testing
