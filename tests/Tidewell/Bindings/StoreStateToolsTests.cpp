#include "BindingsFixture.hpp"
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

    AgentBindings::StoreStateJSON json;
    json.play = [](const PlayState& state, const ToolArguments& args) {
      JSONValue out = JSONValue::object({{"packageName", *state.pkg}});
      if (args.includes("tracks")) out.set("tracks", JSONValue::array());
      if (args.includes("reviews")) out.set("reviews", JSONValue::array());
      return out;
    };
    json.ios = [](const IosStoreState& state, const ToolArguments&) {
      return JSONValue::object({{"bundleId", *state.bundleId}});
    };
    handler_ = AgentBindings::storeStateRefreshHandler({services_->scanner, services_->configStore}, flow_, json);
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
                                       {"state", JSONValue::object({{"packageName", "com.example.weather"},
                                                                    {"tracks", JSONValue::array()}})}}));
}

TEST_F(StoreStateToolsTest, SecondRefreshIsDebouncedUnlessForced) {
  const JSONValue args = JSONValue::object({{"appId", "tide_clock"}, {"platform", "ios"}});
  const JSONValue first = refresh(args);
  EXPECT_EQ(*first["driftDetected"], JSONValue(true));
  EXPECT_EQ(*first["rateLimited"], JSONValue(true));
  EXPECT_EQ(*first["nextSyncAt"], JSONValue("2026-03-01T09:16:42Z"));
  EXPECT_EQ(*first["state"], JSONValue::object({{"bundleId", "com.example.tides"}}));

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

}  // namespace
}  // namespace tw::testing
