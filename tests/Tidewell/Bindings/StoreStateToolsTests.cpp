#include "BindingsFixture.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Bindings/StoreStateTools.hpp"

namespace tw::testing {
namespace {

// store_state_refresh over a booted portfolio, with fake store clients behind the flow.
class StoreStateToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
    addApp({"tide_clock", std::nullopt, "com.example.tides", std::nullopt});
    addApp({"both_stores", "com.example.both", "com.example.both.ios", std::nullopt});
    writeConfig();
    boot();

    StoreStateRefreshFlow::Deps deps;
    deps.playSync = [this](const std::string& pkg, bool force) {
      syncs_.push_back("play " + pkg + (force ? " force" : ""));
      PlayState state;
      state.pkg = pkg;
      state.fetchedAt = clock_;
      return state;
    };
    deps.ascSync = [this](const std::string& bundle, bool force) {
      syncs_.push_back("asc " + bundle + (force ? " force" : ""));
      IosStoreState state;
      state.bundleId = bundle;
      state.fetchedAt = clock_;
      state.rateLimited = true;
      state.nextSyncAt = clock_ + std::chrono::seconds(60);
      return state;
    };
    deps.driftCheck = [](const std::string&, const std::string&, const IosStoreState&) { return true; };
    deps.now = [this] { return clock_; };
    flow_ = std::make_shared<StoreStateRefreshFlow>(deps);

    handler_ = AgentBindings::storeStateRefreshHandler({services_->scanner, services_->configStore}, flow_);
  }

  JSONValue get(JSONValue arguments) {
    const auto handler = AgentBindings::storeStateGetHandler({services_->scanner, services_->configStore},
                                                             services_->playClient, services_->ascClient);
    ToolCall toolCall;
    toolCall.args = ToolArguments{std::move(arguments)};
    return handler(toolCall);
  }

  // The sidecar files the clients fall back to when nothing is in memory.
  void cacheBothStates() {
    PlayState play;
    play.pkg = "com.example.both";
    play.fetchedAt = clock_;
    play.tracks = {TrackInfo{"beta", {}}};
    play.listingLocales = {"en-US"};
    play.reviews = {ReviewInfo{"r1", "Ann", 5, "Nice", std::nullopt, std::nullopt}};
    play.error = "HTTP 403";
    writeFile(services_->playClient->sidecarPath("com.example.both"), play.toJSON().encoded());
    IosStoreState ios;
    ios.bundleId = "com.example.both.ios";
    ios.appId = "A1";
    ios.metadataLocales = {"en-US", "de-DE"};
    ios.nextSyncAt = clock_;
    writeFile(services_->ascClient->sidecarPath("com.example.both.ios"), ios.encodedSidecar());
  }

  JSONValue refresh(JSONValue arguments) {
    ToolCall toolCall;
    toolCall.args = ToolArguments{std::move(arguments)};
    return handler_(toolCall);
  }
  AgentError refreshError(JSONValue arguments) {
    try {
      ADD_FAILURE() << "answered " << refresh(std::move(arguments)).encoded();
    } catch (const AgentError& error) {
      return error;
    }
    return AgentError(AgentError::Code::internalError, "no error");
  }

  Instant clock_ = *ISODate::parse("2026-03-01T09:15:42Z");
  std::vector<std::string> syncs_;
  std::shared_ptr<StoreStateRefreshFlow> flow_;
  AgentBindings::Handler handler_;
};

TEST_F(StoreStateToolsTest, AndroidRefreshAnswersTheOutcomeWithTheFilteredState) {
  const JSONValue answer = refresh(JSONValue::object(
      {{"appId", " weather_now "}, {"platform", "android"}, {"include", JSONValue::array({"tracks"})}}));
  EXPECT_EQ(syncs_, std::vector<std::string>{"play com.example.weather"});
  EXPECT_EQ(answer, JSONValue::object({{"platform", "android"},
                                       {"debounced", false},
                                       {"rateLimited", false},
                                       {"nextSyncAt", nullptr},
                                       {"fetchedAt", "2026-03-01T09:15:42Z"},
                                       {"error", nullptr},
                                       {"driftDetected", false},
                                       {"appId", "weather_now"},
                                       {"state", JSONValue::object({{"cached", true},
                                                                    {"packageName", "com.example.weather"},
                                                                    {"publicAvailability", "unknown"},
                                                                    {"reviewStatus", "unknown"},
                                                                    {"tracks", JSONValue::array()},
                                                                    {"listingLocales", JSONValue::array()},
                                                                    {"serviceAccountAvailable", true},
                                                                    {"error", nullptr}})}}));
}

