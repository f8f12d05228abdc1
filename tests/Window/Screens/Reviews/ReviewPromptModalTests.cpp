// The review-prompt answers: the text of lines handed to the skill, and the sheet's fields that
// appear with the mode and the gate.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include "Tidewell/Window/Kit/Controls/MenuPicker.hpp"
#include "Tidewell/Window/Kit/Controls/RadioPicker.hpp"
#include "Tidewell/Window/Kit/Controls/TWStepper.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewPromptModal.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

TEST(ReviewPromptAnswersTest, AnswersTextFollowsModeGateAndReward) {
  struct Case {
    ReviewPromptAnswers answers;
    const char* text;
  };
  const Case cases[] = {
      {{"detect", "exit_dialog", 9, "cash"}, "mode: detect"},
      {{"implement", "after_n_launches", 5, ""},
       "mode: implement\nengagement_gate: after_n_launches\nlaunches_n: 5\nreward: \"(none)\""},
      {{"implement", "exit_dialog", 5, " \n "}, "mode: implement\nengagement_gate: exit_dialog\nreward: \"(none)\""},
      {{"implement", "settings_entry", 5, "  a \"free\" month\nof pro \n"},
       "mode: implement\nengagement_gate: settings_entry\nreward: \"a 'free' month\nof pro\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answers.answersText(), c.text);
}

TEST(ReviewPromptModalTest, ImplementFieldsComeWithTheModeAndKeepTheirValues) {
  offscreenApplication();
  std::function<std::string()> handed;
  ReviewPromptModal sheet("Claude", [&](std::function<std::string()> answers, QWidget* parent) {
    handed = answers;
    return new QWidget(parent);
  });
  sheet.show();
  auto* gate = sheet.findChild<MenuPicker*>("review-prompt-gate");
  auto* launches = sheet.findChild<TWStepper*>("review-prompt-launches");
  ASSERT_TRUE(gate && launches);
  EXPECT_FALSE(gate->isVisible());
  EXPECT_EQ(handed(), "mode: detect");
  saveScreenshot(&sheet, "reviews-prompt-detect");

  auto* mode = sheet.findChild<RadioPicker*>("review-prompt-mode");
  mode->radioOptions()[1]->click();
  EXPECT_TRUE(gate->isVisible());
  EXPECT_TRUE(launches->isVisible());
  for (int i = 0; i < 60; ++i) launches->increment();
  EXPECT_EQ(sheet.answers().launchesN, 50);
  sheet.findChild<QPlainTextEdit*>("review-prompt-reward")->setPlainText("stickers");
  saveScreenshot(&sheet, "reviews-prompt-implement");
  EXPECT_EQ(handed(), "mode: implement\nengagement_gate: after_n_launches\nlaunches_n: 50\nreward: \"stickers\"");

  mode->radioOptions()[0]->click();
  EXPECT_FALSE(gate->isVisible());
  mode->radioOptions()[1]->click();
  EXPECT_EQ(sheet.answers().launchesN, 50);
}

}  // namespace
}  // namespace tw::testing
