#include <gtest/gtest.h>

#include "TWDomain/Onboarding/FirstAppGuide.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

TEST(FirstAppGuideTests, StepsJsonAndMarkdown) {
  auto fresh = FirstAppGuide::steps(std::nullopt);
  ASSERT_EQ(fresh.size(), 9u);
  auto forApp = FirstAppGuide::steps("x");
  ASSERT_EQ(forApp.size(), 7u);
  EXPECT_EQ(*forApp[0]["step"], JSONValue("plan"));
  EXPECT_EQ(*(*(*forApp[1]["tools"]->arrayValue())[0]["args"])["appId"], JSONValue("x"));
  auto guide = FirstAppGuide::json(std::nullopt);
  EXPECT_EQ(guide["ideas"]->arrayValue()->size(), 6u);
  EXPECT_EQ(*guide["prompt"], JSONValue("make_an_app"));

  std::string markdown = FirstAppGuide::markdown();
  EXPECT_NE(markdown.find("4. **device** — Find something to try the app on. `run_devices(appId: \"<appId>\", refresh: true)`."),
            std::string::npos);
  EXPECT_NE(markdown.find("6. **try** — Run it and let the person try it; hot-reload after each change. "
                          "`run_start(appId: \"<appId>\", deviceId: \"<from run_devices>\")` (a job; the app opens on "
                          "the device) → `run_control(appId: \"<appId>\", action: \"hot_reload\")` (after each edit) → "
                          "`run_control(appId: \"<appId>\", action: \"stop\")` (when done for now)."),
            std::string::npos);
  EXPECT_NE(markdown.find("- **Habit streaks** (`habit_streaks`) — Tick off a few daily habits and watch each streak "
                          "grow. They can say: \u201cMake a habit tracker:"),
            std::string::npos);
  EXPECT_EQ(markdown.substr(markdown.size() - 3), "\u201d");
  std::vector<std::string> keys{"name", "appId", "action"};
  FirstAppGuide::sortArgumentKeys(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"appId", "action", "name"}));
}

TEST(FirstAppGuideTests, StarterTemplateNeedsASmallValidFileWithTheMarker) {
  testsupport::TempFolder folder{"tw-firstapp"};
  auto mainDart = folder.path() / "lib" / "main.dart";
  EXPECT_FALSE(FirstAppGuide::isStarterTemplate(folder.path()));
  std::string marker(FirstAppGuide::starterMarker);
  testsupport::writeText(mainDart, "// " + marker + "\n" + std::string(511999 - marker.size() - 4, 'x'));
  EXPECT_TRUE(FirstAppGuide::isStarterTemplate(folder.path()));
  testsupport::writeText(mainDart, marker + std::string(512000 - marker.size(), 'x'));
  EXPECT_FALSE(FirstAppGuide::isStarterTemplate(folder.path()));
  testsupport::writeText(mainDart, marker + "\xff");
  EXPECT_FALSE(FirstAppGuide::isStarterTemplate(folder.path()));
}

}  // namespace
}  // namespace tw
