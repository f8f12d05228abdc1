#include "TWCore/BundledSkills.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include "TWCore/BuildPaths.hpp"

namespace fs = std::filesystem;
using namespace tw;

namespace {

class BundledSkillsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-skills-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    if (const char* home = getenv("HOME")) savedHome = home;
    setenv("HOME", dir.c_str(), 1);
  }
  void TearDown() override {
    if (savedHome) setenv("HOME", savedHome->c_str(), 1); else unsetenv("HOME");
    fs::remove_all(dir);
  }
  static void touch(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  fs::path dir;
  std::optional<std::string> savedHome;
};

const std::set<std::string, std::less<>> kKnown = {"kel-app-to-stores", "release-notes"};

}  // namespace

TEST_F(BundledSkillsTest, PluginFolderNeedsItsSkillsEntry) {
  EXPECT_EQ(BundledSkills::pluginFolder(std::nullopt), std::nullopt);
  fs::create_directories(dir / "TWSkills");
  EXPECT_EQ(BundledSkills::pluginFolder(dir), std::nullopt);
  EXPECT_EQ(BundledSkills::bundledSkillsDirectory(dir), std::nullopt);
  EXPECT_EQ(BundledSkills::skillsDirectory(dir), std::nullopt);

  touch(dir / "TWSkills" / "skills");  // whatever its kind
  EXPECT_EQ(BundledSkills::pluginFolder(dir), dir / "TWSkills");
  EXPECT_EQ(BundledSkills::skillsDirectory(dir), dir / "TWSkills" / "skills");
}

TEST_F(BundledSkillsTest, ResourcesBesideTheExecutableWinOverTheBuildTree) {
  fs::create_directories(dir / "bin");
  EXPECT_EQ(BundledSkills::defaultResourcesFolder(dir / "bin"), fs::path(buildShareDir()));
  EXPECT_EQ(BundledSkills::defaultResourcesFolder(), fs::path(buildShareDir()));
  fs::create_directories(dir / "share" / "tidewell" / "TWSkills" / "skills");
  EXPECT_EQ(BundledSkills::defaultResourcesFolder(dir / "bin"), dir / "share" / "tidewell");
}

TEST_F(BundledSkillsTest, ShippedPluginHoldsEveryTableScript) {
  auto skills = BundledSkills::skillsDirectory();
  ASSERT_TRUE(skills.has_value());
  EXPECT_EQ(BundledSkills::skillNames(*skills),
            (std::vector<std::string>{"play-console-questionnaires", "release-notes"}));
  EXPECT_TRUE(fs::is_regular_file(*BundledSkills::bundledSkillsDirectory() / ".claude-plugin" / "plugin.json"));
  auto paths = BundledSkills::scriptPaths({}, skills);
  ASSERT_EQ(paths.size(), 5u);
  for (const auto& [name, relative] : BundledSkills::scriptTable()) {
    EXPECT_EQ(paths[name], (*skills / relative).string()) << name;
    EXPECT_TRUE(fs::is_regular_file(paths[name])) << name;
  }
}

