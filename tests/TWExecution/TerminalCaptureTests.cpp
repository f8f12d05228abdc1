#include "TWExecution/TerminalCapture.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

using Fence = TerminalCapture::Fence;

TEST(TerminalCaptureTests, StripsEscapeSequences) {
  EXPECT_EQ(TerminalCapture::stripANSI("\x1b[31mred\x1b[0m"), "red");
  EXPECT_EQ(TerminalCapture::stripANSI("a\x1b]0;title\x07" "b"), "ab");
  EXPECT_EQ(TerminalCapture::stripANSI("a\x1b]0;title\x1b\\b"), "ab");
  EXPECT_EQ(TerminalCapture::stripANSI("a\x1b]0;ti\x1bxtle\x07" "b"), "ab");  // ESC without "\" does not end it
  EXPECT_EQ(TerminalCapture::stripANSI("\x1b(B"), "B");
  EXPECT_EQ(TerminalCapture::stripANSI("end\x1b"), "end");
  EXPECT_EQ(TerminalCapture::stripANSI("\xff"), "\uFFFD");
  EXPECT_EQ(TerminalCapture::stripANSI("ding\x07!"), "ding!");
  EXPECT_EQ(TerminalCapture::stripANSI("x\x1bPq#0;data\x1b\\y"), "xy");
  EXPECT_EQ(TerminalCapture::stripANSI("x\x1b_unterminated"), "x");
  EXPECT_EQ(TerminalCapture::stripANSI("x\x1b[12"), "x");
  EXPECT_EQ(TerminalCapture::stripANSI("keep\r\tcontrols\x01"), "keep\r\tcontrols\x01");
}

TEST(TerminalCaptureTests, SplitsLines) {
  using L = std::vector<std::string>;
  EXPECT_EQ(TerminalCapture::splitLines("a\r\nb\rc\n\nd\n"), (L{"a", "b", "c", "", "d"}));
  EXPECT_EQ(TerminalCapture::splitLines("a"), (L{"a"}));
  EXPECT_TRUE(TerminalCapture::splitLines("").empty());
  EXPECT_EQ(TerminalCapture::splitLines("\n"), (L{""}));
}

TEST(TerminalCaptureTests, FindsTheLastClosedFence) {
  EXPECT_EQ(TerminalCapture::lastFence("```\none\n```\ntext\n```sh\ntwo\nlines\n```\n"), (Fence{"sh", "two\nlines"}));
  EXPECT_EQ(TerminalCapture::lastFence("```a\nclosed\n```\n```b\nopen\n"), (Fence{"a", "closed"}));
  EXPECT_EQ(TerminalCapture::lastFence("```json\n{\"a\":1}\n```"), (Fence{"json", "{\"a\":1}"}));
  EXPECT_EQ(TerminalCapture::lastFence("```\nx\n```   \n"), (Fence{"", "x"}));
  EXPECT_EQ(TerminalCapture::lastFence("```json\r\n{}\r\n```\r\n"), (Fence{"json", "{}"}));
  EXPECT_EQ(TerminalCapture::lastFence("```md\r# t\r```\r"), (Fence{"md", "# t"}));
  EXPECT_EQ(TerminalCapture::lastFence("```\n```"), (Fence{"", ""}));
  // Not fences: indented, a space before the word, a fourth backtick.
  EXPECT_EQ(TerminalCapture::lastFence("  ```\nx\n  ```\n"), std::nullopt);
  EXPECT_EQ(TerminalCapture::lastFence("``` json\nx\n```\n"), std::nullopt);
  EXPECT_EQ(TerminalCapture::lastFence("````\nx\n```\n"), std::nullopt);
  // Inside a block, a fence line with more text is content.
  EXPECT_EQ(TerminalCapture::lastFence("```\n```inner\n```\n"), (Fence{"", "```inner"}));
}

TEST(TerminalCaptureTests, CleansCapturedText) {
  EXPECT_EQ(TerminalCapture::cleanCapturedText(""), "");
  EXPECT_EQ(TerminalCapture::cleanCapturedText("     "), "\n");
  EXPECT_EQ(TerminalCapture::cleanCapturedText("```markdown\n# Policy\n\nText\n```\n"), "# Policy\n\nText\n");
  EXPECT_EQ(TerminalCapture::cleanCapturedText("\u2502 # Title\n\u2502 body  \n| pipe\n\u258F\tbar"),
            "# Title\nbody\npipe\nbar\n");
  EXPECT_EQ(TerminalCapture::cleanCapturedText("a\n\n\n\n\n\nb"), "a\n\n\nb\n");  // five blank lines
  EXPECT_EQ(TerminalCapture::cleanCapturedText("\xEF\xBB\xBF\x1b[1mBold\x1b[0m\r\nnext\rlast   "), "Bold\nnext\nlast\n");
  EXPECT_EQ(TerminalCapture::cleanCapturedText("\n\n  text\n\n"), "text\n");
  EXPECT_EQ(TerminalCapture::cleanCapturedText("```\nonly fence line"), "```\nonly fence line\n");
}

}  // namespace
}  // namespace tw
