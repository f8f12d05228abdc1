#include <gtest/gtest.h>

#include "TWExecution/FlutterDevices.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "tests/support/FakeFlutter.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using Category = FlutterDevice::Category;
using testsupport::TempFolder;

std::unique_ptr<ToolLocator> flutterAt(const std::filesystem::path& path) {
  return testsupport::locatorFindingFlutter(path, path.parent_path() / "home");
}

TEST(FlutterDevicesTest, ParsesTheMachineListing) {
  auto parsed = FlutterDevices::parse(R"(Waiting for banner
[{"id":"emulator-5554","name":"Pixel","targetPlatform":"android-x64","emulator":true},
 {"id":"x","platform":"android-arm64","ephemeral":0},
 "not an object", 7,
 {"id":"mac","targetPlatform":"darwin"},
 {"id":"sim","name":"iPhone","targetPlatform":"ios-simulator"},
 {"targetPlatform":"ios"},
 {"id":12,"name":"","targetPlatform":"web-javascript"}])");
  EXPECT_FALSE(parsed.warning);
  ASSERT_EQ(parsed.devices.size(), 6u);
  EXPECT_EQ(parsed.devices[0], (FlutterDevice{"emulator-5554", "Pixel", "android-x64", Category::android, true, true}));
  EXPECT_EQ(parsed.devices[1], (FlutterDevice{"x", "x", "android-arm64", Category::android, false, false}));
  EXPECT_EQ(parsed.devices[2].category, Category::macos);
  EXPECT_EQ(parsed.devices[3].category, Category::other);
  EXPECT_EQ(parsed.devices[4].name, "?");
  EXPECT_EQ(parsed.devices[4].category, Category::ios);
  EXPECT_EQ(parsed.devices[5].name, "12");
  EXPECT_EQ(parsed.devices[5].category, Category::web);

  EXPECT_EQ(FlutterDevices::parse("no json").warning, "flutter devices returned no JSON");
  EXPECT_EQ(FlutterDevices::parse("[]").devices.size(), 0u);
  EXPECT_FALSE(FlutterDevices::parse("[]").warning);
  EXPECT_TRUE(FlutterDevices::parse("[1,").warning->starts_with("could not parse flutter devices JSON: "));
  EXPECT_EQ(FlutterDevices::parse("x [ ] {").warning->substr(0, 38), "could not parse flutter devices JSON: ");
}

TEST(FlutterDevicesTest, ListOperations) {
  std::vector<FlutterDevice> devices{{"a", "A", "android", Category::android, false, true},
                                     {"b", "B", "web-javascript", Category::web, false, true},
                                     {"c", "C", "darwin", Category::macos, false, true}};
  EXPECT_EQ(FlutterDevices::preferred(devices, Category::ios)->id, "a");
  EXPECT_EQ(FlutterDevices::preferred(devices, Category::macos)->id, "c");
  EXPECT_FALSE(FlutterDevices::preferred({}, std::nullopt));
  auto front = FlutterDevices::bringToFront(devices, "c");
  EXPECT_EQ(front[0].id + front[1].id + front[2].id, "cab");
  EXPECT_EQ(FlutterDevices::bringToFront(devices, "zz"), devices);

  auto shown = std::vector<FlutterDevice>{FlutterDevice::fromHint({"h4", "Four", RunDeviceHint::Platform::ios, false}),
                                          FlutterDevice::fromHint({"h3", "Three", RunDeviceHint::Platform::android, true}),
                                          devices[0]};
  auto [merged, kept] = FlutterDevices::mergeProvisional({devices[0]}, shown, {{"h4", 4}, {"h3", 3}}, 5);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[1].id, "h4");
  EXPECT_EQ(merged[1].targetPlatform, "ios");
  EXPECT_EQ(kept, std::set<std::string>{"h4"});
}

TEST(FlutterDevicesTest, FetchesThroughFlutterAndReportsFailures) {
  TempFolder folder;
  auto flutter = testsupport::writeFakeFlutter(folder.path());
  testsupport::writeText(folder / "devices.json", R"([{"id":"linux","name":"Linux","targetPlatform":"linux-x64"}])");
  auto locator = flutterAt(flutter);
  auto result = FlutterDevices::fetch(*locator, folder.str(), 30);
  EXPECT_FALSE(result.warning);
  ASSERT_EQ(result.devices.size(), 1u);
  EXPECT_EQ(result.devices[0].category, Category::linux);

  auto failing = testsupport::writeScript(folder / "failing", "echo 'first' >&2\necho ' Oops  ' >&2\necho '   ' >&2\nexit 1\n");
  EXPECT_EQ(FlutterDevices::fetch(*flutterAt(failing), folder.str(), 30).warning, "Oops");
  auto silent = testsupport::writeScript(folder / "silent", "exit 2\n");
  EXPECT_EQ(FlutterDevices::fetch(*flutterAt(silent), folder.str(), 30).warning, "flutter devices failed");
  auto hanging = testsupport::writeScript(folder / "hanging", "exec sleep 30\n");
  EXPECT_EQ(FlutterDevices::fetch(*flutterAt(hanging), folder.str(), 0.5).warning,
            "`flutter devices` timed out after 0s");
  auto nowhere = testsupport::locatorFindingFlutter(std::nullopt, folder / "home");
  EXPECT_EQ(FlutterDevices::fetch(*nowhere, folder.str(), 30).warning, ToolMissingCopy::flutter());
}

}  // namespace
}  // namespace tw
