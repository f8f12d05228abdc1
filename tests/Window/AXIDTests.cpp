#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/AXID.hpp"

namespace tw {
namespace {

TEST(AXIDTest, StableHashIsDjb2OverTwentyFourBits) {
  EXPECT_EQ(AXID::stableHash(""), "001505");
  EXPECT_EQ(AXID::stableHash("abc"), "885c8b");
}

TEST(AXIDTest, SlugKeepsSafeWordsAndHashesWhatItLoses) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hello, World!", "hello-world"},
      {"My App (beta)", "my-app-beta"},
      {"Main_2.1", "main_2.1"},
      {"--x--", "x"},
      {"a+b", "a-b-885573"},
      {"Caf\u00e9 Menu", "caf-menu-169cd0"},
      {"$$$", "8750d1"},
      {"", "001505"},
      {"Portfolio", "portfolio"},
      {"a  -  b", "a-b"},
      {"a,/b", "a-b"},
      {"_x.", "_x."},
      {"a\u00a0b\u3000c", "a-b-c"},
      {"()", AXID::stableHash("()")},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(AXID::slug(input), expected) << input;

  EXPECT_EQ(AXID::slug("Play Console"), AXID::slug("play console"));
  EXPECT_EQ(AXID::slug("\u00dcber"), "ber-" + AXID::stableHash("\u00dcber"));
  EXPECT_EQ(AXID::slug("\u65e5\u672c"), AXID::stableHash("\u65e5\u672c"));
}

TEST(AXIDTest, BuildersJoinTheirParts) {
  EXPECT_EQ(AXID::codingAgentInstall("gpt-image", "codex"), "coding-agent-install-gpt-image-codex");
  EXPECT_EQ(AXID::loginsAction("Play Console", -3), "logins-action-play-console--3");
  EXPECT_EQ(AXID::conversationOption("abc", "Yes"), "conversation-option-885c8b-yes");
  EXPECT_EQ(AXID::pullChecklistItem("", "x"), "pull-checklist-item-001505-x");
}

}  // namespace
}  // namespace tw
