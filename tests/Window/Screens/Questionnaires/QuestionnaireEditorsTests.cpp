// The editors that write answers through the tab model: a guide's answer rows and the age
// rating form, over a real project folder and the real container.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Questionnaires/AgeRatingModal.hpp"
#include "Tidewell/Window/Screens/Questionnaires/AnswerRowView.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTabModel.hpp"
#include "tests/Window/Screens/Questionnaires/QuestionnairesTestProject.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;

class QuestionnaireEditorsTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
    project_.root = home_ / "projects" / "alpha";
    std::filesystem::create_directories(project_.root);
  }

  std::unique_ptr<QuestionnairesTabModel> loadedModel(Platform platform) {
    auto model = std::make_unique<QuestionnairesTabModel>(services_, project_.app(), platform);
    bool done = false;
    model->refresh([&] { done = true; });
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return model;
  }

  testing::QuestionnairesTestProject project_;
};

TEST_F(QuestionnaireEditorsTest, AnAnswerRowIsDirtyOnlyWhileItsEditDiffersFromTheStoredAnswer) {
  project_.androidAnswers();
  auto model = loadedModel(Platform::android);
  AnswerRowView row(*model, {"publishing.locale", "string", std::nullopt}, std::nullopt);
  auto* field = row.findChild<QLineEdit*>("section-guide-answer-publishing.locale");
  auto* save = row.findChild<QPushButton*>("section-guide-save-publishing.locale");
  ASSERT_TRUE(field && save);
  EXPECT_EQ(field->text().toStdString(), "en-US") << "seeded from the stored answer";
  EXPECT_FALSE(save->isEnabled());

  QTest::keyClicks(field, "x");
  EXPECT_TRUE(row.isDirty());
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_FALSE(row.isDirty()) << "back to the stored value";

  QTest::keyClicks(field, "-GB");
  ASSERT_TRUE(save->isEnabled());
  save->click();
  EXPECT_FALSE(save->isEnabled()) << "while the write runs";
  QTest::keyClicks(field, "!");  // typed during the save
  ASSERT_TRUE(pumpUntil([&] { return !row.pending(); }));
  EXPECT_EQ(model->answerValue("publishing.locale"), OrderedJSON("en-US-GB"));
  EXPECT_TRUE(row.isDirty()) << "the later edit stays unsaved";

  // A change from elsewhere leaves the dirty row's edit alone.
  bool saved = false;
  model->saveAnswer("publishing.locale", OrderedJSON("fr-FR"), [&](bool) { saved = true; });
  ASSERT_TRUE(pumpUntil([&] { return saved; }));
  EXPECT_EQ(field->text().toStdString(), "en-US-GB!");
}

TEST_F(QuestionnaireEditorsTest, AChoiceRowKeepsAStoredValueOutsideItsOptionsSelectable) {
  project_.write("ios-answers.json", R"({"age_rating": {"violence_realistic": "sometimes"}})");
  auto model = loadedModel(Platform::ios);
  AnswerRowView row(*model, {"age_rating.violence_realistic", "enum", std::vector<std::string>{"none", "infrequent", "frequent"}},
                    std::nullopt);
  auto* menu = row.findChild<QComboBox*>("section-guide-answer-age_rating.violence_realistic");
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->count(), 4);
  EXPECT_EQ(menu->itemText(0).toStdString(), "sometimes");
  EXPECT_EQ(menu->currentIndex(), 0);
}

TEST_F(QuestionnaireEditorsTest, TheAgeRatingFormSavesKeepingOtherPairsAndSubmitsOnlyAfterAWrite) {
  project_.write("ios-answers.json",
                 R"({"age_rating": {"asc": {"note": "kept", "violenceRealistic": "INFREQUENT", "lootBox": "maybe"}}})");
  auto model = loadedModel(Platform::ios);
  AgeRatingModal form(*model, [] {});
  form.show();
  EXPECT_EQ(form.form().frequencies.at("violenceRealistic"), "INFREQUENT");
  EXPECT_TRUE(form.findChild<QWidget*>("age-rating-unshown")) << "lootBox's value is listed, not dropped";
  auto* save = form.findChild<QPushButton*>("age-rating-save");
  EXPECT_FALSE(save->isEnabled());

  // Submitting while a saved value cannot be shown sends nothing.
  form.findChild<QPushButton*>("age-rating-submit")->click();
  ASSERT_TRUE(form.submitError());
  EXPECT_NE(form.submitError()->find("can't show"), std::string::npos);

  form.findChild<QAbstractButton*>("age-rating-flag-gambling")->click();
  EXPECT_TRUE(form.dirty());
  form.findChild<QPushButton*>("age-rating-save")->click();
  ASSERT_TRUE(pumpUntil([&] { return !form.saving(); }));
  EXPECT_FALSE(form.dirty());
  const std::string written = project_.read("ios-answers.json");
  EXPECT_NE(written.find("\"note\": \"kept\""), std::string::npos);
  EXPECT_NE(written.find("\"lootBox\": \"maybe\""), std::string::npos);
  EXPECT_NE(written.find("\"gambling\": true"), std::string::npos);
  EXPECT_NE(written.find("\"contests\": \"NONE\""), std::string::npos);

  // Choosing a value for the listed question clears the list; without a bundle id in the project
  // the submission fails with the service's text and the form keeps its state.
  form.setFlag("lootBox", false);
  form.findChild<QPushButton*>("age-rating-submit")->click();
  ASSERT_TRUE(pumpUntil([&] { return !form.submitting(); }));
  ASSERT_TRUE(form.submitError());
  EXPECT_NE(form.submitError()->find("iOS bundle id not found"), std::string::npos) << *form.submitError();
  EXPECT_NE(project_.read("ios-answers.json").find("\"lootBox\": false"), std::string::npos) << "saved first";
  EXPECT_FALSE(form.submitResponse());
}

}  // namespace
}  // namespace tw
