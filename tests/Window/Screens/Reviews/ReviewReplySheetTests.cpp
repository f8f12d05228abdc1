// The single-review reply sheet offscreen over its model, with the agent's skill played by the
// test writing the hand-off files.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/Controls/TWDisclosureGroup.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Reviews/CSSheetParts.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewReplySheet.hpp"
#include "tests/Window/Screens/Reviews/ReviewReplyFixture.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

using Kind = CSHandoffPhase::Kind;

class ReviewReplySheetTest : public ::testing::Test, public ReviewReplyFixture {
 protected:
  void SetUp() override { offscreenApplication(); }

  ReviewReplySheet& show() {
    model_ = std::shared_ptr<ReviewReplyModel>(make());
    sheet_ = std::make_unique<ReviewReplySheet>(model_, [this] { return agent_; }, [this] { ++closed_; });
    sheet_->show();
    return *sheet_;
  }

  template <class T = QWidget>
  T* find(const char* name) const {
    return sheet_->findChild<T*>(QString::fromLatin1(name));
  }
  QString text(const char* name) const { return find<QLabel>(name)->text(); }
  void click(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }

  std::string agent_ = "Claude";
  std::shared_ptr<ReviewReplyModel> model_;
  std::unique_ptr<ReviewReplySheet> sheet_;
  int closed_ = 0;
};

TEST_F(ReviewReplySheetTest, PasteWaitTakeTheReplyAndCopyIt) {
  app_.platforms = {};
  auto& sheet = show();
  EXPECT_EQ(text("reply-sheet-title"), "Reply to Play Store Review");
  EXPECT_EQ(find<StatusBadge>("reply-sheet-phase")->text(), "ready to draft");
  EXPECT_EQ(text("reply-sheet-status"), "Cap: 350 chars (Play Store reply limit)");
  const auto& segments = find<SegmentedPicker>("reply-sheet-platform")->track()->segments();
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0]->option().label, "Play Store");
  EXPECT_TRUE(find<QWidget>("reply-sheet-history-empty") || find<QWidget>("reply-sheet-history-loading"));

  click("reply-sheet-generate");
  EXPECT_TRUE(find<QLabel>("reply-sheet-validation")->isVisible());
  EXPECT_EQ(text("reply-sheet-validation"), "Paste a review first.");
  saveScreenshot(&sheet, "reviews-reply-input");

  segments[1]->click();
  EXPECT_EQ(text("reply-sheet-title"), "Reply to App Store Review");
  EXPECT_EQ(text("reply-sheet-status"), "Cap: 5970 chars (App Store reply limit)");
  find<QPlainTextEdit>("reply-sheet-input")->setPlainText("<b>Crashes</b> when I open settings");
  find<QLineEdit>("reply-sheet-name")->setText("Ada");
  agent_ = "Codex";
  click("reply-sheet-generate");
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].params.at("platform"), JSONValue("ios"));
  EXPECT_EQ(requests_[0].params.at("reviewerName"), JSONValue("Ada"));
  EXPECT_EQ(find<StatusBadge>("reply-sheet-phase")->text(), "drafting");
  pass(std::chrono::seconds(12));
  EXPECT_EQ(text("reply-sheet-elapsed"), "12s");
  EXPECT_TRUE(find<QLabel>("reply-sheet-elapsed")->isVisible());
  EXPECT_TRUE(text("reply-sheet-status").isEmpty());
  EXPECT_FALSE(find<QPushButton>("reply-sheet-generate")->isVisible());
  EXPECT_FALSE(find<QPushButton>("reply-sheet-use-manual")->isEnabled());
  saveScreenshot(&sheet, "reviews-reply-waiting");

  skillAnswers("Sorry about that! <i>Fixed</i> in 2.1.");
  pass(std::chrono::milliseconds(1500));
  EXPECT_EQ(find<StatusBadge>("reply-sheet-phase")->text(), "ready");
  EXPECT_EQ(text("reply-sheet-reply"), "Sorry about that! <i>Fixed</i> in 2.1.");
  EXPECT_EQ(find<QLabel>("reply-sheet-reply")->textFormat(), Qt::PlainText);
  EXPECT_EQ(text("reply-sheet-length"), "38 / 5970 chars");
  EXPECT_EQ(text("reply-sheet-status"), "Reply ready: 38/5970 chars.");
  auto* history = find<TWDisclosureGroup>("reply-sheet-history-0");
  ASSERT_TRUE(history);
  EXPECT_EQ(history->label()->text(), "2026-12-17T10:00:00Z");
  EXPECT_TRUE(pumpUntil([&] { return history->isVisible(); }));
  saveScreenshot(&sheet, "reviews-reply-ready");
  click("reply-sheet-copy");
  EXPECT_EQ(clipboard_, "Sorry about that! <i>Fixed</i> in 2.1.");

  click("reply-sheet-reply-another");
  EXPECT_EQ(find<QPlainTextEdit>("reply-sheet-input")->toPlainText(), "");
  EXPECT_EQ(text("reply-sheet-title"), "Reply to App Store Review");
  click("sheet-done");
  EXPECT_EQ(closed_, 1);
}

