#include "Tidewell/Container/ContextHooks.hpp"

#include <stdlib.h>

#include <fstream>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

class ContextHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-context-hooks-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST_F(ContextHooksTest, AscKeyPathComesFromTheSnapshotOnly) {
  write(dir_ / "keys" / "AuthKey_ABC123.json", "{}");
  EXPECT_EQ(ContextHooks::ascKeyPath(ConfigSnapshotBox()), std::nullopt);  // nothing loaded yet

  TWConfig config;
  config.apple.ascApiKeyJsonGlob = (dir_ / "keys" / "*.json").string();
  ConfigSnapshotBox box(config);
  EXPECT_EQ(ContextHooks::ascKeyPath(box), (dir_ / "keys" / "AuthKey_ABC123.json").string());
  config.apple.ascApiKeyJsonGlob = (dir_ / "elsewhere" / "*.json").string();
  box.set(config);
  EXPECT_EQ(ContextHooks::ascKeyPath(box), std::nullopt);
}

// Answers every request with one page of reviews and remembers the addresses asked for.
class ReviewPageTransport final : public HTTPTransport {
 public:
  HTTPResponse send(const HTTPRequest& request, std::stop_token) override {
    std::lock_guard lock(mutex);
    urls.push_back(request.url);
    return {200, R"({"reviews": [{"reviewId": "r1", "authorName": "Ana",
                     "comments": [{"userComment": {"text": "Great", "starRating": 5}}]}]})", {}};
  }
  std::mutex mutex;
  std::vector<std::string> urls;
};

TEST_F(ContextHooksTest, UnansweredPlayReviewsAskTheRealClientForOneHundred) {
  write(dir_ / "play.json", "{}");
  auto transport = std::make_shared<ReviewPageTransport>();
  PlayClient play(transport, [](const std::string&, const std::vector<std::string>&, std::stop_token) { return "tok"; },
                  nullptr, dir_ / "play-cache", [this] { return std::optional<std::string>((dir_ / "play.json").string()); });
  const auto reviews = ContextHooks::unansweredPlayReviews(play, "com.quorlin.weather");
  ASSERT_EQ(reviews.size(), 1u);
  EXPECT_EQ(reviews[0].reviewId, "r1");
  ASSERT_EQ(transport->urls.size(), 1u);
  EXPECT_NE(transport->urls[0].find("/applications/com.quorlin.weather/reviews?maxResults=100"), std::string::npos);
}

TEST_F(ContextHooksTest, CompetitorDefaultsFollowTheSection) {
  EXPECT_EQ(ServiceWiring::competitorDefaults(ConfigSnapshotBox()), (ServiceWiring::CompetitorDefaults{"us", "en", false}));

  TWConfig config;
  config.competitors.reset();
  EXPECT_EQ(ServiceWiring::competitorDefaults(ConfigSnapshotBox(config)),
            (ServiceWiring::CompetitorDefaults{"us", "en", false}));

  // A section that holds an empty country keeps it: the fallback is only for a missing section.
  TWConfig::Competitors section;
  section.defaultCountry = "";
  section.defaultLang = "fr";
  section.playScrapingEnabled = true;
  config.competitors = section;
  EXPECT_EQ(ServiceWiring::competitorDefaults(ConfigSnapshotBox(config)),
            (ServiceWiring::CompetitorDefaults{"", "fr", true}));
}

TEST_F(ContextHooksTest, SkillPromptsPassTheFeatureAndLocaleAndSwallowFailures) {
  std::vector<std::tuple<std::string, std::string, std::map<std::string, std::string>, std::optional<std::string>>> calls;
  ContextHooks::PromptBuild build = [&](const std::string& feature, const std::string& appId,
                                        const std::map<std::string, std::string>& parameters,
                                        const std::optional<std::string>& locale) {
    calls.emplace_back(feature, appId, parameters, locale);
    return ContextHooks::SkillPrompt{"Answer the reviews of " + appId, true};
  };
  EXPECT_EQ(ContextHooks::buildSkillPrompt(build, ContextHooks::reviewInboxFeature, "weather_now", {{"limit", "5"}}, ""),
            (ContextHooks::SkillPrompt{"Answer the reviews of weather_now", true}));
  ContextHooks::buildSkillPrompt(build, ContextHooks::competitorFeature, "weather_now", {}, "de");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_tuple(std::string("cs_review_inbox"), std::string("weather_now"),
                                      std::map<std::string, std::string>{{"limit", "5"}}, std::optional<std::string>()));
  EXPECT_EQ(std::get<0>(calls[1]), "competitor_analysis");
  EXPECT_EQ(std::get<3>(calls[1]), std::optional<std::string>("de"));

  ContextHooks::PromptBuild failing = [](const std::string& feature, const std::string&,
                                         const std::map<std::string, std::string>&, const std::optional<std::string>&)
      -> ContextHooks::SkillPrompt { throw std::runtime_error("unknown feature " + feature); };
  EXPECT_EQ(ContextHooks::buildSkillPrompt(failing, "no_such_feature", "weather_now", {}, "en"),
            ContextHooks::SkillPrompt{});
}

TEST_F(ContextHooksTest, AttentionAppsAndRankedAppsKeepTheirOrder) {
  ServiceWiring::AppListing listing;
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{{"tide_log", "Tide Log"},
                                                                                {"weather_now", "Weather Now"}}) {
    AppSummary app;
    app.id = id;
    app.name = name;
    listing.apps.push_back(app);
  }
  EXPECT_EQ(ContextHooks::attentionApps(listing),
            (std::vector<std::pair<std::string, std::string>>{{"tide_log", "Tide Log"}, {"weather_now", "Weather Now"}}));

  int collected = 0;
  auto collect = [&] {
    ++collected;
    return std::vector<std::string>{"weather_now", "tide_log"};
  };
  auto ranked = [](const std::vector<std::string>& aggregates) { return aggregates; };
  auto entry = [](const std::string& id) { return JSONValue::object({{"app_id", id}}); };
  EXPECT_EQ(ContextHooks::rankedAppsJSON(collect, ranked, entry).encoded(),
            R"([{"app_id":"weather_now"},{"app_id":"tide_log"}])");
  EXPECT_EQ(collected, 1);
  // No scanned apps: an empty array, never null.
  auto none = [] { return std::vector<std::string>{}; };
  EXPECT_EQ(ContextHooks::rankedAppsJSON(none, ranked, entry).encoded(), "[]");
}

TEST_F(ContextHooksTest, SleepEndsWhenStopped) {
  std::stop_source stop;
  stop.request_stop();
  ContextHooks::sleepSeconds(3600, stop.get_token());  // returns at once instead of an hour
  ContextHooks::sleepSeconds(-1);
  SUCCEED();
}

}  // namespace
}  // namespace tw::testing
