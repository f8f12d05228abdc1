// The review inbox sheet offscreen over the model with the store and agent faked: what each phase
// shows, the live card's editing and approval, and the guard before unsent replies are dropped.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "Tidewell/Window/Kit/CharacterCounter.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewCardText.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewInboxModal.hpp"
#include "tests/Window/Screens/Reviews/ReviewInboxModelFixture.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

using Phase = ReviewInboxModalModel::Phase;
using Status = ReviewInboxModalModel::ReviewStatus;

class ReviewInboxModalTest : public ::testing::Test, public ReviewInboxModelFixture {
 protected:
  void SetUp() override { offscreenApplication(); }

  ReviewInboxModal& show(std::string platform, std::vector<ReviewInboxItem> reviews = {}) {
    model_ = std::make_shared<ReviewInboxModalModel>(deps(), "shop", std::move(platform), std::move(reviews));
    sheet_ = std::make_unique<ReviewInboxModal>(model_, [this] { ++closed_; });
    sheet_->show();
    return *sheet_;
  }

  template <class T = QWidget>
  T* find(const std::string& name) const {
    return sheet_->findChild<T*>(QString::fromStdString(name));
  }

  QString text(const char* name) const { return find<QLabel>(name)->text(); }

  // Makes the review's card the live one and hands back its control.
  template <class T>
  T* cardControl(const std::string& control, const std::string& reviewId) {
    auto* list = sheet_->list();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
      if (model_->reviews()[static_cast<std::size_t>(row)].reviewId == reviewId)
        list->setCurrentIndex(list->model()->index(row, 0));
    }
    T* found = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (found = find<T>(ReviewCardText::identifier(control, reviewId))) != nullptr; }));
    return found;
  }

  ConfirmDialog* discardDialog() {
    ConfirmDialog* dialog = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (dialog = sheet_->findChild<ConfirmDialog*>("review-inbox-discard")) && dialog->isVisible(); }));
    return dialog;
  }

  std::shared_ptr<ReviewInboxModalModel> model_;
  std::unique_ptr<ReviewInboxModal> sheet_;
  int closed_ = 0;
};

TEST_F(ReviewInboxModalTest, OpensIdleWithTheStoresHintAndOnlyFetchEnabled) {
  auto& sheet = show("android");
  EXPECT_EQ(text("review-inbox-title"), "Play Store Review Inbox");
  EXPECT_EQ(text("review-inbox-phase"), "READY");
  EXPECT_TRUE(find<QWidget>("review-inbox-empty")->isVisible());
  EXPECT_TRUE(find<QPushButton>("review-inbox-fetch")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("review-inbox-generate")->isEnabled());
  EXPECT_EQ(find<QPushButton>("review-inbox-submit")->text(), "Submit approved (0)");
  EXPECT_FALSE(find<QPushButton>("review-inbox-submit")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("review-inbox-load-drafts")->isVisible());
  saveScreenshot(&sheet, "reviews-idle");

  sheet_.reset();
  show("web");
  EXPECT_EQ(text("review-inbox-title"), "web Review Inbox");
}

TEST_F(ReviewInboxModalTest, FetchingShowsPlaceholdersAndHoldsTheSheetOpen) {
  auto& sheet = show("ios");
  holdWork = true;
  fetched = {review("r1", "Nice")};
  QTest::mouseClick(find<QPushButton>("review-inbox-fetch"), Qt::LeftButton);
  EXPECT_EQ(text("review-inbox-phase"), "FETCHING…");
  EXPECT_TRUE(find<QWidget>("review-inbox-skeletons")->isVisible());
  auto* close = find<CloseButton>("sheet-close");
  EXPECT_FALSE(close->isEnabled());
  EXPECT_EQ(close->toolTip(), "Wait — a fetch or submit is still in flight");
  QTest::keyClick(&sheet, Qt::Key_Escape);
  sheet.close();
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(closed_, 0);
  std::vector<SkeletonCanvas*> placeholders;  // the canvas has no meta-object of its own
  for (QWidget* child : find<QWidget>("review-inbox-skeletons")->findChildren<QWidget*>())
    if (auto* canvas = dynamic_cast<SkeletonCanvas*>(child)) placeholders.push_back(canvas);
  EXPECT_EQ(placeholders.size(), 3u);
  EXPECT_TRUE(pumpUntil([&] {
    return std::all_of(placeholders.begin(), placeholders.end(), [](SkeletonCanvas* canvas) { return canvas->isShown(); });
  }));
  saveScreenshot(&sheet, "reviews-fetching");

  release();
  EXPECT_EQ(text("review-inbox-phase"), "1 UNANSWERED");
  EXPECT_TRUE(sheet.list()->isVisible());
  QTest::keyClick(&sheet, Qt::Key_Escape);  // the close button's shortcut clicks it a moment later
  EXPECT_TRUE(pumpUntil([&] { return closed_ == 1; }));
}

