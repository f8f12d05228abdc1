#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "Platform/UserDefaults.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioModel.hpp"

namespace tw {
namespace {

AppSummary app(std::string id, std::vector<Platform> platforms = {Platform::android, Platform::ios}) {
  AppSummary summary;
  summary.id = id;
  summary.name = id;
  summary.path = "/apps/" + id;
  summary.platforms = std::move(platforms);
  return summary;
}

TWConfig configWithRoots(std::vector<std::string> paths) {
  TWConfig config;
  for (const auto& path : paths) config.portfolioRoots.emplace_back(path, std::string("Apps"));
  return config;
}

class TempDefaults {
 public:
  TempDefaults() {
    char pattern[] = "/tmp/tw-portfolio-model-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    defaults_ = std::make_unique<UserDefaults>(folder_ / "defaults.json");
  }
  ~TempDefaults() {
    defaults_.reset();
    std::filesystem::remove_all(folder_);
  }
  UserDefaults& operator*() { return *defaults_; }
  UserDefaults* get() { return defaults_.get(); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<UserDefaults> defaults_;
};

TEST(PortfolioFilterTest, PlatformRuleFollowsTargetsThenPlatforms) {
  AppSummary both = app("both");
  AppSummary androidApp = app("droid", {Platform::android});
  AppSummary iosApp = app("fruit", {Platform::ios});
  AppSummary iosHalfSet = app("half", {Platform::ios});
  iosHalfSet.health.ios.fastlane = true;
  AppSummary iosReady = app("ready", {Platform::ios});
  iosReady.health.ios.fastlane = iosReady.health.ios.signing = true;
  iosReady.iosSetupMissing = true;  // the app's own flag plays no part
  struct Case {
    PlatformFilter filter;
    const AppSummary* app;
    StoreTargets targets;
    bool admitted;
  };
  const Case cases[] = {
      {PlatformFilter::all, &both, StoreTargets::androidOnly, true},
      {PlatformFilter::iosOnly, &both, StoreTargets::iosOnly, true},
      {PlatformFilter::androidOnly, &both, StoreTargets::iosOnly, false},
      {PlatformFilter::androidOnly, &both, StoreTargets::both, false},
      {PlatformFilter::iosOnly, &both, StoreTargets::both, false},
      {PlatformFilter::androidOnly, &androidApp, StoreTargets::both, true},
      {PlatformFilter::androidOnly, &iosApp, StoreTargets::androidOnly, true},
      {PlatformFilter::iosOnly, &iosApp, StoreTargets::both, true},
      {PlatformFilter::missingIos, &both, StoreTargets::both, true},
      {PlatformFilter::missingIos, &iosHalfSet, StoreTargets::both, true},
      {PlatformFilter::missingIos, &iosHalfSet, StoreTargets::androidOnly, false},
      {PlatformFilter::missingIos, &iosHalfSet, StoreTargets::iosOnly, true},
      {PlatformFilter::missingIos, &iosReady, StoreTargets::both, false},
      {PlatformFilter::missingIos, &androidApp, StoreTargets::iosOnly, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platformFilterAdmits(c.filter, *c.app, c.targets), c.admitted)
        << rawValue(c.filter) << " " << c.app->id << " " << static_cast<int>(c.targets);
  }
}

TEST(PortfolioFilterTest, NameRuleIgnoresCaseAndSurroundingBlanksAndSearchesIds) {
  AppSummary weather = app("weather_now");
  weather.name = "Weather Now";
  weather.androidApplicationId = "com.example.forecast";
  weather.iosBundleId = "com.example.Sky";
  const std::string text = searchText(weather);
  EXPECT_TRUE(matchesQuery(text, normalizedQuery("  WEATHER\t")));
  EXPECT_TRUE(matchesQuery(text, normalizedQuery("forecast")));
  EXPECT_TRUE(matchesQuery(text, normalizedQuery("example.sky")));
  EXPECT_TRUE(matchesQuery(text, normalizedQuery("weather_now")));
  EXPECT_TRUE(matchesQuery(text, normalizedQuery("   ")));
  EXPECT_FALSE(matchesQuery(text, normalizedQuery("rain")));
  // No match across two fields.
  EXPECT_FALSE(matchesQuery(text, normalizedQuery("now\ncom")));
  EXPECT_FALSE(matchesQuery(text, normalizedQuery("forecastcom")));
}

TEST(PortfolioModelTest, FiltersCountAndChooseTheEmptyState) {
  PortfolioModel model;
  EXPECT_EQ(model.area(), PortfolioModel::Area::skeleton);
  EXPECT_FALSE(model.showsFilterBar());

  PortfolioModel::Inputs inputs;
  inputs.scan = ScanResult{};
  model.setInputs(inputs);
  EXPECT_EQ(model.area(), PortfolioModel::Area::empty);
  EXPECT_EQ(model.emptyState(), PortfolioModel::EmptyState::noRoots);
  model.setFilter("x");
  EXPECT_EQ(model.emptyState(), PortfolioModel::EmptyState::noMatch);
  model.setFilter("");
  model.setPlatformFilter(PlatformFilter::androidOnly);
  EXPECT_EQ(model.emptyState(), PortfolioModel::EmptyState::noRoots);

  inputs.config = configWithRoots({"/nowhere/Apps"});
  model.setInputs(inputs);
  EXPECT_EQ(model.emptyState(), PortfolioModel::EmptyState::noApps);  // a scan with no apps is never "filtered out"

  for (int index = 0; index < 12; ++index) {
    inputs.scan->apps.push_back(app("app" + std::to_string(index), index < 3 ? std::vector{Platform::android}
                                                                             : std::vector{Platform::android, Platform::ios}));
  }
  model.setPlatformFilter(PlatformFilter::all);
  model.setInputs(inputs);
  EXPECT_TRUE(model.showsFilterBar());
  EXPECT_EQ(model.area(), PortfolioModel::Area::grid);
  EXPECT_EQ(model.appCountText(), "12 apps");
  EXPECT_EQ(model.filterCountText(), "");
  model.setPlatformFilter(PlatformFilter::androidOnly);
  EXPECT_EQ(model.filterCountText(), "3 of 12");
  EXPECT_EQ(model.appCountText(), "3 of 12 apps");
  model.setFilter("APP1 ");
  EXPECT_EQ(model.filterCountText(), "1 of 12");
  model.setFilter("zzz");
  EXPECT_EQ(model.emptyState(), PortfolioModel::EmptyState::noMatch);
  model.clearFilters();
  EXPECT_EQ(model.visible().size(), 12u);
  EXPECT_EQ(model.platformFilter(), PlatformFilter::all);

  inputs.storeTargets["app0"] = StoreTargets::iosOnly;
  for (auto& each : inputs.scan->apps) each.platforms = {Platform::android, Platform::ios};
  inputs.storeTargets["app1"] = StoreTargets::iosOnly;
  model.setInputs(inputs);
  model.setPlatformFilter(PlatformFilter::androidOnly);
  EXPECT_EQ(model.area(), PortfolioModel::Area::empty);
  EXPECT_EQ(model.emptyState(), PortfolioModel::EmptyState::filteredOut);
  model.setPlatformFilter(PlatformFilter::iosOnly);
  ASSERT_EQ(model.filteredApps().size(), 2u);
  EXPECT_EQ(model.filteredApps()[0].id, "app0");
}

TEST(PortfolioModelTest, LayoutAndPlatformFilterPersistAndUnknownValuesReadAsDefaults) {
  TempDefaults defaults;
  (*defaults).set(PortfolioModel::layoutKey, JSONValue(std::string("mosaic")));
  (*defaults).set(PortfolioModel::platformFilterKey, JSONValue(std::string("ios-only")));
  {
    PortfolioModel model(defaults.get());
    EXPECT_EQ(model.layout(), PortfolioLayout::grid);
    EXPECT_EQ(model.platformFilter(), PlatformFilter::iosOnly);
    EXPECT_EQ((*defaults).string(PortfolioModel::layoutKey), "mosaic");  // not rewritten
    model.setLayout(PortfolioLayout::table);
    model.setFilter("kept only in memory");
  }
  EXPECT_EQ((*defaults).string(PortfolioModel::layoutKey), "table");
  PortfolioModel again(defaults.get());
  EXPECT_EQ(again.layout(), PortfolioLayout::table);
  EXPECT_EQ(again.filter(), "");
  int heard = 0;
  again.setOnChanged([&] { ++heard; });
  (*defaults).set(PortfolioModel::layoutKey, JSONValue(std::string("grid")));  // the settings screen
  EXPECT_EQ(again.layout(), PortfolioLayout::grid);
  EXPECT_EQ(heard, 1);
}

TEST(PortfolioModelTest, HeaderInputsWarningsRootsLabelAndSweepTexts) {
  PortfolioModel model;
  PortfolioModel::Inputs inputs;
  EXPECT_TRUE(model.noRoots());
  EXPECT_FALSE(model.storeKeysConfigured());
  inputs.config = configWithRoots({"/a", "/b", "/c"});
  inputs.config->serviceAccountJsonGlob = " \t ";
  inputs.scan = ScanResult{{}, {"Root /a is missing"}, true};
  model.setInputs(inputs);
  EXPECT_FALSE(model.storeKeysConfigured());
  EXPECT_EQ(model.rootsFolderLabel(), "your 3 apps folders");
  EXPECT_EQ(model.warningsText(),
            "1 warning: Root /a is missing — reconnect the drive (or fix the folder) and press Rescan.");
  inputs.config->apple.ascApiKeyJsonGlob = "~/keys/*.json";
  inputs.scan = ScanResult{{}, {"one", "two"}, false};
  model.setInputs(inputs);
  EXPECT_TRUE(model.storeKeysConfigured());
  EXPECT_EQ(model.warningsText(), "2 warnings: one · two");

  SweepProgress progress;
  progress.total = 12;
  EXPECT_EQ(PortfolioModel::sweepText(progress, false), "starting… 0/12");
  progress.completed = 5;
  progress.currentAppId = "weather_now";
  EXPECT_EQ(PortfolioModel::sweepText(progress, false), "weather_now (…) 5/12");
  progress.currentPlatform = "ios";
  EXPECT_EQ(PortfolioModel::sweepText(progress, false), "weather_now (ios) 5/12");
  EXPECT_EQ(PortfolioModel::sweepText(progress, true), "stopping after the current app… 5/12");
  EXPECT_DOUBLE_EQ(PortfolioModel::sweepFraction(progress), 5.0 / 12.0);
  EXPECT_DOUBLE_EQ(PortfolioModel::sweepFraction(SweepProgress{}), 0.0);
  EXPECT_EQ(PortfolioModel::sweepText(SweepProgress{}, false), "starting… 0/0");
}

TEST(PortfolioModelTest, SingleRootFolderLabelIsTheTildeForm) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  PortfolioModel model;
  PortfolioModel::Inputs inputs;
  inputs.config = configWithRoots({std::string(home) + "/Apps"});
  model.setInputs(inputs);
  EXPECT_EQ(model.rootsFolderLabel(), "~/Apps");
}

}  // namespace
}  // namespace tw
