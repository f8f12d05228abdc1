#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Agents/AgentCallText.hpp"

namespace tw {
namespace {

TEST(AgentCallTextTest, DurationsSizesAndElapsedTimes) {
  const std::pair<std::optional<std::int64_t>, std::string> durations[] = {
      {std::nullopt, "\u2013"}, {999, "999 ms"}, {1000, "1.0 s"}, {59999, "60.0 s"}, {60000, "1m 00s"}, {125000, "2m 05s"},
  };
  for (const auto& [ms, text] : durations) EXPECT_EQ(AgentCallText::formatDurationMs(ms), text);
  const std::pair<std::int64_t, std::string> sizes[] = {
      {1023, "1023 B"}, {1024, "1.0 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(AgentCallText::formatByteCount(bytes), text);
  EXPECT_EQ(AgentCallText::formatElapsed(59.9), "59s");
  EXPECT_EQ(AgentCallText::formatElapsed(60), "1m 00s");
  EXPECT_EQ(AgentCallText::formatElapsed(3725), "62m 05s");
  EXPECT_EQ(AgentCallText::formatElapsed(-3), "0s");
}

TEST(AgentCallTextTest, OutcomesTraitsAndDetails) {
  EXPECT_EQ(AgentCallText::outcomeBadge(ToolActivityLog::Outcome::cancelled), "Cancelled");
  EXPECT_EQ(AgentCallText::outcomeBadge(std::nullopt), "?");
  EXPECT_EQ(AgentCallText::outcomeTone(ToolActivityLog::Outcome::failed), AgentCallText::Tone::critical);
  EXPECT_EQ(AgentCallText::outcomeTone(ToolActivityLog::Outcome::error), AgentCallText::Tone::caution);

  ToolActivityLog::CallRecord call;
  call.readOnly = true;
  EXPECT_EQ(AgentCallText::traitsText(call), "read-only");
  call.readOnly = false;
  call.destructive = true;
  call.longPoll = true;
  EXPECT_EQ(AgentCallText::traitsText(call), "write, destructive, long-poll");

  call.requestID = "7";
  call.connectionID = 3;
  call.launch = "L1";
  call.caller.cwd = "/home/a/apps";
  call.resultBytes = 200000;
  call.truncated = true;
  const auto lines = AgentCallText::detailLines(call, "/home/a");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"arguments", "(none)"}));
  EXPECT_EQ(lines[1].second, "7 on connection #3 (launch L1)");
  EXPECT_EQ(lines[2].second, "~/apps");
  // The truncation note names the gateway's real cap.
  EXPECT_EQ(lines[3].second, "195.3 KB (truncated to the 200,000-byte cap)");
}

}  // namespace
}  // namespace tw