TEST_F(BundledSkillsTest, SkillNamesKeepFoldersWithSkillFileSorted) {
  fs::path skills = dir / "skills";
  touch(skills / "b" / "SKILL.md");
  touch(skills / "a" / "SKILL.md");
  fs::create_directories(skills / "notes");
  touch(skills / "notes" / "README.md");
  touch(skills / "loose-file.md");
  EXPECT_EQ(BundledSkills::skillNames(skills), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(BundledSkills::skillNames(dir / "missing").empty());
  EXPECT_TRUE(BundledSkills::skillNames(skills / "loose-file.md").empty());
}

TEST(BundledSkills, RewritesOnlyALeadingKnownCommand) {
  struct Case {
    std::string text, claude, codex;
  };
  const Case cases[] = {
      {"  /kel-app-to-stores ship it", "  /tidewell:kel-app-to-stores ship it", "  $kel-app-to-stores ship it"},
      {"\n\r\t/release-notes", "\n\r\t/tidewell:release-notes", "\n\r\t$release-notes"},
      {"/kel-app-to-stores", "/tidewell:kel-app-to-stores", "$kel-app-to-stores"},
      // Any Unicode white space ends the command word (U+3000 ideographic space).
      {"/release-notes\u3000now", "/tidewell:release-notes\u3000now", "$release-notes\u3000now"},
      {"/help me", "/help me", "/help me"},
      {"please /kel-app-to-stores", "please /kel-app-to-stores", "please /kel-app-to-stores"},
      {"/", "/", "/"},
      {"/ kel-app-to-stores", "/ kel-app-to-stores", "/ kel-app-to-stores"},
      {"/kel-app-to-storesX", "/kel-app-to-storesX", "/kel-app-to-storesX"},
      // A non-breaking space is not one of the four lead characters.
      {"\u00a0/release-notes", "\u00a0/release-notes", "\u00a0/release-notes"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BundledSkills::claudeInvocation(c.text, kKnown), c.claude) << c.text;
    EXPECT_EQ(BundledSkills::codexInvocation(c.text, kKnown), c.codex) << c.text;
  }
}

TEST_F(BundledSkillsTest, OwnCopyWinsOverAnOverride) {
  fs::path skills = dir / "skills";
  fs::path own = skills / "play-console-questionnaires" / "scripts" / "preflight_check.py";
  fs::path mine = dir / "tools" / "preflight.py";
  touch(mine);
  BundledSkills::ScriptOverrides overrides{{"preflight_check", mine.string()}};

  EXPECT_EQ(BundledSkills::scriptPath("preflight_check", {}, std::nullopt), std::nullopt);
  EXPECT_EQ(BundledSkills::scriptPath("preflight_check", overrides, std::nullopt), mine.string());
  // The plug-in is there but its copy is missing: the override is used.
  EXPECT_EQ(BundledSkills::scriptPath("preflight_check", overrides, skills), mine.string());
  touch(own);
  EXPECT_EQ(BundledSkills::scriptPath("preflight_check", overrides, skills), own.string());
}

TEST_F(BundledSkillsTest, OverridesAreExpandedAndMustBeRegularFilesByAbsolutePath) {
  touch(dir / "tools" / "validate.py");
  fs::create_directories(dir / "tools" / "folder");
  BundledSkills::ScriptOverrides overrides{
      {"validate_answers", "~/tools/validate.py"},
      {"my_probe", (dir / "tools" / "validate.py").string()},
      {"relative", "tools/validate.py"},
      {"missing", (dir / "tools" / "nope.py").string()},
      {"folder", (dir / "tools" / "folder").string()},
  };
  auto paths = BundledSkills::scriptPaths(overrides, std::nullopt);
  std::map<std::string, std::string, std::less<>> expected{
      {"validate_answers", (dir / "tools" / "validate.py").string()},
      {"my_probe", (dir / "tools" / "validate.py").string()},
  };
  EXPECT_EQ(paths, expected);

  EXPECT_EQ(BundledSkills::overrideProblem("~/tools/validate.py"), std::nullopt);
  EXPECT_EQ(BundledSkills::overrideProblem("tools/validate.py"),
            "A script override must be an absolute path (or begin with ~).");
  EXPECT_EQ(BundledSkills::overrideProblem(""), "A script override must be an absolute path (or begin with ~).");
  EXPECT_EQ(BundledSkills::overrideProblem((dir / "tools" / "nope.py").string()),
            "The script override names a file that does not exist.");
  EXPECT_EQ(BundledSkills::overrideProblem((dir / "tools" / "folder").string()),
            "The script override must name a regular file.");
}

// The shipped helper scripts run as the deploy checks run them: a real python3 child.
TEST_F(BundledSkillsTest, ShippedPreflightCheckJudgesTheAnswersFile) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  auto script = BundledSkills::scriptPath("preflight_check", {}, BundledSkills::skillsDirectory());
  ASSERT_TRUE(script.has_value());
  fs::path project = dir / "app";
  auto run = [&] {
    std::string command = "TW_MARKER_DIR=.tovrik python3 '" + *script + "' '" + project.string() + "' >/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  fs::create_directories(project);
  EXPECT_EQ(run(), 1);  // no answers yet
  touch(project / ".tovrik" / "play-answers.json",
        R"({"packageName":"com.example.app","collectsData":true,"dataTypes":[{"type":"photos"}],)"
        R"("encryptedInTransit":true,"deletionRequestUrl":""})");
  EXPECT_EQ(run(), 1);  // a data type without its fields
  touch(project / ".tovrik" / "play-answers.json",
        R"({"packageName":"com.example.app","collectsData":true,"dataTypes":[{"type":"photos",)"
        R"("shared":false,"optional":true,"purposes":["app_functionality"]}],)"
        R"("encryptedInTransit":true,"deletionRequestUrl":"https://example.com/delete"})");
  EXPECT_EQ(run(), 0);
}
