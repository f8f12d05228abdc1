#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Portfolio/AddAppChecks.hpp"

namespace tw {
namespace {

const char* const lowercaseMessage = "lowercase letters, digits, and underscores only; must start with a letter";
const char* const reservedMessage = "names starting with 'flutter_' or 'test' are reserved";

TWConfig twoRoots(std::string org) {
  TWConfig config;
  config.portfolioRoots.emplace_back("/work/apps-one", std::string("Main"));
  config.portfolioRoots.emplace_back("/work/apps-two", std::string("Side"));
  config.flutter.org = std::move(org);
  return config;
}

TEST(AddAppChecksTest, NameRules) {
  AppSummary existing;
  existing.id = "weather";
  existing.rootId = TWConfig::PortfolioRoot("/work/apps-two").rootId();
  AppSummary elsewhere;
  elsewhere.id = "orphan";
  AddAppChecks checks(twoRoots("com.quorlin"), {existing, elsewhere});
  struct Case {
    std::string name;
    bool ok;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"", false, std::nullopt},
      {"   ", false, std::nullopt},
      {"  my_app \n", true, std::nullopt},
      {"MyApp", false, lowercaseMessage},
      {"1app", false, lowercaseMessage},
      {"my-app", false, lowercaseMessage},
      {std::string(51, 'a'), false, lowercaseMessage},
      {std::string(50, 'a'), true, std::nullopt},
      {"flutter_app", false, reservedMessage},
      {"test", false, reservedMessage},
      {"test_app", false, reservedMessage},
      {"testing", true, std::nullopt},
      {"weather", false, "'weather' is already an app in Side — folder names must be unique across roots"},
      {"orphan", false, "'orphan' is already an app in another root — folder names must be unique across roots"},
  };
  for (const Case& c : cases) {
    const auto check = checks.nameCheck(c.name);
    EXPECT_EQ(check.ok, c.ok) << c.name;
    EXPECT_EQ(check.message, c.message) << c.name;
  }
  const auto keyword = checks.nameCheck("class");
  EXPECT_FALSE(keyword.ok);
  ASSERT_TRUE(keyword.message);
  EXPECT_NE(keyword.message->find("class"), std::string::npos);
}

TEST(AddAppChecksTest, PrefixRootsAndPreviews) {
  AddAppChecks saved(twoRoots("com.quorlin"), {});
  EXPECT_FALSE(saved.orgNeeded());
  EXPECT_EQ(saved.orgError(""), std::nullopt);
  EXPECT_EQ(saved.appIdPreview(" my_app ", "ignored"), "com.quorlin.my_app");
  EXPECT_EQ(saved.selectedRoot(std::nullopt)->label, "Main");
  const std::string second = TWConfig::PortfolioRoot("/work/apps-two").rootId();
  EXPECT_EQ(saved.pathPreview("", second), TWConfig::canonicalPath("/work/apps-two") + "/<name>");
  EXPECT_EQ(saved.selectedRoot(std::string("nope"))->label, "Main");
  EXPECT_TRUE(saved.canCreate("my_app", ""));

  AddAppChecks unusable(twoRoots("Not A Prefix!"), {});
  ASSERT_TRUE(unusable.orgNeeded());
  EXPECT_EQ(unusable.orgError("  "), std::string());
  EXPECT_FALSE(unusable.canCreate("my_app", ""));
  EXPECT_EQ(unusable.orgHelp("").rfind("Your saved prefix “Not A Prefix!” can't be used. The app ID prefix", 0), 0u);
  EXPECT_TRUE(unusable.orgError("bad prefix").has_value());
  EXPECT_EQ(unusable.orgHelp("bad prefix"), *unusable.orgError("bad prefix"));
  EXPECT_EQ(unusable.orgError(" com.me "), std::nullopt);
  EXPECT_EQ(unusable.appIdPreview("", " com.me "), "com.me.<name>");
  EXPECT_TRUE(unusable.canCreate("my_app", " com.me "));

  AddAppChecks none(std::nullopt, {});
  EXPECT_TRUE(none.orgNeeded());
  EXPECT_EQ(none.pathPreview("x", std::nullopt), "<portfolio-root>/x");
  EXPECT_EQ(none.appIdPreview("", ""), "<app ID prefix>.<name>");
  EXPECT_EQ(none.orgHelp("").rfind("The app ID prefix", 0), 0u);
  EXPECT_EQ(none.agentName(), "Claude Code");
}

}  // namespace
}  // namespace tw