TEST_F(StoreStateToolsTest, SecondRefreshIsDebouncedUnlessForced) {
  const JSONValue args = JSONValue::object({{"appId", "tide_clock"}, {"platform", "ios"}});
  const JSONValue first = refresh(args);
  EXPECT_EQ(*first["driftDetected"], JSONValue(true));
  EXPECT_EQ(*first["rateLimited"], JSONValue(true));
  EXPECT_EQ(*first["nextSyncAt"], JSONValue("2026-03-01T09:16:42Z"));
  const JSONValue& state = *first["state"];
  EXPECT_EQ(*state["bundleId"], JSONValue("com.example.tides"));
  EXPECT_EQ(*state["rateLimited"], JSONValue(true));
  EXPECT_EQ(*state["fetchedAt"], JSONValue("2026-03-01T09:15:42Z"));

  clock_ += std::chrono::seconds(10);
  const JSONValue second = refresh(args);
  EXPECT_EQ(*second["debounced"], JSONValue(true));
  EXPECT_EQ(second["state"], nullptr);
  EXPECT_EQ(*second["fetchedAt"], JSONValue("2026-03-01T09:15:42Z"));

  JSONValue forcedArgs = args;
  forcedArgs.set("force", true);
  const JSONValue forced = refresh(forcedArgs);
  EXPECT_EQ(*forced["debounced"], JSONValue(false));
  // A forced agent refresh skips only the debounce, never the client's own guard.
  EXPECT_EQ(syncs_, (std::vector<std::string>{"asc com.example.tides", "asc com.example.tides"}));

  // "force" that is not a boolean counts as false.
  forcedArgs.set("force", "yes");
  EXPECT_EQ(*refresh(forcedArgs)["debounced"], JSONValue(true));
}

TEST_F(StoreStateToolsTest, BadArgumentsAndMissingIdentifiers) {
  struct Case {
    JSONValue args;
    AgentError::Code code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {JSONValue::object({{"platform", "ios"}}), AgentError::Code::badInput, "appId is required"},
      {JSONValue::object({{"appId", "tide_clock"}}), AgentError::Code::badInput, "platform is required"},
      {JSONValue::object({{"appId", "tide_clock"}, {"platform", "iOS"}}), AgentError::Code::badInput, "android | ios"},
      {JSONValue::object({{"appId", "nope_app"}, {"platform", "ios"}}), AgentError::Code::notFound, ""},
      {JSONValue::object({{"appId", "weather_now"}, {"platform", "ios"}}), AgentError::Code::preconditionFailed,
       "weather_now has no iOS bundle id"},
      {JSONValue::object({{"appId", "tide_clock"}, {"platform", "android"}}), AgentError::Code::preconditionFailed,
       "tide_clock has no Android applicationId"},
  };
  for (const auto& c : cases) {
    const AgentError error = refreshError(c.args);
    EXPECT_EQ(error.code, c.code) << c.args.encoded();
    if (!c.message.empty()) {
      EXPECT_EQ(error.message, c.message) << c.args.encoded();
    }
  }
  EXPECT_TRUE(syncs_.empty());
}

