#include "TWCore/AgentEnvironment.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace tw;

namespace {

class SkillEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-skillenv-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    if (const char* saved = getenv("HOME")) savedHome = saved;
    setenv("HOME", home.c_str(), 1);
  }
  void TearDown() override {
    if (savedHome) setenv("HOME", savedHome->c_str(), 1); else unsetenv("HOME");
    fs::remove_all(home);
  }
  void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "{}";
  }

  fs::path home;
  std::optional<std::string> savedHome;
};

EnvironmentSet markersOnly() {
  return {{"TW_MARKER_DIR", ".tovrik"}, {"TW_STATE_FILE", ".tovrik-state.json"}};
}

}  // namespace

TEST_F(SkillEnvironmentTest, WithoutConfigurationOnlyTheArgumentsAndMarkers) {
  EXPECT_EQ(SkillEnvironment::variables(std::nullopt, std::nullopt, std::nullopt, std::nullopt), markersOnly());

  auto set = SkillEnvironment::variables(std::nullopt, std::string("~/keystores\n"),
                                         fs::path("/opt/tw/share/TWSkills/skills"), fs::path("/opt/tw/bin/tw"));
  EnvironmentSet expected = markersOnly();
  expected["TW_SKILLS_DIR"] = "/opt/tw/share/TWSkills/skills";
  expected["TW_CLI"] = "/opt/tw/bin/tw";
  expected["TW_KEYSTORE_DIR"] = (home / "keystores").string();
  EXPECT_EQ(set, expected);

  // A blank before the "~" keeps it from being expanded; blanks only leave the variable out.
  EXPECT_EQ(SkillEnvironment::variables(std::nullopt, std::string(" ~/k"), std::nullopt, std::nullopt)
                .at("TW_KEYSTORE_DIR"), "~/k");
  EXPECT_EQ(SkillEnvironment::variables(std::nullopt, std::string(" \n"), fs::path(" "), std::nullopt), markersOnly());
}

