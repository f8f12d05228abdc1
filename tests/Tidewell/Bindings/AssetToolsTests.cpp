// The store-asset tools through the registry the container builds, over a Flutter project of the
// test's portfolio.
#include "BindingsFixture.hpp"
#include "TWDomain/Assets/ChromiumPageRasterizer.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "TWExecution/JobManager.hpp"
#include "tests/support/TestImages.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw::testing {
namespace {

class AssetToolsTest : public BindingsTest {
 protected:
  fs::path app() const { return portfolio_ / "weather_now"; }
  void SetUp() override {
    BindingsTest::SetUp();
    addApp({"weather_now", "com.example.weather", "com.example.weather.ios", std::nullopt});
    writeConfig();
  }
  // The shipped templates, where the container looks for the bundled skills.
  void shipTemplates() {
    const fs::path shipped = fs::path(TW_FIXTURES_DIR).parent_path().parent_path() /
                             "share/tidewell/TWSkills/skills/kel-app-store-assets/store-asset-templates.js";
    const fs::path target = home_ / "resources/TWSkills/skills/kel-app-store-assets/store-asset-templates.js";
    fs::create_directories(target.parent_path());
    fs::copy_file(shipped, target);
  }
};

TEST_F(AssetToolsTest, ArgumentsAreCheckedBeforeTheProjectIsTouched) {
  boot();
  struct Case {
    std::string tool;
    JSONValue arguments;
    std::string message;
  };
  const std::vector<Case> cases{
      {"assets_publish", JSONValue::object({{"slots", JSONValue::array()}}),
       "select at least one slot, or omit slots to select all"},
      {"assets_publish", JSONValue::object({{"appId", "weather_now"}, {"fileSlot", "icon"}}),
       "fileSlot and fileName must be provided together"},
      {"assets_upload",
       JSONValue::object({{"appId", "weather_now"}, {"platform", "android"}, {"slot", "hero"}, {"files", JSONValue::array({"/x.png"})}}),
       "unknown android slot hero; known: icon, featureGraphic, phoneScreenshots, sevenInchScreenshots, tenInchScreenshots"},
      {"assets_upload",
       JSONValue::object({{"appId", "weather_now"}, {"platform", "android"}, {"slot", "icon"}, {"files", JSONValue::array({3})}}),
       "at least one absolute png/jpg path"},
      {"assets_reorder",
       JSONValue::object({{"appId", "weather_now"}, {"platform", "android"}, {"slot", "icon"}, {"fromIndex", -1}, {"toIndex", 2}}),
       "fromIndex and toIndex are required seat indexes"},
      {"assets_mirror", JSONValue::object({{"appId", "weather_now"}, {"toPlatform", "iOS"}}), "android or ios"},
      {"assets_launcher_icons_install", JSONValue::object({{"appId", "weather_now"}, {"platform", "web"}}), "android | ios"},
  };
  for (const Case& c : cases) EXPECT_EQ(callError(c.tool, c.arguments).message, c.message) << c.tool;
}

TEST_F(AssetToolsTest, MirrorPreviewsByDefaultAndDeletionNeedsConfirmation) {
  boot();
  writeFile(app() / "store-assets/screenshots/phone/1.png", testsupport::pngOfSize(400, 800));
  writeFile(app() / "store-assets/ios/screenshots/iphone-6.9/1.png", testsupport::pngOfSize(1320, 2868));
  const JSONValue preview = call("assets_mirror", JSONValue::object({{"appId", "weather_now"}, {"toPlatform", "ios"}}));
  EXPECT_EQ(*preview["overwriteCount"], JSONValue(1));
  EXPECT_EQ(*preview["from"], JSONValue("android"));
  EXPECT_EQ(callError("assets_mirror", JSONValue::object({{"appId", "weather_now"}, {"toPlatform", "ios"}, {"dryRun", false}}))
                .code,
            AgentError::Code::confirmRequired);
  const JSONValue mirrored = call(
      "assets_mirror", JSONValue::object({{"appId", "weather_now"}, {"toPlatform", "ios"}, {"dryRun", false}, {"confirm", true}}));
  EXPECT_EQ(*mirrored["written"], JSONValue(1));

  const JSONValue deleteArgs = JSONValue::object(
      {{"appId", "weather_now"}, {"platform", "android"}, {"slot", "phoneScreenshots"}, {"filename", "7.png"}});
  EXPECT_EQ(callError("assets_delete", deleteArgs).code, AgentError::Code::confirmRequired);
  JSONValue confirmed = deleteArgs;
  confirmed.set("confirm", true);
  const AgentError missing = callError("assets_delete", confirmed);
  EXPECT_EQ(missing.message, "asset not found: not found: phoneScreenshots/7.png");

  const JSONValue state = call("assets_get", JSONValue::object({{"appId", "weather_now"}, {"platform", "ios"},
                                                                {"include", JSONValue::array({"launcher_icons"})}}));
  EXPECT_EQ(*(*state["launcherIcons"])["note"], JSONValue("iOS scaffold not present — no AppIcon.appiconset directory."));
}

TEST_F(AssetToolsTest, FeatureTourRunsAreReportedThroughTheSocket) {
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");
  writeFile(app() / "screenshots/feature-tour/2025-06-01T10:15:30Z/01.png", testsupport::pngOfSize(4, 8));
  fs::create_directories(app() / "screenshots/feature-tour/2025-06-02T08:00:00Z");
  const JSONValue expected = JSONValue::array(
      {JSONValue::object({{"timestamp", "2025-06-02T08:00:00Z"}, {"pngCount", 0}, {"pngPaths", JSONValue::array()}}),
       JSONValue::object({{"timestamp", "2025-06-01T10:15:30Z"},
                          {"pngCount", 1},
                          {"pngPaths", JSONValue::array({"screenshots/feature-tour/2025-06-01T10:15:30Z/01.png"})}})});

  const BoundedProcess::Result assets =
      tw({"assets", "get", "--appId", "weather_now", "--platform", "ios", "--include", "feature_tours"});
  ASSERT_EQ(assets.exitCode, 0) << assets.stderrData;
  EXPECT_EQ(*JSONValue::parse(assets.stdoutData)["featureTours"], expected);

  const BoundedProcess::Result overview =
      tw({"call", "app_get", "--json", R"({"appId": "weather_now", "include": ["feature_tours"]})"});
  ASSERT_EQ(overview.exitCode, 0) << overview.stderrData;
  const JSONValue reply = JSONValue::parse(overview.stdoutData);
  EXPECT_EQ(*reply["featureTours"], expected);
  EXPECT_EQ(reply.objectValue()->size(), 2u) << reply.encoded();
}

TEST_F(AssetToolsTest, ATemplateRendersAScreenshotThatPublishesToFastlane) {
  if (!ChromiumPageRasterizer::findExecutable()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  shipTemplates();
  boot();
  const JSONValue config = JSONValue::parse(R"({"appName":"Weather Now","colors":{"primary":"#0b3d91","secondary":"#1e88e5",
      "accent":"#ffc107"},"screens":[{"headline":"Know the sky"}],"only":{"slot":"phoneScreenshots"}})");
  const JSONValue dry = call("assets_render", JSONValue::object({{"appId", "weather_now"}, {"config", config}, {"dryRun", true}}));
  EXPECT_EQ(*dry["files"], JSONValue::array({"store-assets/screenshots/phone/1_en-US.png",
                                             "store-assets/ios/screenshots/iphone-6.9/1_en-US.png"}));
  EXPECT_EQ(*dry["installLauncherIcons"], JSONValue(false));

