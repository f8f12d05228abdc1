// The feature-request reply sheet over its model with faked hand-offs: the phases' pages and
// buttons, the manual paste, the agent's name and closing. Screenshots for review.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Agents/FeatureReplySheet.hpp"
#include "tests/Window/Screens/Reviews/ReviewReplyFixture.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

using Kind = CSHandoffPhase::Kind;

class FeatureReplySheetTest : public ::testing::Test, public ReviewReplyFixture {
 protected:
  void SetUp() override { offscreenApplication(); }

  FeatureReplySheet& open(std::string agent = "Claude") {
    auto model = std::make_shared<FeatureReplyModel>(deps(CSMarkerKind::featureReply), app_);
    sheet_ = std::make_unique<FeatureReplySheet>(model, [agent] { return agent; }, [this] { ++closed_; });
    sheet_->show();
    return *sheet_;
  }

  template <class T = QWidget>
  T* child(const char* name) const {
    return sheet_->findChild<T*>(QString::fromLatin1(name));
  }
  bool shown(const char* name) const { return child(name) && child(name)->isVisible(); }

  std::unique_ptr<FeatureReplySheet> sheet_;
  int closed_ = 0;
};

TEST(FeatureReplyAgentNameTest, OnlyExactlyCodexNamesCodex) {
  EXPECT_EQ(FeatureReplySheet::agentDisplayName("codex"), "Codex");
  for (const auto& other : {std::optional<std::string>{}, std::optional<std::string>("Codex"),
                                                 std::optional<std::string>("claude"), std::optional<std::string>("")}) {
    EXPECT_EQ(FeatureReplySheet::agentDisplayName(other), "Claude");
  }
}

TEST_F(FeatureReplySheetTest, FromTheFormThroughAnErrorBackWithEverythingKept) {
  auto& sheet = open("Codex");
  ASSERT_TRUE(shown("reply-sheet-input"));
  EXPECT_TRUE(shown("reply-sheet-generate"));
  saveScreenshot(&sheet, "agents-feature-reply-input");
  child<QPushButton>("reply-sheet-generate")->click();
  ASSERT_TRUE(shown("reply-sheet-validation"));
  EXPECT_EQ(child<QLabel>("reply-sheet-validation")->text(), "Paste the feature-request email first.");

  child<QPlainTextEdit>("reply-sheet-input")->setPlainText("Could you add <b>dark mode</b>?");
  child<QLineEdit>("reply-sheet-name")->setText("Ada");
  failure_ = "no agent is set up";
  child<QPushButton>("reply-sheet-generate")->click();
  ASSERT_EQ(sheet.model().phase().kind, Kind::error);
  EXPECT_TRUE(shown("reply-sheet-error"));
  EXPECT_FALSE(shown("reply-sheet-generate"));
  auto manual = sheet.findChildren<QPlainTextEdit*>("reply-sheet-manual-text");
  ASSERT_FALSE(manual.isEmpty());
  QPushButton* use = nullptr;
  for (auto* button : sheet.findChildren<QPushButton*>("reply-sheet-use-manual")) {
    if (button->isVisible()) use = button;
  }
  ASSERT_NE(use, nullptr);
  sheet.model().setManualText(" \n ");
  EXPECT_FALSE(use->isEnabled());
  sheet.model().setManualText("x");
  EXPECT_TRUE(use->isEnabled());
  saveScreenshot(&sheet, "agents-feature-reply-error");

  child<QPushButton>("reply-sheet-back-to-input")->click();
  EXPECT_EQ(sheet.model().phase().kind, Kind::input);
  EXPECT_EQ(child<QPlainTextEdit>("reply-sheet-input")->toPlainText(), "Could you add <b>dark mode</b>?");
  EXPECT_EQ(child<QLineEdit>("reply-sheet-name")->text(), "Ada");
}

TEST_F(FeatureReplySheetTest, TheResultShowsMemoAndReplyAndClosingTearsDown) {
  auto& sheet = open("Codex");
  sheet.model().setEmailBody("Dark mode?");
  sheet.model().start();
  ASSERT_EQ(sheet.model().phase().kind, Kind::waiting);
  EXPECT_TRUE(shown("reply-sheet-waiting"));
  EXPECT_TRUE(shown("reply-sheet-elapsed"));
  bool namesCodex = false;
  for (auto* label : sheet.findChildren<QLabel*>()) namesCodex = namesCodex || label->text().contains("Codex panel");
  EXPECT_TRUE(namesCodex);
  store().writeMarkdown(CSMarkerKind::featureReply, "<i>memo</i>\n" + std::string(FeatureReplyModel::separator) + "\nCafe\u0301\r\nBye");
  store().writeDone(CSMarkerKind::featureReply, "feature-reply", "now", {});
  pass(std::chrono::milliseconds(1500));
  ASSERT_EQ(sheet.model().phase().kind, Kind::ready);
  EXPECT_EQ(child<QLabel>("reply-sheet-memo")->text(), "<i>memo</i>");
  EXPECT_EQ(child<QLabel>("reply-sheet-length")->text(), "10 chars") << "the combining accent and the CR count as their own";
  EXPECT_TRUE(shown("reply-sheet-copy") && shown("reply-sheet-reply-another"));
  child<QPushButton>("reply-sheet-copy")->click();
  EXPECT_EQ(clipboard_, "Cafe\u0301\r\nBye");
  saveScreenshot(&sheet, "agents-feature-reply-ready");

  child<QPushButton>("sheet-done")->click();
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(std::filesystem::exists(root_ / ".tovrik/cs/feature-reply/latest.md")) << "teardown ran";
}

}  // namespace
}  // namespace tw::testing
