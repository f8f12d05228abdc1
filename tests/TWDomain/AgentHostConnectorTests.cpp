#include <gtest/gtest.h>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Onboarding/AgentHostConnector.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
namespace hc = AgentHostConnector;

struct ConnectorFixture : ::testing::Test {
  testsupport::TempFolder folder{"tw-connector"};
  fs::path home = folder.path() / "home";
  fs::path link = home / ".local" / "bin" / "tw";
  fs::path helper = folder.path() / "app" / "tw";

  void SetUp() override {
    testsupport::writeScript(helper, "exit 0\n");
    for (const char* name : {"kel-tidewell", "kel-tidewell-extras"})
      testsupport::writeText(folder.path() / "skills" / name / "SKILL.md", std::string("# ") + name);
  }
};

TEST_F(ConnectorFixture, HelperLinksAreMadeOrRepairedButRealFilesStay) {
  hc::installHelper(link, helper);
  EXPECT_EQ(fs::read_symlink(link), helper);
  fs::remove(link);
  fs::create_symlink(folder.path() / "gone", link);
  hc::installHelper(link, helper);
  EXPECT_EQ(fs::read_symlink(link), helper);
  fs::remove(link);
  testsupport::writeText(link, "mine");
  try {
    hc::installHelper(link, helper);
    FAIL();
  } catch (const hc::HelperError& error) {
    EXPECT_EQ(std::string(error.what()), link.string() + " is an existing file, not a link — move it aside, then retry.");
  }
  EXPECT_EQ(testsupport::readText(link), "mine");
}

