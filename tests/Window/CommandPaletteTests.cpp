#include <gtest/gtest.h>

#include "Tidewell/Window/Shell/CommandPalette.hpp"
#include "Tidewell/Window/Shell/CommandPaletteView.hpp"

namespace tw {
namespace {

AppSummary paletteApp(const std::string& id, const std::string& name, std::optional<std::string> package,
                      std::optional<std::string> bundle, std::vector<std::string> locales = {}) {
  AppSummary app;
  app.id = id;
  app.name = name;
  app.androidApplicationId = std::move(package);
  app.iosBundleId = std::move(bundle);
  app.locales = std::move(locales);
  return app;
}

std::vector<std::string> keysOf(const std::vector<CommandPalette::Item>& items) {
  std::vector<std::string> keys;
  for (const auto& item : items) keys.push_back(item.key);
  return keys;
}

TEST(CommandPaletteTest, BuildsEveryGroupInOrder) {
  EXPECT_TRUE(CommandPalette::buildItems({}, std::nullopt).empty());
  EXPECT_TRUE(CommandPalette::rank({}, "x").empty());

  const auto alpha = paletteApp("alpha", "Alpha", "com.example.alpha", "com.example.alpha.ios", {"de-DE", "en-US"});
  const auto items = CommandPalette::buildItems({alpha}, std::nullopt);
  const std::vector<std::string> expected = {
      "switch:alpha", "deploy:alpha:metadata_only", "deploy:alpha:internal", "deploy:alpha:beta",
      "deploy:alpha:production", "deploy:alpha:ios_metadata_only", "deploy:alpha:ios_testflight",
      "deploy:alpha:ios_app_store", "deploy:alpha:ios_promote_to_production", "regen:alpha",
      "prompt:alpha:full_description", "prompt:alpha:short_description", "prompt:alpha:title",
      "prompt:alpha:privacy_policy", "sync:alpha", "ship-ios:alpha", "sync-asc:alpha"};
  EXPECT_EQ(keysOf(items), expected);
  EXPECT_EQ(items[2].label, "Deploy Alpha: Internal");
  EXPECT_EQ(items[10].action.locale, "de-DE");
  EXPECT_EQ(items[10].label, "Run with Claude: Full description for Alpha");

  const auto withCurrent = CommandPalette::buildItems({alpha}, std::string("alpha"));
  ASSERT_EQ(withCurrent.size(), 26u);
  EXPECT_EQ(withCurrent[1].key, "jump:metadata");
  EXPECT_EQ(withCurrent[5].key, "jump:play-state");
  EXPECT_EQ(withCurrent[5].hint, "alpha");
}

TEST(CommandPaletteTest, AppsWithoutStoreIdentifiersGetFallbacks) {
  const auto beta = paletteApp("beta", "Beta", std::nullopt, std::string(""));
  const auto items = CommandPalette::buildItems({beta}, std::nullopt);
  EXPECT_EQ(items.size(), 16u);  // an empty bundle id gives no sync-asc row
  EXPECT_EQ(items.front().hint, "beta");
  const auto sync = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.key == "sync:beta"; });
  ASSERT_NE(sync, items.end());
  EXPECT_EQ(sync->hint, "—");
  EXPECT_FALSE(sync->action.pkg);
  EXPECT_FALSE(items[10].action.locale);
}

TEST(CommandPaletteTest, ScoresRewardRunsWordStartsAndEarlyMatches) {
  struct Case {
    const char* text;
    const char* query;
    std::optional<double> score;
  };
  const std::vector<Case> cases = {
      {"Switch to Alpha alpha", "sta", 7.0},
      {"Switch to Alpha alpha", "alpha", 10.0},
      {"Jump to Deploy alpha", "deploy", 12.2},
      {"Ship to iOS — Alpha android → app store pipeline", "ios", 2.8},
      {"Switch to Alpha alpha", "zz", std::nullopt},
      {"Deploy Alpha: Internal internal", "d i", 6.0},
      {"anything", "", 0.0},
  };
  for (const auto& c : cases) {
    const auto score = CommandPalette::score(c.text, c.query);
    ASSERT_EQ(score.has_value(), c.score.has_value()) << c.query;
    if (score) EXPECT_NEAR(*score, *c.score, 1e-9) << c.query << " in " << c.text;
  }
}

TEST(CommandPaletteTest, RankKeepsBuilderOrderForBlankQueriesAndTies) {
  const auto items = CommandPalette::buildItems({paletteApp("alpha", "Alpha", "a.b", std::nullopt)}, std::nullopt);
  EXPECT_EQ(CommandPalette::rank(items, "   "), items);
  const auto ranked = CommandPalette::rank(items, "deploy alpha");
  ASSERT_FALSE(ranked.empty());
  EXPECT_EQ(ranked.front().key.rfind("deploy:alpha:", 0), 0u);
  // Equal scores keep the builder's order.
  for (std::size_t i = 1; i < ranked.size(); ++i) {
    const auto previous = CommandPalette::score(CommandPalette::searchText(ranked[i - 1]), "deploy alpha");
    const auto current = CommandPalette::score(CommandPalette::searchText(ranked[i]), "deploy alpha");
    EXPECT_GE(*previous, *current);
  }
}

// Rows made ready once rank as the rows split anew for each query, beyond ASCII too.
TEST(PaletteMemoTest, PreparedRowsRankAsUnpreparedOnes) {
  const std::vector<AppSummary> apps = {paletteApp("alpha", "Älpha Straße", "a.b", std::nullopt),
                                        paletteApp("beta", "Beta", std::nullopt, std::string("b.ios"))};
  PaletteMemo memo;
  for (const std::string query : {"al", "älp", "ship —", "STRASSE", "sync b", "→ app", " \t", "zz"}) {
    const auto expected = CommandPalette::rank(CommandPalette::buildItems(apps, std::nullopt), query);
    EXPECT_EQ(keysOf(memo.ranking(apps, std::nullopt, query)), keysOf(expected)) << query;
  }
  EXPECT_FALSE(memo.ranking(apps, std::nullopt, "älp").empty());
  EXPECT_FALSE(memo.ranking(apps, std::nullopt, "ship —").empty());
}

TEST(PaletteMemoTest, BuildsOncePerPortfolioAndRanksOncePerQuery) {
  PaletteMemo memo;
  const std::vector<AppSummary> apps = {paletteApp("alpha", "Alpha", "a.b", std::nullopt)};
  memo.ranking(apps, std::nullopt, "");
  memo.ranking(apps, std::nullopt, "");
  memo.ranking(apps, std::nullopt, "al");
  EXPECT_EQ(memo.builds, 1);
  EXPECT_EQ(memo.rankings, 2);
  memo.ranking(apps, std::string("alpha"), "al");
  EXPECT_EQ(memo.builds, 2);
  EXPECT_EQ(memo.rankings, 3);
}

}  // namespace
}  // namespace tw
