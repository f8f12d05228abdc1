#include <gtest/gtest.h>

#include "TWDomain/Deploy/Notifier.hpp"

namespace tw {
namespace {

struct Posted {
  std::string title;
  std::string body;
  std::map<std::string, std::string> userInfo;
};

TEST(NotifierTest, OnlyFinishedDeploysAreAnnouncedWhenBothSwitchesAreOn) {
  struct Case {
    std::string lane, platform, status;
    std::pair<bool, bool> gates;
    std::optional<std::string> title, body;
    int gateCalls;
  };
  const Case cases[] = {
      {"ios_testflight", "ios", "succeeded", {true, true}, "Tidewell — deploy succeeded", "my_app → TestFlight (ios)", 1},
      {"metadata_only", "android", "failed", {true, true}, "Tidewell — deploy failed", "my_app → metadata_only (android)", 1},
      {"promote_to_production", "android", "succeeded", {true, true}, "Tidewell — deploy succeeded",
       "my_app → promote → production (android)", 1},
      {"internal", "android", "cancelled", {true, true}, std::nullopt, std::nullopt, 0},
      {"internal", "android", "Succeeded", {true, true}, std::nullopt, std::nullopt, 0},
      {"internal", "android", "failed", {true, false}, std::nullopt, std::nullopt, 1},
      {"internal", "android", "failed", {false, true}, std::nullopt, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    std::optional<Posted> posted;
    int gateCalls = 0;
    Notifier notifier{[&] {
                        ++gateCalls;
                        return c.gates;
                      },
                      [&](const std::string& title, const std::string& body, const std::map<std::string, std::string>& info) {
                        posted = Posted{title, body, info};
                      }};
    notifier.notifyDeploy("my_app", c.lane, c.platform, c.status);
    EXPECT_EQ(gateCalls, c.gateCalls) << c.lane << c.status;
    EXPECT_EQ(posted.has_value(), c.title.has_value()) << c.lane << c.status;
    if (!posted || !c.title) continue;
    EXPECT_EQ(posted->title, *c.title);
    EXPECT_EQ(posted->body, *c.body);
    EXPECT_EQ(posted->userInfo, (std::map<std::string, std::string>{
                                    {"kind", "deploy"}, {"appId", "my_app"}, {"lane", c.lane}, {"platform", c.platform},
                                    {"status", c.status}}));
  }
}

}  // namespace
}  // namespace tw