TEST_F(SkillEnvironmentTest, ConfigurationValuesAreCleanedAndBlankOnesLeftOut) {
  TWConfig config;
  config.apple.copyrightHolder = "  Quorlin Labs\n";
  config.apple.defaultSupportUrl = "https://example.com/support";
  config.apple.defaultMarketingUrl = "   ";
  config.apple.defaultTeamId = "ABCDE12345";
  config.apple.appleIdEmail = "dev@example.com";
  config.apple.reviewContact = TWConfig::ReviewContact{"Ada", " Lovelace ", "+44 20 7946 0000", "  "};
  config.google.preferredAccount = "dev@example.com";

  auto set = SkillEnvironment::variables(config, std::nullopt, std::nullopt, std::nullopt);
  EnvironmentSet expected = markersOnly();
  expected["TW_DEVELOPER_NAME"] = "Quorlin Labs";
  expected["TW_SUPPORT_URL"] = "https://example.com/support";
  expected["TW_REVIEW_CONTACT_FIRST_NAME"] = "Ada";
  expected["TW_REVIEW_CONTACT_LAST_NAME"] = "Lovelace";
  expected["TW_REVIEW_CONTACT_PHONE"] = "+44 20 7946 0000";
  expected["TW_APPLE_TEAM_ID"] = "ABCDE12345";
  expected["TW_APPLE_ID"] = "dev@example.com";
  expected["TW_GOOGLE_ACCOUNT"] = "dev@example.com";
  EXPECT_EQ(set, expected);

  config.apple.reviewContact->emailAddress = "review@example.com";
  set = SkillEnvironment::variables(config, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(set.at("TW_DEVELOPER_EMAIL"), "review@example.com");
  EXPECT_EQ(set.at("TW_REVIEW_CONTACT_EMAIL"), "review@example.com");

  config.apple.reviewContact.reset();
  set = SkillEnvironment::variables(config, std::nullopt, std::nullopt, std::nullopt);
  for (const char* name : {"TW_DEVELOPER_EMAIL", "TW_REVIEW_CONTACT_FIRST_NAME", "TW_REVIEW_CONTACT_LAST_NAME",
                           "TW_REVIEW_CONTACT_PHONE", "TW_REVIEW_CONTACT_EMAIL"}) {
    EXPECT_FALSE(set.contains(name)) << name;
  }
}

TEST_F(SkillEnvironmentTest, AppStoreConnectKeyPatternAndItsFolder) {
  struct Case {
    std::string pattern;
    std::optional<std::string> glob, dir;
  };
  const std::string h = home.string();
  const Case cases[] = {
      {"AuthKey_*.p8", "AuthKey_*.p8", std::nullopt},
      {"~/keys/*.json", h + "/keys/*.json", h + "/keys"},
      {" \t~/keys/AuthKey_*.p8\t", h + "/keys/AuthKey_*.p8", h + "/keys"},
      {"/AuthKey.p8", "/AuthKey.p8", "/"},
      // A line break is not trimmed before expansion, so the "~" stays.
      {"\n~/keys/*.json", "~/keys/*.json", "~/keys"},
      {" \t ", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    TWConfig config;
    config.apple.ascApiKeyJsonGlob = c.pattern;
    auto set = SkillEnvironment::variables(config, std::nullopt, std::nullopt, std::nullopt);
    auto value = [&](const char* name) -> std::optional<std::string> {
      auto it = set.find(name);
      return it == set.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(value("TW_ASC_KEY_GLOB"), c.glob) << c.pattern;
    EXPECT_EQ(value("TW_ASC_KEY_DIR"), c.dir) << c.pattern;
  }
}

TEST_F(SkillEnvironmentTest, PlayServiceAccountNeedsExactlyOneMatch) {
  TWConfig config = TWConfig::defaults();
  auto set = SkillEnvironment::variables(config, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(set.contains("TW_PLAY_SERVICE_ACCOUNT_GLOB"));
  EXPECT_FALSE(set.contains("TW_PLAY_SERVICE_ACCOUNT"));

  touch(home / "play" / "a.json");
  config.serviceAccountJsonGlob = "~/play/*.json ";
  set = SkillEnvironment::variables(config, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(set.at("TW_PLAY_SERVICE_ACCOUNT_GLOB"), (home / "play" / "*.json").string());
  EXPECT_EQ(set.at("TW_PLAY_SERVICE_ACCOUNT"), (home / "play" / "a.json").string());

  touch(home / "play" / "b.json");
  set = SkillEnvironment::variables(config, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(set.at("TW_PLAY_SERVICE_ACCOUNT_GLOB"), (home / "play" / "*.json").string());
  EXPECT_FALSE(set.contains("TW_PLAY_SERVICE_ACCOUNT"));
}

TEST_F(SkillEnvironmentTest, PreferencesFillOnlyWhatTheConfigurationLeftOpen) {
  auto set = SkillEnvironment::variables(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  SkillEnvironment::addApplicationValues(set, std::string(" PREFS12345 "), std::string("  "),
                                         home / "Tidewell" / "keys" / "GooglePlay" / "");
  EXPECT_EQ(set.at("TW_APPLE_TEAM_ID"), "PREFS12345");
  EXPECT_FALSE(set.contains("TW_APPLE_ID"));
  EXPECT_EQ(set.at("TW_PLAY_KEY_INBOX"), (home / "Tidewell" / "keys" / "GooglePlay").string());

  TWConfig config;
  config.apple.defaultTeamId = "CONFIG1234";
  set = SkillEnvironment::variables(config, std::nullopt, std::nullopt, std::nullopt);
  SkillEnvironment::addApplicationValues(set, std::string("PREFS12345"), std::string("me@example.com"),
                                         home / "keys" / "GooglePlay");
  EXPECT_EQ(set.at("TW_APPLE_TEAM_ID"), "CONFIG1234");
  EXPECT_EQ(set.at("TW_APPLE_ID"), "me@example.com");
}