TEST_F(ReviewReplySheetTest, WhileTheHandoffStartsGenerateNamesTheAgentAndPulsesAtAFixedWidth) {
  auto& sheet = show();
  auto* generate = find<QPushButton>("reply-sheet-generate");
  const int idleWidth = generate->minimumWidth();
  find<QPlainTextEdit>("reply-sheet-input")->setPlainText("Love it");
  holdWork_ = true;
  click("reply-sheet-generate");
  ASSERT_TRUE(model_->starting());
  EXPECT_EQ(generate->text(), QString::fromUtf8("Starting Claude…"));
  EXPECT_FALSE(generate->isEnabled());
  EXPECT_EQ(generate->minimumWidth(), idleWidth);
  EXPECT_GE(generate->minimumWidth(), generate->sizeHint().width());
  auto* pulse = generate->findChild<QVariantAnimation*>();
  ASSERT_TRUE(pulse);
  EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
  saveScreenshot(&sheet, "reviews-reply-starting");

  for (auto& job : std::exchange(held_, {})) job();
  EXPECT_FALSE(model_->starting());
  EXPECT_EQ(pulse->state(), QAbstractAnimation::Stopped);
}

TEST_F(ReviewReplySheetTest, ErrorsOfferTheWayBackAndTheHandPastedReply) {
  auto& sheet = show();
  find<QPlainTextEdit>("reply-sheet-input")->setPlainText("Great app");
  failure_ = "the agent could not be started";
  click("reply-sheet-generate");
  EXPECT_EQ(find<StatusBadge>("reply-sheet-phase")->text(), "error");
  EXPECT_TRUE(text("reply-sheet-status").isEmpty());
  EXPECT_FALSE(find<QPushButton>("reply-sheet-reply-another")->isVisible());
  saveScreenshot(&sheet, "reviews-reply-error");

  click("reply-sheet-back-to-input");
  EXPECT_EQ(find<QPlainTextEdit>("reply-sheet-input")->toPlainText(), "Great app");
  failure_.reset();
  click("reply-sheet-generate");
  QPlainTextEdit* manual = nullptr;
  for (auto* editor : sheet.findChildren<QPlainTextEdit*>("reply-sheet-manual-text"))
    if (editor->isVisible()) manual = editor;
  QPushButton* use = nullptr;
  for (auto* button : sheet.findChildren<QPushButton*>("reply-sheet-use-manual"))
    if (button->isVisible()) use = button;
  ASSERT_TRUE(manual && use);
  manual->setPlainText(" \n ");
  EXPECT_FALSE(use->isEnabled());
  manual->setPlainText(QString(351, 'a'));
  ASSERT_TRUE(use->isEnabled());
  QTest::mouseClick(use, Qt::LeftButton);
  EXPECT_EQ(find<StatusBadge>("reply-sheet-phase")->text(), "ready");
  EXPECT_EQ(text("reply-sheet-status"), "Reply is 351/350 — over cap! Re-run or trim before sending.");
}

TEST(CSSheetPartsTest, HistoryRowsAndBoxesReadOnlyStrings) {
  const JSONValue::Object numbered{{"ts", JSONValue(12)}, {"output", JSONValue(true)}};
  EXPECT_EQ(CSSheetParts::historyLabel(numbered, 2), "entry 3");
  EXPECT_EQ(CSSheetParts::historyOutput(numbered), "");
  EXPECT_EQ(CSSheetParts::historyLabel({{"ts", JSONValue("2026-01-02T03:04:05Z")}}, 0), "2026-01-02T03:04:05Z");
  EXPECT_STREQ(CSSheetParts::statusBoxSymbol(Theme::Tone::critical), "xmark.octagon.fill");
  EXPECT_STREQ(CSSheetParts::statusBoxSymbol(Theme::Tone::info), "hourglass");
  EXPECT_EQ(CSSheetParts::phaseBadge(CSHandoffPhase::error("anything")).tone, Theme::Tone::critical);
}

}  // namespace
}  // namespace tw::testing
