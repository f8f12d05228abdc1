#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "Tidewell/Window/Screens/Agents/AskAgentModel.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class AskAgentModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-ask-agent-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
  }
  void TearDown() override { fs::remove_all(home_); }
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  fs::path home_;
};

TWConfig configWithAgent(std::optional<std::string> agent) {
  TWConfig config;
  config.codingAgent = std::move(agent);
  return config;
}

TEST_F(AskAgentModelTest, ConnectedHostsFollowTheRegistrationsAndThePreference) {
  AgentSurfaceDoctor::Inputs inputs;
  inputs.home = home_;
  inputs.helperLink = home_ / ".local/bin/tw";
  EXPECT_TRUE(AskAgentModel::connectedHosts(inputs).empty());
  write(home_ / ".claude.json", R"({"mcpServers":{"tw":{"command":")" + inputs.helperLink.string() + R"("}}})");
  EXPECT_EQ(AskAgentModel::connectedHosts(inputs), std::vector<AgentHost>{AgentHost::claudeCode});
  // A registration that points elsewhere is a warning, not a connection.
  write(home_ / ".claude.json", R"({"mcpServers":{"tw":{"command":"/elsewhere/tw"}}})");
  EXPECT_TRUE(AskAgentModel::connectedHosts(inputs).empty());

  const std::vector both{AgentHost::claudeCode, AgentHost::codex};
  EXPECT_EQ(AskAgentModel::preferredHost(both, std::nullopt), AgentHost::claudeCode);
  EXPECT_EQ(AskAgentModel::preferredHost(both, configWithAgent(std::string("codex"))), AgentHost::codex);
  EXPECT_EQ(AskAgentModel::preferredHost({AgentHost::claudeDesktop}, std::nullopt), AgentHost::claudeDesktop);
  EXPECT_EQ(AskAgentModel::preferredHost({}, std::nullopt), std::nullopt);
}

TEST_F(AskAgentModelTest, CommandLineQuotesEveryPart) {
  EXPECT_EQ(AskAgentModel::shellQuoted("it's"), "'it'\\''s'");
  EXPECT_EQ(AskAgentModel::terminalCommand("/home/a/My Apps", "/usr/bin/claude", "Set up it's\nsecond line"),
            "cd '/home/a/My Apps' && '/usr/bin/claude' 'Set up it'\\''s\nsecond line'");
  EXPECT_EQ(AskAgentModel::workingFolder(std::nullopt, std::nullopt, home_), home_);
  EXPECT_EQ(AskAgentModel::workingFolder(fs::path("/apps/x"), std::nullopt, home_), fs::path("/apps/x"));
}

TEST_F(AskAgentModelTest, DesktopAppsAreFoundByTheirDesktopFiles) {
  const std::vector<fs::path> dirs{home_ / "user", home_ / "system"};
  EXPECT_FALSE(AskAgentModel::desktopEntry(AgentHost::codex, dirs));
  write(home_ / "system/applications/chatgpt.desktop", "[Desktop Entry]\n");
  EXPECT_EQ(AskAgentModel::desktopEntry(AgentHost::codex, dirs), home_ / "system/applications/chatgpt.desktop");
  write(home_ / "system/applications/codex.desktop", "[Desktop Entry]\n");
  EXPECT_EQ(AskAgentModel::desktopEntry(AgentHost::codex, dirs), home_ / "system/applications/codex.desktop");
  EXPECT_FALSE(AskAgentModel::desktopEntry(AgentHost::claudeDesktop, dirs));
}

}  // namespace
}  // namespace tw