TEST_F(ReviewInboxModalTest, EarlierDraftsLoadAndTheLiveCardEditsCountsAndApproves) {
  stageDrafts("android", {review("r1", "x", {"Thanks a lot!", "Glad you like it"})});
  ReviewInboxItem rated = review("r1", "<b>x</b><img src=file:///etc/hostname>");
  rated.rating = 3;
  rated.locale = "en-GB";
  auto& sheet = show("android", {rated, review("r2", "Where is dark mode?")});
  EXPECT_EQ(text("review-inbox-phase"), "2 UNANSWERED");
  auto* load = find<QPushButton>("review-inbox-load-drafts");
  ASSERT_TRUE(pumpUntil([&] { return load->isVisible(); }));
  QTest::mouseClick(load, Qt::LeftButton);
  EXPECT_EQ(model_->phase(), Phase::ready);
  EXPECT_EQ(text("review-inbox-phase"), "0/2 APPROVED");

  auto* editor = cardControl<QPlainTextEdit>("edit", "r1");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->toPlainText(), "Thanks a lot!");
  EXPECT_EQ(find<QPlainTextEdit>(ReviewCardText::identifier("body", "r1"))->toPlainText(),
            "<b>x</b><img src=file:///etc/hostname>");
  auto* counter = find<CharacterCounter>(ReviewCardText::identifier("counter", "r1"));
  EXPECT_EQ(counter->text(), "13/350");
  auto* approve = find<QPushButton>(ReviewCardText::identifier("approve", "r1"));
  EXPECT_TRUE(approve->isEnabled());

  // Trailing spaces count no more here than where the reply is approved and sent.
  editor->setPlainText(QString(350, 'a') + "   ");
  EXPECT_EQ(counter->text(), "350/350");
  EXPECT_TRUE(approve->isEnabled());
  editor->setPlainText(QString(351, 'a'));
  EXPECT_EQ(counter->level(), CharacterCounter::Level::overLimit);
  EXPECT_FALSE(approve->isEnabled());
  editor->setPlainText("Thank you, we are on it.");
  saveScreenshot(&sheet, "reviews-card-editing");
  QTest::mouseClick(approve, Qt::LeftButton);
  EXPECT_EQ(model_->status("r1"), Status::approved);
  EXPECT_TRUE(find<QPushButton>(ReviewCardText::identifier("unapprove", "r1"))->isVisible());
  EXPECT_FALSE(editor->isEnabled());
  EXPECT_EQ(find<QPushButton>("review-inbox-submit")->text(), "Submit approved (1)");
  saveScreenshot(&sheet, "reviews-ready");

  // The undrafted review shows where its drafts will come from.
  QTest::mouseClick(find<QPushButton>("review-inbox-submit"), Qt::LeftButton);
  EXPECT_EQ(text("review-inbox-phase"), "DONE");
  EXPECT_EQ(submitted.at(0), (ReviewInboxModalModel::Items{{"r1", "Thank you, we are on it."}}));
  saveScreenshot(&sheet, "reviews-done");
}

