// The copy button's flash and the command box: what the buttons copy, run and say.
#include <QClipboard>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/CopyButton.hpp"

namespace tw::testing {
namespace {

TEST(CopyButtonTest, CopiesTheCurrentTextAndFlashesCopiedWithoutChangingWidth) {
  offscreenApplication();
  QString current = QStringLiteral("first");
  CopyButton button([&] { return current; });
  const int width = button.sizeHint().width();
  current = QStringLiteral("second");
  button.click();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("second"));
  EXPECT_TRUE(button.showsCopied());
  EXPECT_EQ(button.text(), QStringLiteral("Copied"));
  EXPECT_EQ(button.sizeHint().width(), width);
  ASSERT_TRUE(pumpUntil([&] { return !button.showsCopied(); }, CopyButton::flashMs + 5000));
  EXPECT_EQ(button.text(), QStringLiteral("Copy"));
}

TEST(CopyButtonTest, TheCommandBoxRunsThroughTheTerminalAndReportsAFailure) {
  offscreenApplication();
  std::vector<std::string> ran;
  std::vector<std::string> failures;
  CommandBox box("\nflutter doctor\nflutter pub get", QStringLiteral("doctor-fix-"),
                 [&](const std::string& message) { failures.push_back(message); }, nullptr,
                 [&](const std::string& command, std::function<void(const std::string&)> failed) {
                   ran.push_back(command);
                   failed("no terminal emulator found");
                 });
  EXPECT_EQ(CommandBox::firstLine("\nflutter doctor\nx"), "flutter doctor");
  EXPECT_EQ(box.runButton()->objectName(), QStringLiteral("doctor-fix-run"));
  EXPECT_EQ(box.runButton()->accessibleName(), QStringLiteral("Run in Terminal: flutter doctor"));
  EXPECT_EQ(box.copyButton()->accessibleName(), QStringLiteral("Copy command: flutter doctor"));
  box.runButton()->click();
  EXPECT_EQ(ran, (std::vector<std::string>{"\nflutter doctor\nflutter pub get"}));
  ASSERT_TRUE(pumpUntil([&] { return !failures.empty(); }));
  EXPECT_EQ(failures.front(), "no terminal emulator found");
  box.copyButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("\nflutter doctor\nflutter pub get"));
  box.resize(420, box.sizeHint().height());
  box.show();
  saveScreenshot(&box, "kit-command-box-copied");
}

}  // namespace
}  // namespace tw::testing
