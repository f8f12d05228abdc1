#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Agents/ConnectAgentModel.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Outcome = AgentHostConnector::Outcome;

TWConfig configForAgent(std::optional<std::string> agent) {
  TWConfig config;
  config.codingAgent = std::move(agent);
  return config;
}

const Outcome succeeded{{{"helper", true, ""}, {"register", true, ""}}};
const Outcome failed{{{"helper", true, ""}, {"register", false, "codex mcp add exited 1"}}};

TEST(ConnectAgentModelTest, InitialHostFollowsTheCodingAgentExactly) {
  EXPECT_EQ(ConnectAgentModel::initialHost(std::nullopt), AgentHost::claudeCode);
  EXPECT_EQ(ConnectAgentModel::initialHost(configForAgent(std::string("codex"))), AgentHost::codex);
  EXPECT_EQ(ConnectAgentModel::initialHost(configForAgent(std::string("claude"))), AgentHost::claudeCode);
}

TEST(ConnectAgentModelTest, CodingAgentIsSavedOnlyAfterASuccessfulRegistration) {
  const auto claude = configForAgent(std::string("claude"));
  const auto codex = configForAgent(std::string("codex"));
  EXPECT_EQ(ConnectAgentModel::codingAgentToSave(AgentHost::codex, succeeded, claude), "codex");
  EXPECT_EQ(ConnectAgentModel::codingAgentToSave(AgentHost::claudeDesktop, succeeded, codex), "claude");
  EXPECT_EQ(ConnectAgentModel::codingAgentToSave(AgentHost::codex, succeeded, codex), std::nullopt);
  EXPECT_EQ(ConnectAgentModel::codingAgentToSave(AgentHost::codex, failed, claude), std::nullopt);
}

TEST(ConnectAgentModelTest, ConnectStateAndRestartNotice) {
  ConnectAgentModel model(AgentHost::claudeDesktop);
  EXPECT_FALSE(model.isInstalled());
  EXPECT_FALSE(model.isConnected());
  ASSERT_TRUE(model.beginConnect());
  EXPECT_FALSE(model.beginConnect());
  model.finishConnect(succeeded, std::nullopt, AgentHost::claudeDesktop);
  EXPECT_TRUE(model.needsRestart());
  EXPECT_FALSE(model.failure());
  ASSERT_TRUE(model.beginConnect());
  model.finishConnect(succeeded, std::string("Claude Code"), AgentHost::claudeDesktop);
  EXPECT_FALSE(model.needsRestart());  // an agent is live already
  ASSERT_TRUE(model.beginConnect());
  model.finishConnect(failed, std::nullopt, AgentHost::claudeDesktop);
  EXPECT_EQ(model.failure(), "codex mcp add exited 1");

  ConnectAgentModel::Found found;
  found.appPaths[AgentHost::codex] = "/usr/share/applications/chatgpt.desktop";
  model.setFound(found);
  model.setHost(AgentHost::codex);
  EXPECT_EQ(model.isInstalled(), true);  // the app alone counts for Codex
  model.setHost(AgentHost::claudeCode);
  EXPECT_EQ(model.isInstalled(), false);
}

TEST(ConnectAgentModelTest, ManualSetupAndChildPath) {
  const fs::path home = "/home/a";
  const auto command = ConnectAgentModel::manualSetup(AgentHost::codex, true, home);
  EXPECT_NE(command.snippet.find("codex mcp add"), std::string::npos);
  // A pasted command must run: the helper path stays absolute (a quoted "~" would not expand).
  EXPECT_NE(command.snippet.find("/home/a/.local/bin/tw"), std::string::npos);
  EXPECT_EQ(command.snippet.find('~'), std::string::npos);
  EXPECT_FALSE(command.file);
  const auto block = ConnectAgentModel::manualSetup(AgentHost::codex, false, home);
  EXPECT_NE(block.snippet.find("[mcp_servers.tw]"), std::string::npos);
  EXPECT_EQ(block.file, fs::path("/home/a/.codex/config.toml"));
  EXPECT_EQ(block.caption, "Or add this to ~/.codex/config.toml:");

  EXPECT_EQ(ConnectAgentModel::childEnvironment({}, fs::path("/opt/codex/bin/codex"))["PATH"],
            "/opt/codex/bin:/usr/bin:/bin");
  EXPECT_EQ(ConnectAgentModel::childEnvironment({{"PATH", "/x"}}, fs::path("/opt/c/codex"))["PATH"], "/opt/c:/x");
  EXPECT_EQ(ConnectAgentModel::childEnvironment({{"PATH", "/x"}}, std::nullopt)["PATH"], "/x");
}

TEST(ConnectAgentModelTest, AnAgentThatConnectsClearsTheRestartNoteAndInstallersFitTheHost) {
  ConnectAgentModel model(AgentHost::claudeDesktop);
  AgentHostConnector::Outcome outcome;
  model.beginConnect();
  model.finishConnect(outcome, std::nullopt, AgentHost::claudeDesktop);
  ASSERT_TRUE(model.needsRestart());
  EXPECT_FALSE(model.setLiveHost(std::nullopt)) << "still none: nothing to do";
  EXPECT_TRUE(model.needsRestart());
  EXPECT_TRUE(model.setLiveHost("Claude"));
  EXPECT_FALSE(model.needsRestart());
  EXPECT_FALSE(model.setLiveHost("Claude")) << "the same agent again is no change";
  EXPECT_FALSE(model.setLiveHost(std::nullopt)) << "an agent leaving only updates the name";
  EXPECT_EQ(model.liveHost(), std::nullopt);

  EXPECT_EQ(ConnectAgentModel::installer(AgentHost::claudeCode).command, "curl -fsSL https://claude.ai/install.sh | bash");
  EXPECT_EQ(ConnectAgentModel::installer(AgentHost::claudeDesktop).page, "https://claude.ai/download");
  const auto codex = ConnectAgentModel::installer(AgentHost::codex);
  EXPECT_FALSE(codex.command);
  ASSERT_TRUE(codex.page);
  EXPECT_EQ(codex.page->rfind("https://", 0), 0u);
}

}  // namespace
}  // namespace tw
