// The Markdown view: blocks laid out, raw HTML and images shown as text, links only to https
// through the opener, and the code block's copy button.
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/MarkdownView.hpp"

namespace tw::testing {
namespace {

const std::string message =
    "## Plan\n\nShip **today** and read [the guide](https://example.com/guide).\n\n"
    "- first\n  - nested\n\n```bash\nflutter build appbundle\n```\n\n"
    "<b>x</b><img src=file:///etc/hostname> ![alt](file:///etc/passwd) [bad](javascript:alert(1))\n\n"
    "| a | b |\n|---|---|\n| 1 | 2 |\n";

TEST(MarkdownViewTest, BlocksShowAndNothingOutsideIsLoadedOrRun) {
  offscreenApplication();
  std::vector<std::string> opened;
  MarkdownBlocksView view(message, nullptr, [&](const std::string& url) { opened.push_back(url); });
  view.resize(520, 600);
  view.show();
  saveScreenshot(&view, "kit-markdown-view");

  bool linkFound = false, hostileShownAsText = false;
  for (QLabel* label : view.findChildren<QLabel*>()) {
    const QString text = label->text();
    EXPECT_FALSE(text.contains(QStringLiteral("<img"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("javascript:"))) << text.toStdString();
    if (text.contains(QStringLiteral("href=\"https://example.com/guide\""))) {
      linkFound = true;
      Q_EMIT label->linkActivated(QStringLiteral("https://example.com/guide"));
    }
    if (text.contains(QStringLiteral("&lt;img src=file:///etc/hostname&gt;"))) hostileShownAsText = true;
  }
  EXPECT_TRUE(linkFound);
  EXPECT_TRUE(hostileShownAsText);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/guide"}));

  auto* language = view.findChild<QLabel*>(QStringLiteral("code-block-language"));
  ASSERT_TRUE(language);
  EXPECT_EQ(language->text(), QStringLiteral("bash"));
}

TEST(MarkdownViewTest, TheCopyButtonPutsExactlyTheCodeOnTheClipboard) {
  offscreenApplication();
  QApplication::clipboard()->setText(QStringLiteral("before"));
  CodeBlockView block("", "echo one\necho two");
  EXPECT_EQ(block.findChild<QLabel*>(QStringLiteral("code-block-language"))->text(), QStringLiteral("code"));
  block.copyButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("echo one\necho two"));
  EXPECT_TRUE(block.copied());
  EXPECT_EQ(block.copyButton()->text(), QStringLiteral("Copied"));
}

}  // namespace
}  // namespace tw::testing
