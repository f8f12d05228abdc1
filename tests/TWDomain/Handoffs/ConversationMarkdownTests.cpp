#include <gtest/gtest.h>

#include "TWDomain/Handoffs/ConversationMarkdown.hpp"

namespace tw {
namespace {

using Block = ConversationBlock;
using Item = ConversationListItem;

TEST(ConversationMarkdown, MapsEachTopLevelBlock) {
  struct Case {
    std::string markdown;
    std::vector<Block> expected;
  };
  const std::vector<Case> cases{
      {"", {}},
      {"  \n\n \n", {}},
      {"Hello *there* `x`\nnext line", {Block::paragraph("Hello *there* `x`\nnext line")}},
      {"## Setup **now**", {Block::heading(2, "Setup now")}},
      {"```swift\nlet a = 1\n\n```", {Block::code("swift", "let a = 1\n")}},
      {"```\nplain\n```", {Block::code(std::nullopt, "plain")}},
      {"    indented\n", {Block::code(std::nullopt, "indented")}},
      {"- a\n- b\n\n\n1. c", {Block::list({{0, "•", "a"}, {0, "•", "b"}}), Block::list({{0, "1.", "c"}})}},
      {"3. three\n4. four\n   1. inner",
       {Block::list({{0, "3.", "three"}, {0, "4.", "four"}, {1, "1.", "inner"}})}},
      {"- top\n  - mid\n    - deep", {Block::list({{0, "•", "top"}, {1, "◦", "mid"}, {2, "◦", "deep"}})}},
      {"- [x] done\n- [ ] open", {Block::list({{0, "☑", "done"}, {0, "☐", "open"}})}},
      {"1. [x] done\n2. [ ] open\n3. plain", {Block::list({{0, "☑", "done"}, {0, "☐", "open"}, {0, "3.", "plain"}})}},
      {"- first\n\n  second", {Block::list({{0, "•", "first\nsecond"}})}},
      {"- - nested only", {Block::list({{0, "•", ""}, {1, "◦", "nested only"}})}},
      {"> one\n>\n> two", {Block::quote("one\n\ntwo")}},
      {"> outer\n>\n> > inner", {Block::quote("outer\n\n> inner")}},
      {"| A | **B** |\n|:--|--:|\n| 1 | _2_ |", {Block::table({"A", "B"}, {{"1", "2"}})}},
      {"---", {Block::rule()}},
      {"<div>\nhi\n</div>\n", {Block::code("html", "<div>\nhi\n</div>")}},
  };
  for (const Case& c : cases) EXPECT_EQ(ConversationMarkdown::blocks(c.markdown), c.expected) << c.markdown;
}

TEST(ConversationMarkdown, LastCodeBlockCountsHtmlBlocks) {
  EXPECT_EQ(ConversationMarkdown::lastCodeBlock("just text\n\n- a list"), std::nullopt);
  EXPECT_EQ(ConversationMarkdown::lastCodeBlock("```json\n{}\n```\n\ntext\n\n```\nsecond\n```"),
            (std::pair<std::string, std::string>{"", "second"}));
  EXPECT_EQ(ConversationMarkdown::lastCodeBlock("```json\n{}\n```\n\n<table>\n</table>"),
            (std::pair<std::string, std::string>{"html", "<table>\n</table>"}));
}

TEST(ConversationMarkdown, DeeplyNestedListsStopFlatteningAtTheCap) {
  std::string markdown;
  for (int level = 0; level < 200; ++level) markdown += std::string(static_cast<std::size_t>(level) * 2, ' ') + "- x\n";
  const std::vector<Block> blocks = ConversationMarkdown::blocks(markdown);
  ASSERT_EQ(blocks.size(), 1u);
  const std::vector<Item>& items = blocks[0].items;
  ASSERT_EQ(static_cast<std::int64_t>(items.size()), ConversationMarkdown::maxListDepth);
  EXPECT_EQ(items.back().depth, ConversationMarkdown::maxListDepth - 1);
  // The rest stays as Markdown text in the deepest flattened item.
  EXPECT_EQ(items.back().text.rfind("x\n", 0), 0u);
  EXPECT_NE(items.back().text.find("- x"), std::string::npos);
}

TEST(ConversationMarkdown, InlineHTMLFormatsOnlyWhatIsSafeToShow) {
  struct Case {
    const char* markdown;
    const char* html;
  };
  const Case cases[] = {
      {"a **bold** and *soft* `x<y`", "a <b>bold</b> and <i>soft</i> <code>x&lt;y</code>"},
      {"~~gone~~ [site](https://example.com/?a=1&b=\"2\")",
       "<s>gone</s> <a href=\"https://example.com/?a=1&amp;b=&quot;2&quot;\">site</a>"},
      {"[run](javascript:alert(1)) [file](file:///etc/hostname)", "run file"},
      {"<b>x</b><img src=file:///etc/hostname>", "&lt;b&gt;x&lt;/b&gt;&lt;img src=file:///etc/hostname&gt;"},
      {"![the *alt*](file:///etc/passwd)", "the alt"},
      {"one\ntwo", "one\ntwo"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ConversationMarkdown::inlineHTML(c.markdown), c.html) << c.markdown;
}

}  // namespace
}  // namespace tw
