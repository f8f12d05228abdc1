#include <gtest/gtest.h>

#include "TWDomain/Guides/GuideMarkdown.hpp"

namespace tw {
namespace {

using Kind = GuideBlock::Kind;

GuideBlock text(Kind kind, std::string value) { return {kind, std::move(value), {}}; }
GuideBlock list(Kind kind, std::vector<std::string> items) { return {kind, "", std::move(items)}; }

TEST(GuideMarkdownTests, BlocksAreRecognisedLineByLine) {
  const std::vector<std::pair<std::string, std::vector<GuideBlock>>> cases{
      {"", {}},
      {"\n  \n", {}},
      {"- a\n- b\n\n- c", {list(Kind::unordered, {"a", "b"}), list(Kind::unordered, {"c"})}},
      {"- a\nplain", {list(Kind::unordered, {"a"}), text(Kind::paragraph, "plain")}},
      {"  one  \n\ttwo", {text(Kind::paragraph, "one"), text(Kind::code, "two")}},
      {" one \n two ", {text(Kind::paragraph, "one two")}},
      {"1. a\n2.  b\n10. c", {list(Kind::ordered, {"a", "b", "c"})}},
      {"1.\n2.x", {text(Kind::paragraph, "1. 2.x")}},
      {"### deep\n#tag", {text(Kind::paragraph, "### deep #tag")}},
      {"# 1. Developer tools\n## Sub", {text(Kind::h2, "1. Developer tools"), text(Kind::h3, "Sub")}},
      {"    flutter doctor\n    git status\nafter",
       {text(Kind::code, "flutter doctor\ngit status"), text(Kind::paragraph, "after")}},
      {"    - item\n      --flag", {list(Kind::unordered, {"item"}), text(Kind::code, "  --flag")}},
      {"! Do it\n> why\n> more\n!  spaced",
       {text(Kind::action, "Do it"), text(Kind::minor, "why"), text(Kind::minor, "more"), text(Kind::action, " spaced")}},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(GuideMarkdown::parse(body), expected) << body;
}

TEST(GuideMarkdownTests, BackticksSplitCodeRuns) {
  using Segments = std::vector<GuideInlineSegment>;
  EXPECT_EQ(GuideMarkdown::inlineSegments("run `tw doctor` now"),
            (Segments{{"run ", false}, {"tw doctor", true}, {" now", false}}));
  EXPECT_EQ(GuideMarkdown::inlineSegments("``"), Segments{});
  EXPECT_EQ(GuideMarkdown::inlineSegments("a `rest"), (Segments{{"a ", false}, {"rest", true}}));
  EXPECT_EQ(GuideMarkdown::inlineSegments("wo``rd"), (Segments{{"wo", false}, {"rd", false}}));
}

}  // namespace
}  // namespace tw