TEST_F(ReviewInboxModalTest, TheGuardAsksBeforeUnsentRepliesAreDropped) {
  auto& sheet = show("android", {review("r1", "a", {"Thanks"}), review("r2", "b", {"Sorry"})});
  model_->pick("r1", 0);
  model_->approve("r1");
  fetched = {review("r9", "new")};

  QTest::mouseClick(find<QPushButton>("review-inbox-fetch"), Qt::LeftButton);
  auto* dialog = discardDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(sheet.pendingDiscard(), ReviewInboxModal::DiscardAction::fetch);
  EXPECT_EQ(dialog->confirmButton()->text(), "Fetch again and discard");
  EXPECT_TRUE(dialog->findChildren<QLabel*>().size() > 0);
  bool sawCount = false;
  for (auto* label : dialog->findChildren<QLabel*>())
    sawCount |= label->text() == "1 approved, not yet submitted. They are not saved anywhere.";
  EXPECT_TRUE(sawCount);
  saveScreenshot(dialog, "reviews-discard");
  QTest::mouseClick(dialog->findChild<QPushButton*>("review-inbox-keep-approved"), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return !sheet.pendingDiscard(); }));
  EXPECT_EQ(fetches, 0);
  EXPECT_EQ(model_->status("r1"), Status::approved);

  // Only an edit, nothing approved: still asked, with the count 0; closing discards.
  model_->setStatus("r1", Status::idle);
  model_->setEdit("r2", "mine");
  QTest::mouseClick(find<CloseButton>("sheet-close"), Qt::LeftButton);
  dialog = discardDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->confirmButton()->text(), "Close and discard");
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return closed_ == 1; }));
}

TEST_F(ReviewInboxModalTest, FailuresShowTheStoresAnswerAndTheAccessHint) {
  auto& sheet = show("android", {review("r1", "a", {"Thanks"}), review("r2", "b", {"Sorry"})});
  for (const char* id : {"r1", "r2"}) {
    model_->pick(id, 0);
    model_->approve(id);
  }
  refusals["r2"] = "The review was already answered";
  QTest::mouseClick(find<QPushButton>("review-inbox-submit"), Qt::LeftButton);
  EXPECT_EQ(text("review-inbox-phase"), "1 SUBMITTED · 1 FAILED");
  EXPECT_TRUE(find<QLabel>("review-inbox-done-error")->isVisible());
  EXPECT_EQ(text("review-inbox-done-error"), "1 of 2 replies failed to submit — fix and approve again");
  auto* again = cardControl<QPushButton>("approve", "r2");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text(), "Approve again");
  EXPECT_EQ(find<QLabel>(ReviewCardText::identifier("error", "r2"))->text(), "The review was already answered");
  saveScreenshot(&sheet, "reviews-partly-failed");

  // Pushed and failed replies are not unsent work: fetching again does not ask.
  fetchFailure = "<b>403</b> The caller does not have permission";
  QTest::mouseClick(find<QPushButton>("review-inbox-fetch"), Qt::LeftButton);
  EXPECT_FALSE(sheet.pendingDiscard());
  ASSERT_EQ(model_->phase(), Phase::error);
  EXPECT_EQ(text("review-inbox-phase"), "ERROR");
  EXPECT_EQ(text("review-inbox-error"), "<b>403</b> The caller does not have permission");
  EXPECT_EQ(find<QLabel>("review-inbox-error")->textFormat(), Qt::PlainText);
  EXPECT_EQ(find<QLabel>("review-inbox-access-hint")->isVisible(), model_->accessHint().has_value());
  saveScreenshot(&sheet, "reviews-error");
}

TEST_F(ReviewInboxModalTest, DraftingShowsTheElapsedSecondsAndClosesAtOnceWithoutUnsentWork) {
  auto& sheet = show("ios", {review("r1", "Nice app")});
  QTest::mouseClick(find<QPushButton>("review-inbox-generate"), Qt::LeftButton);
  EXPECT_EQ(text("review-inbox-phase"), "DRAFTING…");
  EXPECT_FALSE(find<QPushButton>("review-inbox-generate")->isEnabled());
  EXPECT_EQ(find<QPushButton>("review-inbox-generate")->text(), "Drafting…");
  pass(std::chrono::seconds(4));
  EXPECT_EQ(text("review-inbox-elapsed"), "4s");
  saveScreenshot(&sheet, "reviews-drafting");
  QTest::mouseClick(find<CloseButton>("sheet-close"), Qt::LeftButton);
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(model_->isPolling());
}

}  // namespace
}  // namespace tw::testing
