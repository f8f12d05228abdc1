#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "agent-protocol/catalogue/PromptCatalog.hpp"

namespace tw {
namespace {

TEST(PromptCatalog, GuidePromptsThenOnePromptPerFeature) {
  const auto& all = PromptCatalog::all();
  ASSERT_EQ(all.size(), 57u);
  EXPECT_EQ(PromptCatalog::features().size(), 53u);
  const std::vector<std::string> guides{"get_started", "make_an_app", "check_on_my_apps", "set_up_extras"};
  for (std::size_t i = 0; i < guides.size(); ++i) {
    EXPECT_EQ(all[i].name, guides[i]);
    ASSERT_EQ(all[i].arguments.size(), 1u);
    EXPECT_FALSE(all[i].arguments[0].required);
    EXPECT_TRUE(all[i].title.has_value());
  }
  EXPECT_EQ(all[4].name, "competitor_analysis");
  EXPECT_EQ(all.back().name, "browser_asc_create_app");
  EXPECT_EQ(all[0].title, "Make an app and publish it on Google Play and the App Store");
  EXPECT_EQ(all[3].arguments[0].name, "feature");

  std::set<std::string> names;
  for (const auto& prompt : all) EXPECT_TRUE(names.insert(prompt.name).second) << prompt.name;
  EXPECT_EQ(PromptCatalog::featureNames().size(), 53u);
}

TEST(PromptCatalog, FeaturePromptsCarryArgumentsByScope) {
  std::vector<std::string> portfolio;
  for (const auto& feature : PromptCatalog::features()) {
    if (feature.scope == "portfolio") portfolio.push_back(feature.name);
    else EXPECT_EQ(feature.scope, "app") << feature.name;
  }
  EXPECT_EQ(portfolio, (std::vector<std::string>{"plan_this_week", "weekly_digest", "browser_play_api_access",
                                                 "browser_asc_api_key"}));

  auto find = [](const std::string& name) -> const MCP::PromptDescriptor* {
    for (const auto& prompt : PromptCatalog::all()) {
      if (prompt.name == name) return &prompt;
    }
    return nullptr;
  };
  const auto* digest = find("weekly_digest");
  ASSERT_NE(digest, nullptr);
  EXPECT_TRUE(digest->arguments.empty());
  EXPECT_FALSE(digest->title.has_value());
  EXPECT_EQ(digest->description, "Weekly digest from the portfolio snapshot");

  const auto* title = find("title");
  ASSERT_NE(title, nullptr);
  ASSERT_EQ(title->arguments.size(), 3u);
  EXPECT_EQ(title->arguments[0], (MCP::PromptArgument{"appId", "App id", true}));
  EXPECT_EQ(title->arguments[1], (MCP::PromptArgument{"locale", "Locale code (metadata features)", false}));
  EXPECT_EQ(title->arguments[2], (MCP::PromptArgument{"platform", "android | ios", false}));
  // The listing form leaves out the missing title.
  EXPECT_EQ(digest->jsonValue()["title"], nullptr);
}

TEST(PromptCatalog, LookupsAreExactAndSeparate) {
  ASSERT_NE(PromptCatalog::prompt("get_started"), nullptr);
  EXPECT_EQ(PromptCatalog::prompt("get_started")->name, "get_started");
  EXPECT_EQ(PromptCatalog::prompt("weekly_digest"), nullptr);
  const auto* feature = PromptCatalog::feature("weekly_digest");
  ASSERT_NE(feature, nullptr);
  EXPECT_EQ(feature->scope, "portfolio");
  EXPECT_EQ(PromptCatalog::feature("get_started"), nullptr);
  for (const char* miss : {"Title", "title ", "", "Get_started"}) {
    EXPECT_EQ(PromptCatalog::feature(miss), nullptr) << miss;
    EXPECT_EQ(PromptCatalog::prompt(miss), nullptr) << miss;
  }
  EXPECT_TRUE(PromptCatalog::featureNames().contains("cs_crash_fix"));
  EXPECT_FALSE(PromptCatalog::featureNames().contains("get_started"));
}

}  // namespace
}  // namespace tw