TEST_F(StoreStateToolsTest, GetAnswersBothCachedStatesInTheirSections) {
  cacheBothStates();
  const JSONValue answer = get(JSONValue::object({{"appId", "  both_stores\n"}}));
  EXPECT_EQ(*answer["appId"], JSONValue("both_stores"));
  const JSONValue& play = *answer["android"];
  EXPECT_EQ(*play["cached"], JSONValue(true));
  EXPECT_EQ(*play["packageName"], JSONValue("com.example.both"));
  EXPECT_EQ(*play["publicAvailability"], JSONValue("unknown"));
  EXPECT_EQ(*play["listingLocales"], JSONValue::array({"en-US"}));
  EXPECT_EQ(*play["tracks"]->arrayValue()->at(0)["track"], JSONValue("beta"));
  EXPECT_EQ(*play["reviews"]->arrayValue()->at(0)["reviewId"], JSONValue("r1"));
  EXPECT_EQ(*play["fetchedAt"], JSONValue("2026-03-01T09:15:42Z"));
  EXPECT_EQ(*play["cachedFromDisk"], JSONValue(true));
  EXPECT_EQ(*play["error"], JSONValue("HTTP 403"));
  EXPECT_EQ(*play["nextSyncAt"], JSONValue());
  const JSONValue& ios = *answer["ios"];
  EXPECT_EQ(*ios["ascAppId"], JSONValue("A1"));
  EXPECT_EQ(*ios["metadataLocales"], JSONValue::array({"en-US", "de-DE"}));
  // Absent records are null, not empty.
  EXPECT_EQ(*ios["screenshotOrder"], JSONValue());
  EXPECT_EQ(*ios["buildUploads"], JSONValue());
  EXPECT_EQ(*ios["seenStateHash"], JSONValue());
  EXPECT_EQ(*ios["nextSyncAt"], JSONValue("2026-03-01T09:15:42Z"));
  EXPECT_EQ(*ios["error"], JSONValue());
}

TEST_F(StoreStateToolsTest, GetIncludeKeepsTheAlwaysPresentKeys) {
  cacheBothStates();
  const auto keys = [](const JSONValue& object) {
    std::vector<std::string> names;
    for (const auto& [name, value] : *object.objectValue()) names.push_back(name);
    return names;
  };
  const JSONValue tracksOnly =
      get(JSONValue::object({{"appId", "both_stores"}, {"include", JSONValue::array({"tracks"})}}));
  EXPECT_EQ(keys(*tracksOnly["android"]),
            (std::vector<std::string>{"cached", "error", "listingLocales", "packageName", "publicAvailability",
                                      "reviewStatus", "serviceAccountAvailable", "tracks"}));
  EXPECT_EQ(keys(*tracksOnly["ios"]),
            (std::vector<std::string>{"ascApiKeyAvailable", "ascAppId", "bundleId", "cached", "error"}));
  // No string in "include": every section.
  for (const JSONValue& include : {JSONValue::array(), JSONValue::array({1, 2})}) {
    const JSONValue all = get(JSONValue::object({{"appId", "both_stores"}, {"include", include}}));
    EXPECT_EQ(keys(*all["ios"]).size(), 18u) << all.encoded();
  }
}

TEST_F(StoreStateToolsTest, GetChoosesTheStoresByPlatformAndIdentifiers) {
  struct Case {
    JSONValue args;
    JSONValue expected;
  };
  const std::vector<Case> cases = {
      {JSONValue::object({{"appId", "both_stores"}, {"platform", "ios"}}),
       JSONValue::object({{"appId", "both_stores"},
                          {"ios", JSONValue::object({{"cached", false}, {"bundleId", "com.example.both.ios"}})}})},
      {JSONValue::object({{"appId", "both_stores"}, {"platform", "android"}}),
       JSONValue::object({{"appId", "both_stores"},
                          {"android", JSONValue::object({{"cached", false}, {"packageName", "com.example.both"}})}})},
      // No package name: the App Store side is not looked at either.
      {JSONValue::object({{"appId", "tide_clock"}, {"platform", "android"}}),
       JSONValue::object({{"appId", "tide_clock"}})},
      {JSONValue::object({{"appId", "weather_now"}, {"platform", 7}}),
       JSONValue::object({{"appId", "weather_now"},
                          {"android", JSONValue::object({{"cached", false}, {"packageName", "com.example.weather"}})}})},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.args), c.expected) << c.args.encoded();

  for (const JSONValue& bad : {JSONValue::object({{"appId", " "}}),
                               JSONValue::object({{"appId", "both_stores"}, {"platform", "IOS"}})}) {
    EXPECT_THROW(get(bad), AgentError) << bad.encoded();
  }
}

}  // namespace
}  // namespace tw::testing
