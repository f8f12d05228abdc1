#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Agents/RequestCardState.hpp"

namespace tw {
namespace {

AgentQuestion question(const char* id, bool multi, std::initializer_list<const char*> labels) {
  AgentQuestion q;
  q.id = id;
  q.question = std::string("Which ") + id + "?";
  q.multiSelect = multi;
  for (const char* label : labels) q.options.push_back({label, ""});
  return q;
}

TEST(QuestionCardStateTest, OneSingleSelectQuestionSubmitsOnItsChoiceWithOtherTextLast) {
  QuestionCardState state({question("q1", false, {"A", "B"})});
  EXPECT_FALSE(state.showsAnswerButton());
  EXPECT_TRUE(state.choose("q1", "B"));
  EXPECT_EQ(state.answers(), (QuestionCardState::Answers{{"q1", {"B"}}}));
  EXPECT_TRUE(state.choose("q1", "B")) << "choosing the chosen label again keeps it";
  EXPECT_TRUE(state.isPicked("q1", "B"));
  state.setOther("q1", "  also this \n");
  EXPECT_TRUE(state.showsAnswerButton());
  state.choose("q1", "A");
  EXPECT_EQ(state.answers(), (QuestionCardState::Answers{{"q1", {"A", "also this"}}}));
}

TEST(QuestionCardStateTest, MultiSelectKeepsOptionOrderAndEveryQuestionMustBeAnswered) {
  QuestionCardState state({question("q1", true, {"A", "B", "C"}), question("q2", false, {"X", "Y"})});
  EXPECT_TRUE(state.showsAnswerButton());
  EXPECT_FALSE(state.choose("q1", "C"));
  EXPECT_FALSE(state.choose("q1", "A"));
  EXPECT_FALSE(state.choose("q1", "B"));
  EXPECT_FALSE(state.choose("q1", "B")) << "a second click unpicks";
  state.setOther("q2", "   ");
  EXPECT_FALSE(state.complete()) << "blank Other text is no answer";
  EXPECT_EQ(state.answers().size(), 1u);
  state.setOther("q2", "Z");
  ASSERT_TRUE(state.complete());
  EXPECT_EQ(state.answers(), (QuestionCardState::Answers{{"q1", {"A", "C"}}, {"q2", {"Z"}}}));
  EXPECT_FALSE(state.choose("q9", "A")) << "an unknown question changes nothing";
}

TEST(PermissionPreviewTest, ALineStartingWithASignMakesTheDetailADiff) {
  const std::pair<const char*, bool> cases[] = {
      {"+added", true},
      {"prose\n-removed\nmore prose", true},
      {"plain prose\nover lines", false},
      {" +indented plus", false},
      {"\n\n", false},
  };
  for (const auto& [detail, diff] : cases) EXPECT_EQ(permissionDetailIsDiff(detail), diff) << detail;
}

}  // namespace
}  // namespace tw
