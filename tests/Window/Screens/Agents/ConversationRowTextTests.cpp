#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Agents/ConversationRowText.hpp"

namespace tw {
namespace {

using namespace ConversationRowText;
using Category = AgentToolCall::Category;
using Status = AgentToolCall::Status;

TEST(ConversationRowTextTest, LongMessagesByCharactersAndLines) {
  EXPECT_FALSE(isLong(std::string(600, 'a')));
  EXPECT_TRUE(isLong(std::string(601, 'a')));
  EXPECT_FALSE(isLong(std::string(8, '\n')));
  EXPECT_TRUE(isLong(std::string(9, '\n')));
  std::string accents;
  for (int index = 0; index < 400; ++index) accents += "e\u0301";  // 400 characters, 1200 bytes
  EXPECT_FALSE(isLong(accents));
  EXPECT_EQ(authorLabel(AgentUserMessage::Origin::cli), "Added by the CLI");
  EXPECT_EQ(authorLabel(AgentUserMessage::Origin::injected), "Sent by Tidewell");
}

TEST(ConversationRowTextTest, ToolHeaderBadgesVerbsAndExpansion) {
  AgentToolCall call;
  call.category = Category::command;
  call.exitCode = 0;
  EXPECT_EQ(badge(call), std::nullopt);
  call.exitCode = 2;
  EXPECT_EQ(badge(call), "exit 2");
  EXPECT_FALSE(expandable(call));

  AgentToolCall edit;
  edit.category = Category::edit;
  edit.diffs = {{"a.dart", "@@ -1,2 +1,4 @@\n+one\n+two\n+three\n-old\n\n"}, {"b.dart", "+x\n+y\n"}};
  EXPECT_EQ(badge(edit), "+3 \u22121");
  EXPECT_TRUE(expandable(edit));

  AgentToolCall read;
  read.category = Category::read;
  read.output = "120 lines";
  read.status = Status::running;
  EXPECT_EQ(badge(read), std::nullopt);
  read.status = Status::completed;
  EXPECT_EQ(badge(read), "120 lines");

  AgentToolCall other;
  other.name = "RawToolName";
  EXPECT_EQ(verb(other), "RawToolName");
  EXPECT_STREQ(symbolName(Category::mcp), "puzzlepiece.extension");
  EXPECT_EQ(statusText(Status::awaitingApproval), "waiting for your permission");
}

TEST(ConversationRowTextTest, TurnSummaryAndElapsedTexts) {
  EXPECT_EQ(turnSummaryText({999, std::nullopt, false, std::nullopt}), "Done · 999 ms");
  EXPECT_EQ(turnSummaryText({1000, std::nullopt, false, std::nullopt}), "Done · 1.0 s");
  EXPECT_EQ(turnSummaryText({12400, 0.032, false, std::nullopt}), "Done · 12.4 s · $0.032");
  EXPECT_EQ(turnSummaryText({std::nullopt, 0.0, false, std::nullopt}), "Done");
  const std::pair<double, std::string> cases[] = {{59, "59s"}, {60, "1m 00s"}, {3599, "59m 59s"},
                                                  {3600, "1h 00m"}, {-4, "0s"}, {307.9, "5m 07s"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(elapsedText(seconds), text);
}

}  // namespace
}  // namespace tw
