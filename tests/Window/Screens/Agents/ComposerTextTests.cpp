#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Tidewell/Window/Screens/Agents/ComposerImageCheck.hpp"
#include "Tidewell/Window/Screens/Agents/ComposerText.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using namespace ComposerText;

std::vector<AgentSlashCommand> commands(std::initializer_list<const char*> names) {
  std::vector<AgentSlashCommand> list;
  for (const char* name : names) list.push_back({name, "", ""});
  return list;
}

std::vector<std::string> names(const std::vector<AgentSlashCommand>& list) {
  std::vector<std::string> result;
  for (const auto& command : list) result.push_back(command.name);
  return result;
}

TEST(ComposerTextTest, SlashSuggestionsPutPrefixMatchesFirstIgnoreCaseAndCloseOnWhitespace) {
  const auto four = commands({"review", "pr-review", "release", "rebase"});
  const std::vector<std::string> expected{"review", "release", "rebase", "pr-review"};
  EXPECT_EQ(names(slashSuggestions("/re", four)), expected);
  EXPECT_EQ(names(slashSuggestions("/Re", four)), expected);
  EXPECT_EQ(names(slashSuggestions("/", four)), (std::vector<std::string>{"review", "pr-review", "release", "rebase"}));
  for (const char* closed : {"", "re", " /re", "/review now", "/review\n", "/re\tx", "/re\u00a0x", "/re\u3000"}) {
    EXPECT_TRUE(slashSuggestions(closed, four).empty()) << closed;
  }
  EXPECT_TRUE(slashSuggestions("/", {}).empty());

  auto ten = commands({"xa1", "a2", "xa3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"});
  const auto cut = names(slashSuggestions("/a", ten));
  EXPECT_EQ(cut, (std::vector<std::string>{"a2", "a4", "a5", "a6", "a7", "a8", "a9", "a10"}));
  EXPECT_EQ(names(slashSuggestions("/", ten)).size(), 8u);

  EXPECT_EQ(applySlashCommand("review"), "/review ");
  EXPECT_TRUE(slashSuggestions(applySlashCommand("review"), four).empty());
}

TEST(ComposerTextTest, SendingCostModelAndPlaceholder) {
  EXPECT_FALSE(canSend(" \n\t ", {}));
  EXPECT_TRUE(canSend(" \n", {"/tmp/a.png"}));
  EXPECT_TRUE(canSend("hi", {}));

  EXPECT_EQ(costText(std::nullopt), std::nullopt);
  EXPECT_EQ(costText(0.0), std::nullopt);
  EXPECT_EQ(costText(0.004), "$0.00");
  EXPECT_EQ(costText(12.5), "$12.50");

  AgentTranscriptMeta meta;
  AgentSessionStatus status;
  EXPECT_EQ(modelName(meta, std::nullopt), std::nullopt);
  status.model = "opus";
  EXPECT_EQ(modelName(meta, status), "opus");
  meta.model = "sonnet";
  EXPECT_EQ(modelName(meta, status), "sonnet");

  EXPECT_EQ(placeholder(true, "claude", "Notes"), "Message claude…");
  EXPECT_EQ(placeholder(false, "codex", "Notes"), "Message codex about Notes…");
  EXPECT_NE(hint(true), hint(false));
}

TEST(ComposerTextTest, PickedImagesAreCheckedForTypeAndSize) {
  testsupport::TempDir temp("tw-composer-images");
  const auto folder = temp.path;
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return (folder / name).string();
  };
  EXPECT_EQ(ComposerImageCheck::refusal(write("a.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest")), std::nullopt);
  EXPECT_EQ(ComposerImageCheck::refusal(write("b.jpg", "\xff\xd8\xff\xe0 jpeg")), std::nullopt);
  EXPECT_EQ(ComposerImageCheck::refusal(write("c.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16))), std::nullopt);
  EXPECT_NE(ComposerImageCheck::refusal(write("d.png", "<html>not an image</html>")), std::nullopt);
  EXPECT_NE(ComposerImageCheck::refusal(write("e.gif", "GIF89a" + std::string(ComposerImageCheck::maxBytes, 'x'))), std::nullopt);
  EXPECT_NE(ComposerImageCheck::refusal(folder.string()), std::nullopt);
  EXPECT_NE(ComposerImageCheck::refusal((folder / "missing.png").string()), std::nullopt);
}

}  // namespace
}  // namespace tw