  const JSONValue started = call("assets_render", JSONValue::object({{"appId", "weather_now"}, {"config", config}}));
  const std::string jobId = text(started["jobId"]);
  JSONValue waited = JSONValue::object({{"nextSeq", 0}, {"done", false}});
  for (int round = 0; round < 40 && *waited["done"] == JSONValue(false); ++round)
    waited = call("job_wait", JSONValue::object({{"jobId", jobId}, {"afterSeq", *waited["nextSeq"]}, {"timeoutSec", 15}}));
  const auto outcome = services_->jobs->outcome(jobId);
  ASSERT_TRUE(outcome);
  ASSERT_EQ(outcome->exitCode, 0) << outcome->errorMessage.value_or("");

  const PixelImage page = PixelImage::decode(readFile(app() / "store-assets/ios/screenshots/iphone-6.9/1_en-US.png"));
  EXPECT_EQ(page.width, 1320);
  EXPECT_EQ(page.height, 2868);
  EXPECT_TRUE(fs::exists(app() / "store-assets/.skill-config.json"));

  const JSONValue published = call("assets_publish", JSONValue::object({{"appId", "weather_now"}, {"platform", "ios"},
                                                                        {"locale", "en-US"}}));
  EXPECT_EQ(*published["copied"], JSONValue(1));
  const fs::path fastlane = app() / "ios/fastlane/screenshots/en-US/iphone69/1.png";
  EXPECT_EQ(PixelImage::probe(readFile(fastlane)).height, 2868);
}

}  // namespace
}  // namespace tw::testing
