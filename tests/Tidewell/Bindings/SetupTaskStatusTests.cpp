#include <gtest/gtest.h>

#include "Tidewell/Bindings/SetupTaskStatus.hpp"

namespace tw::AgentBindings {
namespace {

using K = SetupTaskStatusSource::Kind;

struct Payloads {
  JSONValue setup = JSONValue::parse(R"({
    "account": [{"id": "tools.flutter", "done": true, "summary": "Flutter", "required": "yes"},
                {"id": "tools.xcode", "summary": "Xcode", "required": "for iOS", "how": {"run": "x"}},
                {"id": "play_key", "done": false, "summary": "Play", "detail": {"waiting": true}}],
    "apps": [{"done": false, "steps": [{"id": "listing", "done": true}, {"done": false}, {"id": "icon", "done": false}]}],
    "next": {"id": "icon"}, "openSteps": 1})");
  JSONValue extras = JSONValue::parse(R"({"features": [{"id": "admob", "name": "AdMob", "status": "ready"}, "odd"]})");
  int setupCalls = 0, extrasCalls = 0;
  std::optional<JSONValue> status(SetupTaskStatusSource source, std::optional<std::string> appId = std::nullopt) {
    return setupTaskStatus(
        source, appId, [&](const std::optional<std::string>&) { ++setupCalls; return setup; },
        [&] { ++extrasCalls; return extras; });
  }
};

TEST(SetupTaskStatusTests, EachSourceCutsItsPartOutOfThePayload) {
  Payloads payloads;
  EXPECT_EQ(payloads.status({K::account, "play_key"}),
            JSONValue::parse(R"({"done": false, "summary": "Play", "detail": {"waiting": true}})"));
  EXPECT_FALSE(payloads.status({K::account, "nope"}));
  EXPECT_EQ(payloads.status({K::appStep, "missing"}, "app"), JSONValue::object());
  EXPECT_EQ(payloads.status({K::appStep, "icon"}, "app"), JSONValue::parse(R"({"done": false, "summary": null})"));
  EXPECT_EQ(payloads.status({K::developerTools, ""}),
            JSONValue::parse(R"({"done": false, "open": [{"done": null, "summary": "Xcode", "how": {"run": "x"},
                                                          "id": "tools.xcode", "required": "for iOS"}]})"));
  EXPECT_EQ(payloads.status({K::app, ""}, "app"),
            JSONValue::parse(R"({"done": false, "openSteps": ["icon"], "next": {"id": "icon"}})"));
  EXPECT_EQ(payloads.status({K::checklist, ""}),
            JSONValue::parse(R"({"done": false, "openSteps": 1, "next": {"id": "icon"}})"));
  EXPECT_EQ(payloads.status({K::extras, "admob"}),
            JSONValue::parse(R"({"id": "admob", "name": "AdMob", "status": "ready", "done": true})"));
  EXPECT_EQ(payloads.status({K::allExtras, ""}),
            JSONValue::parse(R"({"features": [{"id": "admob", "name": "AdMob", "status": "ready"},
                                              {"id": null, "name": null, "status": null}]})"));
  int setupBefore = payloads.setupCalls;
  EXPECT_FALSE(payloads.status({K::app, ""}));
  EXPECT_FALSE(payloads.status({K::appStep, "icon"}));
  EXPECT_FALSE(payloads.status({K::none, ""}));
  EXPECT_EQ(payloads.setupCalls, setupBefore);  // nothing fetched without an app
}

}  // namespace
}  // namespace tw::AgentBindings
