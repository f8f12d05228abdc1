// Which outside agent counts as connected now.
#include <gtest/gtest.h>

#include "TWDomain/Onboarding/AgentHostLive.hpp"

namespace tw::testing {
namespace {

using Log = ToolActivityLog;

Log::ConnectionRecord connection(std::string origin, bool open = true, std::optional<std::string> sessionKind = {}) {
  Log::ConnectionRecord record;
  record.caller.origin = std::move(origin);
  record.caller.sessionKind = std::move(sessionKind);
  if (!open) record.closedAt = Instant{} + std::chrono::seconds(5);
  return record;
}

std::optional<std::string> live(std::vector<Log::ConnectionRecord> connections) {
  Log::Snapshot snapshot;
  snapshot.connections = std::move(connections);
  return AgentHostLive::detectLive(snapshot);
}

TEST(AgentHostLiveTest, FirstOpenOutsideAgentInOrder) {
  EXPECT_EQ(live({connection("cli"), connection("agent:codex")}), "Codex");
  EXPECT_EQ(live({connection("agent:claude-code"), connection("agent:codex")}), "Claude Code");
  EXPECT_EQ(live({connection("agent:claude-desktop")}), "Claude Desktop");
  EXPECT_EQ(live({connection("agent:gemini")}), "gemini");
}

TEST(AgentHostLiveTest, ClosedEmbeddedOneShotAndUnnamedCallersDoNotCount) {
  EXPECT_EQ(live({}), std::nullopt);
  EXPECT_EQ(live({connection("agent:codex", false), connection("cli"), connection("agent:unknown"),
                  connection("agent:claude-code", true, std::string("claude"))}),
            std::nullopt);
  EXPECT_EQ(live({connection("agent:codex", false), connection("agent:claude-code")}), "Claude Code");
}

}  // namespace
}  // namespace tw::testing
