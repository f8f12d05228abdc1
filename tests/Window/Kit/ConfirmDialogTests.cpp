// The confirmation: an explicit Cancel, Return that never destroys, and the message shown literally.
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"

namespace tw::testing {
namespace {

// Presses a key or clicks a button of the next modal dialog.
void answerNextDialog(std::function<void(QDialog*)> answer) {
  QTimer::singleShot(30, [answer] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return answerNextDialog(answer);
    answer(dialog);
  });
}

TEST(ConfirmDialogTest, ReturnKeepsADestructiveChoiceUnmadeAndOnlyTheConfirmButtonConfirms) {
  offscreenApplication();
  const ConfirmDialog::Texts destroy{"Delete Harbor?", "<b>x</b><img src=file:///etc/hostname>", "Delete", true};
  answerNextDialog([](QDialog* dialog) {
    saveScreenshot(dialog, "kit-confirm-destructive");
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  EXPECT_FALSE(ConfirmDialog::ask(nullptr, destroy, QStringLiteral("delete-app-confirm")));
  answerNextDialog([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_FALSE(ConfirmDialog::ask(nullptr, destroy, QStringLiteral("delete-app-confirm")));
  answerNextDialog([](QDialog* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("delete-app-confirm"))->click(); });
  EXPECT_TRUE(ConfirmDialog::ask(nullptr, destroy, QStringLiteral("delete-app-confirm")));

  ConfirmDialog plain({"Save?", "Saves the listing.", "Save", false}, QStringLiteral("save-confirm"));
  EXPECT_TRUE(plain.confirmButton()->isDefault());
  EXPECT_EQ(plain.cancelButton()->objectName(), QStringLiteral("sheet-cancel"));
  ConfirmDialog hostile(destroy, QStringLiteral("delete-app-confirm"));
  auto* message = hostile.findChild<QLabel*>(QStringLiteral("confirm-dialog-message"));
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  EXPECT_TRUE(hostile.cancelButton()->isDefault());
}

}  // namespace
}  // namespace tw::testing
