#include <gtest/gtest.h>

#include "TWCore/BuildPaths.hpp"
#include "TWCore/HelperLocation.hpp"
#include "TWDomain/Onboarding/AgentSurfaceDoctor.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
namespace doctor = AgentSurfaceDoctor;

struct SurfaceDoctorFixture : ::testing::Test {
  testsupport::TempFolder folder{"tw-surface"};
  doctor::Inputs inputs;
  void SetUp() override {
    inputs.home = folder.path() / "home";
    inputs.helperLink = inputs.home / ".local" / "bin" / "tw";
    inputs.installedBundle = folder.path() / "opt" / "bin";
    inputs.socketPath = "/run/agent.sock";
    testsupport::writeScript(inputs.installedBundle / "tw", "exit 0\n");
  }
};

TEST_F(SurfaceDoctorFixture, SocketChecksInOrder) {
  struct Case {
    bool enabled;
    std::size_t pathLength;
    std::optional<std::string> gatewayError;
    bool listening;
    bool pingAnswers;
    std::string status;
    std::string detailStart;
  };
  const std::vector<Case> cases = {
      {false, 20, "boom", true, true, "skipped", "Agent access is off"},
      {true, 103, std::nullopt, true, true, "ok", "listening at "},
      {true, 104, "boom", true, true, "fail",
       "socket path is 104 bytes; sun_path allows 103. Set agent.socketPath in config.json to a shorter path."},
      {true, 20, "boom", true, true, "fail", "gateway failed to start: boom"},
      {true, 20, std::nullopt, true, false, "fail", "listening at "},
      {true, 20, std::nullopt, false, true, "fail", "gateway is not listening at "},
  };
  for (const auto& c : cases) {
    inputs.enabled = c.enabled;
    inputs.socketPath = "/" + std::string(c.pathLength - 1, 's');
    inputs.gatewayError = c.gatewayError;
    inputs.listening = c.listening;
    auto probe = doctor::socketProbe(inputs, [&] { return c.pingAnswers; });
    EXPECT_EQ(probe.status, c.status) << c.detailStart;
    EXPECT_EQ(probe.detail.rfind(c.detailStart, 0), 0u) << probe.detail;
    EXPECT_FALSE(probe.fixCommand);
  }
}

TEST_F(SurfaceDoctorFixture, HelperLinkStates) {
  EXPECT_EQ(doctor::helperProbe(inputs).status, "warn");  // not installed is optional
  fs::create_directories(inputs.helperLink.parent_path());
  fs::create_symlink(folder.path() / "old" / "tw", inputs.helperLink);
  auto stale = doctor::helperProbe(inputs);
  EXPECT_EQ(stale.status, "warn");
  EXPECT_EQ(stale.fixCommand, doctor::helperFixCommand(inputs.installedBundle, inputs.helperLink));
  fs::remove(inputs.helperLink);
  fs::create_symlink(inputs.installedBundle / "tw", inputs.helperLink);
  EXPECT_EQ(doctor::helperProbe(inputs).status, "ok");
  fs::remove(inputs.helperLink);
  testsupport::writeText(inputs.helperLink, "file");
  EXPECT_EQ(doctor::helperProbe(inputs).status, "fail");
  const fs::path dollar = folder.path() / "a$b";
  testsupport::writeScript(dollar / "tw", "exit 0\n");
  EXPECT_EQ(doctor::helperFixCommand(dollar, "/h/.local/bin/tw"),
            "mkdir -p \"/h/.local/bin\" && ln -sfn \"" + folder.path().string() + "/a\\$b/tw\" \"/h/.local/bin/tw\"");
}

// Run from a build tree, the helper is not beside the `tidewell` executable and the resources are
// the source tree's: the fixes point at what exists.
TEST_F(SurfaceDoctorFixture, FixesPointAtTheHelperAndSkillsThatExist) {
  const fs::path buildTree = folder.path() / "build" / "Tidewell";
  fs::create_directories(buildTree);
  const fs::path builtHelper = testsupport::writeScript(folder.path() / "build" / "tw" / "tw", "exit 0\n");
  EXPECT_EQ(HelperLocation::helperExecutable(buildTree, builtHelper), builtHelper);
  EXPECT_EQ(HelperLocation::helperExecutable(inputs.installedBundle, builtHelper), inputs.installedBundle / "tw");
  EXPECT_EQ(HelperLocation::helperExecutable(buildTree, folder.path() / "none"), buildTree / "tw");
  if (fs::exists(buildHelperPath())) EXPECT_EQ(doctor::expectedHelperTarget(buildTree), fs::path(buildHelperPath()));

  const std::string skills = doctor::skillsFixCommand(buildTree);
  std::size_t copies = 0;
  for (std::size_t at = skills.find("cp '"); at != std::string::npos; at = skills.find("cp '", at + 1)) {
    const std::size_t start = at + 4;
    const fs::path source = skills.substr(start, skills.find('\'', start) - start);
    EXPECT_TRUE(fs::is_regular_file(source)) << source;
    ++copies;
  }
  EXPECT_GT(copies, 0u) << skills;
}

TEST_F(SurfaceDoctorFixture, RegistrationsOfTheThreeHosts) {
  EXPECT_EQ(doctor::claudeCodeProbe(inputs).detail, "No " + (inputs.home / ".claude.json").string());
  testsupport::writeText(inputs.home / ".claude.json", R"({"mcpServers":{"tw":{"command":"tw","args":["mcp"]}}})");
  auto claude = doctor::claudeCodeProbe(inputs);
  EXPECT_EQ(claude.status, "ok");
  EXPECT_EQ(claude.detail, "mcpServers.tw \u2192 tw mcp");
  testsupport::writeText(desktopConfigPath(inputs.home), R"({"mcpServers":{"tw":{"command":"tw"}}})");
  EXPECT_EQ(doctor::claudeDesktopProbe(inputs).detail,
            "mcpServers.tw.command is tw; expected " + inputs.helperLink.string());
  EXPECT_FALSE(doctor::isRegistered(AgentHost::claudeDesktop, inputs));
  EXPECT_TRUE(AgentHostConnector::writeDesktopConfig(desktopConfigPath(inputs.home), inputs.helperLink.string()));
  EXPECT_TRUE(doctor::isRegistered(AgentHost::claudeDesktop, inputs));

  EXPECT_EQ(doctor::codexProbe(inputs).status, "warn");
  testsupport::writeText(codexConfigPath(inputs.home), "[mcp_servers.tw]\ncommand = \"tw\"\ncommand = \"/x\"\n");
  auto codex = doctor::codexProbe(inputs);
  EXPECT_EQ(codex.status, "ok");
  EXPECT_EQ(codex.detail, "[mcp_servers.tw] \u2192 " + inputs.helperLink.string());
}

TEST_F(SurfaceDoctorFixture, SkillsAndTheSectionRollUp) {
  for (const auto& name : AgentHostConnector::skillList())
    testsupport::writeText(inputs.home / ".codex" / "skills" / name / "SKILL.md", "x");
  auto skills = doctor::skillsProbe(inputs);
  EXPECT_EQ(skills.detail, "missing for Claude Code (installed for Codex)");
  EXPECT_EQ(skills.fixCommand, doctor::skillsFixCommand(inputs.installedBundle));
  inputs.enabled = false;
  auto section = doctor::run(inputs, [] { return true; });
  EXPECT_EQ(section.id, "agent");
  ASSERT_EQ(section.probes.size(), 5u);
  EXPECT_EQ(section.probes[0].status, "skipped");
  EXPECT_EQ(section.status, "warn");
}

}  // namespace
}  // namespace tw
