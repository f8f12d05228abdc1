#include "agent-protocol/HelperSettings.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace tw;

namespace {

class HelperSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/twsettings.XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    root_ = pattern;
    const char* home = std::getenv("HOME");
    savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
    ::setenv("HOME", (root_ / "home").c_str(), 1);
  }
  void TearDown() override {
    if (savedHome_) ::setenv("HOME", savedHome_->c_str(), 1); else ::unsetenv("HOME");
    std::filesystem::remove_all(root_);
  }
  void writeConfig(const std::string& text) { std::ofstream(root_ / "config.json") << text; }
  HelperSettings load(std::map<std::string, std::string> env = {}) { return HelperSettings::load(env, root_); }

  std::filesystem::path root_;
  std::optional<std::string> savedHome_;
};

}  // namespace

TEST_F(HelperSettingsTest, DefaultsWithoutConfigOrEnvironment) {
  EXPECT_EQ(load(), (HelperSettings{"full", (root_ / "run" / "agent.sock").string(), true}));
  writeConfig("{not json");
  EXPECT_EQ(load(), (HelperSettings{"full", (root_ / "run" / "agent.sock").string(), true}));
  writeConfig("[1]");
  EXPECT_FALSE(HelperSettings::readAgentSection(root_));
  writeConfig(R"({"agent":null})");
  EXPECT_FALSE(HelperSettings::readAgentSection(root_));
}

TEST_F(HelperSettingsTest, ConfigAgentSectionAndEnvironmentOverrides) {
  writeConfig(R"({"portfolioRoots":"broken","agent":{"defaultProfile":"core","autoLaunch":false,"socketPath":"  ~/s.sock "}})");
  EXPECT_EQ(load(), (HelperSettings{"core", (root_ / "home" / "s.sock").string(), false}));
  for (const char* ignored : {"CORE", "coreHelper", ""}) EXPECT_EQ(load({{"TW_PROFILE", ignored}}).profile, "core");
  EXPECT_EQ(load({{"TW_PROFILE", "full"}}).profile, "full");
  EXPECT_EQ(load({{"TW_SOCKET", ""}}).socketPath, (root_ / "home" / "s.sock").string());
  EXPECT_EQ(load({{"TW_SOCKET", "~/x"}}).socketPath, "~/x");
  for (const char* ignored : {"true", "yes", "0"}) EXPECT_FALSE(load({{"TW_NO_AUTOLAUNCH", ignored}}).autoLaunch);
  writeConfig(R"({"agent":{"defaultProfile":"coreHelper"}})");
  EXPECT_EQ(load(), (HelperSettings{"full", (root_ / "run" / "agent.sock").string(), true}));
  EXPECT_FALSE(load({{"TW_NO_AUTOLAUNCH", "1"}}).autoLaunch);
  EXPECT_TRUE(load({{"TW_NO_AUTOLAUNCH", "yes"}}).autoLaunch);
}
