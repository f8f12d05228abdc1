// Which outside agent counts as connected now.
#include <gtest/gtest.h>

#include "TWDomain/Onboarding/AgentHostLive.hpp"

namespace tw {
namespace {

using Log = ToolActivityLog;

Log::ConnectionRecord liveHostConnection(std::string origin, bool open = true, std::optional<std::string> sessionKind = {}) {
  Log::ConnectionRecord record;
  record.caller.origin = std::move(origin);
  record.caller.sessionKind = std::move(sessionKind);
  if (!open) record.closedAt = Instant{} + std::chrono::seconds(5);
  return record;
}

std::optional<std::string> liveHostOf(std::vector<Log::ConnectionRecord> connections) {
  Log::Snapshot snapshot;
  snapshot.connections = std::move(connections);
  return AgentHostLive::detectLive(snapshot);
}

TEST(AgentHostLiveTest, FirstOpenOutsideAgentInOrder) {
  EXPECT_EQ(liveHostOf({liveHostConnection("cli"), liveHostConnection("agent:codex")}), "Codex");
  EXPECT_EQ(liveHostOf({liveHostConnection("agent:claude-code"), liveHostConnection("agent:codex")}), "Claude Code");
  EXPECT_EQ(liveHostOf({liveHostConnection("agent:claude-desktop")}), "Claude Desktop");
  EXPECT_EQ(liveHostOf({liveHostConnection("agent:gemini")}), "gemini");
}

TEST(AgentHostLiveTest, ClosedEmbeddedOneShotAndUnnamedCallersDoNotCount) {
  EXPECT_EQ(liveHostOf({}), std::nullopt);
  EXPECT_EQ(liveHostOf({liveHostConnection("agent:codex", false), liveHostConnection("cli"), liveHostConnection("agent:unknown"),
                  liveHostConnection("agent:claude-code", true, std::string("claude"))}),
            std::nullopt);
  EXPECT_EQ(liveHostOf({liveHostConnection("agent:codex", false), liveHostConnection("agent:claude-code")}), "Claude Code");
}

}  // namespace
}  // namespace tw