// A link to a missing or non-executable helper would dangle while the step reports success.
TEST_F(ConnectorFixture, HelperLinksOnlyToAnExecutableFile) {
  testsupport::writeText(folder.path() / "app" / "notes.txt", "text");
  for (const fs::path& target : {folder.path() / "app" / "gone", folder.path() / "app" / "notes.txt", folder.path() / "app"}) {
    try {
      hc::installHelper(link, target);
      ADD_FAILURE() << target;
    } catch (const hc::HelperError& error) {
      EXPECT_EQ(error.which(), hc::HelperError::Case::missingTarget);
      EXPECT_EQ(std::string(error.what()),
                target.string() + " is not an executable file — build or reinstall Tidewell, then retry.");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << target;
  }
  hc::ConnectInputs inputs;
  inputs.helperLink = link;
  inputs.helperExecutable = folder.path() / "app" / "gone";
  inputs.home = home;
  inputs.probe = [] { return hc::Probe{"ok", ""}; };
  inputs.run = [](const std::vector<std::string>&) { return hc::RunResult{}; };
  const auto outcome = hc::connect(inputs);
  ASSERT_FALSE(outcome.steps.empty());
  EXPECT_EQ(outcome.steps.front().id, "helper");
  EXPECT_FALSE(outcome.steps.front().ok);
}

TEST_F(ConnectorFixture, DesktopConfigKeepsOtherServersAndComparesValues) {
  auto config = desktopConfigPath(home);
  testsupport::writeText(config, R"({"mcpServers":{"other":{"command":"x"},"tw":{"command":"/old/tw","args":["mcp"]}},"theme":"dark"})");
  EXPECT_TRUE(hc::writeDesktopConfig(config, "/h/tw"));
  auto written = JSONValue::parse(testsupport::readText(config));
  EXPECT_EQ(*(*written["mcpServers"])["tw"], JSONValue::parse(R"({"command":"/h/tw","args":["mcp"]})"));
  EXPECT_TRUE((*written["mcpServers"])["other"]);
  EXPECT_EQ(*written["theme"], JSONValue("dark"));
  EXPECT_NE(testsupport::readText(fs::path(config.string() + ".before-tidewell")).find("/old/tw"), std::string::npos);
  EXPECT_FALSE(hc::writeDesktopConfig(config, "/h/tw"));
  // A command that only contains the helper's path is not the helper.
  EXPECT_TRUE(hc::writeDesktopConfig(config, "/h/t"));

  testsupport::writeText(config, "[1]");
  EXPECT_THROW(hc::writeDesktopConfig(config, "/h/tw"), hc::ConfigError);
  EXPECT_EQ(testsupport::readText(config), "[1]");

  // A configuration that is a link is written through to its target; the link stays.
  auto real = folder.path() / "dotfiles" / "claude.json";
  testsupport::writeText(real, "");
  fs::remove(config);
  fs::create_symlink(real, config);
  EXPECT_TRUE(hc::writeDesktopConfig(config, "/h/tw"));
  EXPECT_TRUE(fs::is_symlink(config));
  EXPECT_NE(testsupport::readText(real).find("/h/tw"), std::string::npos);
}

TEST_F(ConnectorFixture, CodexConfigAppendsOneTableAndRefusesAnotherCommand) {
  auto config = codexConfigPath(home);
  testsupport::writeText(config, "model = \"o3\"");
  EXPECT_TRUE(hc::writeCodexConfig(config, "/h/t\"w"));
  EXPECT_EQ(testsupport::readText(config),
            "model = \"o3\"\n\n[mcp_servers.tw]\ncommand = \"/h/t\\\"w\"\nargs = [\"mcp\", \"--profile\", \"core\"]\n");
  EXPECT_FALSE(hc::writeCodexConfig(config, "/h/t\"w"));
  testsupport::writeText(config, "[mcp_servers.tw]\ncommand = \"/h/tw-old\"\n[other]\ncommand = \"/h/tw\"\n");
  EXPECT_THROW(hc::writeCodexConfig(config, "/h/tw"), hc::ConfigError);
  EXPECT_EQ(hc::codexSnippet("/a\\b"), "[mcp_servers.tw]\ncommand = \"/a\\\\b\"\nargs = [\"mcp\", \"--profile\", \"core\"]");
  EXPECT_EQ(hc::desktopSnippet("/h/tw"),
            "{\n  \"mcpServers\": {\n    \"tw\": {\n      \"command\": \"/h/tw\",\n      \"args\": [\"mcp\"]\n    }\n  }\n}");
  EXPECT_EQ(hc::shellCommandText(hc::addArguments(false, "/usr/bin/claude", "/home/a b/tw")),
            "/usr/bin/claude mcp add -s user tw -- '/home/a b/tw' mcp");
}

TEST_F(ConnectorFixture, ConnectRunsEveryStepAndReportsEach) {
  std::vector<std::vector<std::string>> commands;
  int probes = 0;
  hc::ConnectInputs inputs;
  inputs.host = AgentHost::codex;
  inputs.tool = fs::path("/usr/bin/codex");
  inputs.helperLink = link;
  inputs.helperExecutable = helper;
  inputs.skillsFolder = folder.path() / "skills";
  inputs.home = home;
  inputs.probe = [&] { return ++probes > 1 ? hc::Probe{"ok", ""} : hc::Probe{"missing", "not registered"}; };
  inputs.run = [&](const std::vector<std::string>& argv) {
    commands.push_back(argv);
    return hc::RunResult{argv[2] == "remove" ? 1 : 0, "nothing to remove"};
  };
  hc::Outcome outcome = hc::connect(inputs);
  ASSERT_EQ(outcome.steps.size(), 3u);
  EXPECT_EQ(outcome.steps[1], (hc::Step{"skills", true, "kel-tidewell, kel-tidewell-extras"}));
  EXPECT_EQ(outcome.steps[2], (hc::Step{"register", true, "Registered with Codex."}));
  EXPECT_TRUE(outcome.allOK());
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1], hc::addArguments(true, "/usr/bin/codex", link.string()));
  EXPECT_TRUE(fs::exists(home / ".codex" / "skills" / "kel-tidewell" / "SKILL.md"));

  inputs.host = AgentHost::claudeCode;
  inputs.tool.reset();
  inputs.skillsFolder.reset();
  probes = 0;
  outcome = hc::connect(inputs);
  ASSERT_EQ(outcome.steps.size(), 2u);
  EXPECT_EQ(outcome.firstFailure(), "Claude Code isn't installed yet.");

  inputs.tool = fs::path("/usr/bin/claude");
  inputs.run = [](const std::vector<std::string>&) { return hc::RunResult{1, "  " + std::string(700, 'e') + "\n"}; };
  probes = 0;
  outcome = hc::connect(inputs);
  EXPECT_EQ(outcome.steps.back().detail, std::string(600, 'e'));
}

}  // namespace
}  // namespace tw
