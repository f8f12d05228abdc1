#include "BindingsFixture.hpp"
#include "tests/support/TestGitRepo.hpp"

namespace tw::testing {
namespace {

class PortfolioToolsTest : public BindingsTest {
 protected:
  void addNumberedApps(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      addApp({"app_" + n, "com.example.app" + n, std::nullopt, std::nullopt});
    }
  }
  std::vector<std::string> ids(const JSONValue& answer) {
    std::vector<std::string> list;
    for (const JSONValue& app : *answer["apps"]->arrayValue()) list.push_back(text(app["id"]));
    return list;
  }
};

TEST_F(PortfolioToolsTest, PagesFollowTheCursorToTheEnd) {
  addNumberedApps(12);
  writeConfig();
  boot();

  const JSONValue first = call("portfolio_list", JSONValue::object({{"limit", 5}}));
  EXPECT_EQ(ids(first).size(), 5u);
  EXPECT_EQ(*first["total"], JSONValue(12));
  EXPECT_EQ(*first["nextCursor"], JSONValue("5"));
  EXPECT_EQ(*first["truncated"], JSONValue(true));

  const JSONValue last = call("portfolio_list", JSONValue::object({{"limit", 5.0}, {"cursor", "+10"}}));
  EXPECT_EQ(ids(last), (std::vector<std::string>{"app_10", "app_11"}));
  EXPECT_EQ(last["nextCursor"], nullptr);
  EXPECT_EQ(last["truncated"], nullptr);

  EXPECT_TRUE(ids(call("portfolio_list", JSONValue::object({{"cursor", "12"}}))).empty());
  // A cursor given as a number is ignored; a text limit is the default.
  EXPECT_EQ(ids(call("portfolio_list", JSONValue::object({{"cursor", 10}, {"limit", "3"}}))).size(), 12u);
  EXPECT_EQ(ids(call("portfolio_list", JSONValue::object({{"limit", 0}}))).size(), 1u);

  for (const char* bad : {"", "-1", "abc", "1.5"}) {
    const AgentError error = callError("portfolio_list", JSONValue::object({{"cursor", bad}}));
    EXPECT_EQ(error.code, AgentError::Code::badInput) << bad;
    EXPECT_EQ(error.message, "invalid cursor; use nextCursor from portfolio_list");
  }
}

TEST_F(PortfolioToolsTest, QueryAndSectionsShapeTheRecords) {
  addApp({"weather_now", "com.example.weather", std::nullopt, "Weather_Now"});
  addApp({"tide_clock", std::nullopt, "com.example.tides", std::nullopt});
  writeConfig();
  boot();

  const JSONValue found = call("portfolio_list", JSONValue::object({{"query", "  TIDES \n"}}));
  ASSERT_EQ(ids(found), std::vector<std::string>{"tide_clock"});
  const JSONValue& record = (*found["apps"]->arrayValue())[0];
  EXPECT_EQ(*record["storeTargets"], JSONValue("both"));
  EXPECT_EQ(*record["androidApplicationId"], JSONValue());
  EXPECT_EQ(*record["iosBundleId"], JSONValue("com.example.tides"));
  EXPECT_NE(record["versionLocal"], nullptr);
  EXPECT_NE(record["health"], nullptr);
  EXPECT_NE(found["releaseCounts"], nullptr);
  EXPECT_NE(found["warnings"], nullptr);

  const JSONValue gitOnly = call("portfolio_list", JSONValue::object({{"include", JSONValue::array({"git"})}}));
  EXPECT_EQ(gitOnly["releaseCounts"], nullptr);
  EXPECT_EQ(gitOnly["warnings"], nullptr);
  const JSONValue& bare = (*gitOnly["apps"]->arrayValue())[0];
  EXPECT_EQ(bare["versionLocal"], nullptr);
  EXPECT_EQ(bare["track"], nullptr);
  EXPECT_NE(bare["git"], nullptr);
  EXPECT_EQ(bare.objectValue()->size(), 12u);
}

TEST_F(PortfolioToolsTest, TheGitSectionThroughTwIsTheRepositorysStatusReadThroughTheCache) {
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
  addApp({"tide_clock", "com.example.tides", std::nullopt, std::nullopt});
  testsupport::initRepository(portfolio_ / "weather_now");
  testsupport::git(portfolio_ / "weather_now", "add -A");
  testsupport::git(portfolio_ / "weather_now", "commit -q -m first");
  writeFile(portfolio_ / "weather_now" / "notes.txt", "draft\n");
  writeConfig();
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  const BoundedProcess::Result listed = tw({"portfolio", "list", "--include", "git"});
  ASSERT_EQ(listed.exitCode, 0) << listed.stdoutData << listed.stderrData;
  const JSONValue answer = JSONValue::parse(listed.stdoutData);
  std::map<std::string, JSONValue> gitOf;
  for (const JSONValue& app : *answer["apps"]->arrayValue()) gitOf[text(app["id"])] = *app["git"];
  EXPECT_EQ(text(gitOf["weather_now"]["state"]), "ok");
  EXPECT_EQ(text(gitOf["weather_now"]["branch"]), "main");
  EXPECT_EQ(*gitOf["weather_now"]["untracked"], JSONValue(1));
  EXPECT_EQ(text(gitOf["tide_clock"]["state"]), "notARepo");

  // A second listing within the cache's lifetime answers from memory.
  EXPECT_TRUE(services_->gitStatusCache->cached(TWConfig::canonicalPath((portfolio_ / "weather_now").string())));
  writeFile(portfolio_ / "weather_now" / "more.txt", "x\n");
  const JSONValue again = JSONValue::parse(tw({"portfolio", "list", "--include", "git"}).stdoutData);
  for (const JSONValue& app : *again["apps"]->arrayValue())
    if (text(app["id"]) == "weather_now") EXPECT_EQ(*(*app["git"])["untracked"], JSONValue(1));
}

TEST_F(PortfolioToolsTest, RescanReportsTheFreshScanAndUpdatesTheWindowList) {
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
  writeConfig();
  boot();
  addApp({"tide_clock", "com.example.tides", std::nullopt, std::nullopt});
  const JSONValue answer = call("portfolio_rescan");
  EXPECT_EQ(*answer["apps"], JSONValue(2));
  ASSERT_TRUE(services_->scan().has_value());
  EXPECT_EQ(services_->scan()->apps.size(), 2u);
  EXPECT_EQ(call("portfolio_rescan"), answer);
}

TEST(PortfolioRecordsTest, PlatformFiltersFollowStoreTargets) {
  auto app = [](std::string id, std::vector<Platform> platforms, bool iosSetupMissing) {
    AppSummary summary;
    summary.id = std::move(id);
    summary.platforms = std::move(platforms);
    summary.iosSetupMissing = iosSetupMissing;
    return summary;
  };
  const std::map<std::string, StoreTargets> targets{{"android_marked", StoreTargets::androidOnly},
                                                    {"ios_marked", StoreTargets::iosOnly}};
  struct Case {
    AppSummary app;
    std::string filter;
    bool expected;
  };
  const std::vector<Case> cases{
      {app("android_marked", {Platform::android, Platform::ios}, false), "android_only", true},
      {app("ios_marked", {Platform::android}, false), "android_only", false},
      {app("plain", {Platform::android}, false), "android_only", true},
      {app("plain", {Platform::android, Platform::ios}, false), "android_only", false},
      {app("plain", {Platform::ios}, false), "ios_only", true},
      {app("android_marked", {Platform::android}, false), "missing_ios", false},
      {app("plain", {Platform::android}, false), "missing_ios", true},
      {app("plain", {Platform::android, Platform::ios}, true), "missing_ios", true},
      {app("plain", {Platform::android, Platform::ios}, false), "missing_ios", false},
      {app("plain", {Platform::ios}, false), "Android_Only", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AgentBindings::matchesPlatformFilter(c.app, targets, c.filter), c.expected)
        << c.app.id << " " << c.filter;
}

TEST(PortfolioRecordsTest, ReleaseCountsHaveEveryKeyAndCountBothSides) {
  const JSONValue none = AgentBindings::releaseCountsJSON({});
  EXPECT_EQ(
      *(*none["android"])["byTrack"],
      JSONValue::object({{"internal", 0}, {"alpha", 0}, {"beta", 0}, {"production", 0}, {"none", 0}, {"unknown", 0}}));
  EXPECT_EQ(*(*none["android"])["bySource"], JSONValue::object({{"play", 0}, {"deploy_notes", 0}, {"none", 0}}));
  EXPECT_EQ((*(*none["ios"])["byTrack"]).objectValue()->size(), 5u);

  AppSummary both;
  both.platforms = {Platform::android, Platform::ios};
  both.track = Track::beta;
  both.trackSource = TrackSource::deployNotes;
  both.iosTrack = IosTrack::unknown;
  both.playRelease = PlayReleaseSummary{};
  both.playRelease->live = true;
  const JSONValue counts = AgentBindings::releaseCountsJSON({both});
  EXPECT_EQ(*(*counts["android"])["live"], JSONValue(1));
  EXPECT_EQ(*(*counts["android"])["rolloutConfigured"], JSONValue(1));
  EXPECT_EQ(*(*(*counts["android"])["bySource"])["deploy_notes"], JSONValue(1));
  EXPECT_EQ(*(*(*counts["ios"])["byTrack"])["unknown"], JSONValue(1));

  const JSONValue record = AgentBindings::appSummaryJSON(both, JSONValue::object(), StoreTargets::iosOnly);
  EXPECT_EQ(*record["iosTrackSource"], JSONValue("none"));
  EXPECT_EQ(*record["storeTargets"], JSONValue("ios"));
  EXPECT_EQ(*(*record["playRelease"])["publicAvailability"], JSONValue("unknown"));
}

}  // namespace
}  // namespace tw::testing
