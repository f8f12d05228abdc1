// The deploy inventory and the planner's context, read from small projects on disk.
#include <gtest/gtest.h>

#include "TWDomain/Deploy/DeployInventory.hpp"
#include "TWDomain/Deploy/DeployPlanner.hpp"
#include "TWDomain/Deploy/DeployService.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestImages.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::pngOfSize;
using testsupport::TempFolder;
using testsupport::writeText;

const fs::path androidListing = "android/fastlane/metadata/android";

void writeAndroidProject(const fs::path& root) {
  writeText(root / "android/fastlane/Fastfile",
            "TOVRIK_FASTFILE_VERSION = 1\nlane :internal do\nend\nlane :production do\nend\n");
  writeText(root / "answers.json", R"({"publishing": {"privacy_policy_url": "https://example.com/privacy"}})");
  const fs::path en = root / androidListing / "en-US";
  writeText(en / "title.txt", " \n\t\n");
  writeText(en / "short_description.txt", "Tides at a glance");
  writeText(en / "changelogs/99.txt", "fixes");
  writeText(en / "changelogs/100.txt", "more fixes");
  writeText(en / "images/icon.png", pngOfSize(512, 512));
  writeText(en / "images/phoneScreenshots/1.png", pngOfSize(108, 192));
  // A listing that cannot be read (not UTF-8) still lists its images.
  const fs::path de = root / androidListing / "de-DE";
  writeText(de / "title.txt", std::string("\xff\xfe", 2));
  writeText(de / "changelogs/7.txt", "x");
  writeText(de / "images/featureGraphic.png", pngOfSize(1024, 500));
}

TEST(DeployInventoryTest, AndroidLocalesReportFilledTextChangelogsAndImages) {
  TempFolder project("tw-inventory");
  writeAndroidProject(project.root());

  const auto inventory = DeployInventoryBuilder::build("tide", project.root(), Platform::android, {});

  EXPECT_EQ(inventory.appId, "tide");
  EXPECT_EQ(inventory.contract, (DeployInventoryBuilder::FastfileContract{1, true, ""}));
  ASSERT_EQ(inventory.locales.size(), 2u);
  const auto& de = inventory.locales[0];
  const auto& en = inventory.locales[1];
  EXPECT_EQ(de.locale, "de-DE");
  EXPECT_EQ(de.text, (std::map<std::string, bool>{
                         {"title", false}, {"short", false}, {"full", false}, {"video", false}, {"privacy_url", true}}));
  EXPECT_TRUE(de.changelogs.empty());
  ASSERT_TRUE(de.images && de.images->featureGraphic);
  EXPECT_EQ(*de.images->featureGraphic, (DeployInventoryBuilder::ImageFileInfo{"featureGraphic.png", 1024, 500}));

  EXPECT_EQ(en.locale, "en-US");
  EXPECT_FALSE(en.text.at("title")) << "a whitespace-only title is not filled in";
  EXPECT_TRUE(en.text.at("short"));
  EXPECT_EQ(en.changelogs, (std::vector<std::string>{"100", "99"}));
  ASSERT_TRUE(en.images);
  EXPECT_EQ(en.images->icon->width, 512);
  ASSERT_EQ(en.images->phoneScreenshots.size(), 1u);
  EXPECT_EQ(en.images->phoneScreenshots[0], (DeployInventoryBuilder::ImageFileInfo{"1.png", 108, 192}));
  EXPECT_TRUE(en.images->files("icon").empty());
  EXPECT_FALSE(en.iosImages);
}

TEST(DeployInventoryTest, ContractFollowsTheFastfileStamp) {
  TempFolder project("tw-inventory");
  const auto contract = [&](Platform platform) {
    return DeployInventoryBuilder::fastfileContract(project.root(), platform);
  };
  EXPECT_FALSE(contract(Platform::android).version);
  EXPECT_FALSE(contract(Platform::android).supported);
  EXPECT_NE(contract(Platform::android).message.find("no TOVRIK_FASTFILE_VERSION marker"), std::string::npos);

  writeText(project.root() / "ios/fastlane/Fastfile", "# header\n  TOVRIK_IOS_FASTFILE_VERSION = 6\n");
  EXPECT_EQ(contract(Platform::ios).version, 6);
  EXPECT_FALSE(contract(Platform::ios).supported);
  EXPECT_EQ(contract(Platform::ios).message,
            "Fastfile contract v6 is newer than this build (v5). Update Tidewell to re-enable subset deploys.");
  writeText(project.root() / "ios/fastlane/Fastfile", "TOVRIK_IOS_FASTFILE_VERSION = 3\n");
  EXPECT_EQ(contract(Platform::ios), (DeployInventoryBuilder::FastfileContract{3, true, ""}));
}

TEST(DeployInventoryTest, IosLocalesCountDefaultsAsFilledAndListScreenshots) {
  TempFolder project("tw-inventory");
  const fs::path metadata = project.root() / "ios/fastlane/metadata";
  writeText(metadata / "en-US/name.txt", "Tide");
  writeText(metadata / "en-US/release_notes.txt", "\n");
  writeText(project.root() / "ios/fastlane/screenshots/en-US/iphone69/1.png", pngOfSize(132, 286));
  writeText(metadata / "review_information/notes.txt", "not a locale");

  const auto locales = DeployInventoryBuilder::iosLocales(project.root(), [] {
    IosMetadataDefaults defaults;
    defaults.supportUrl = "https://example.com/support";
    return defaults;
  });

  ASSERT_EQ(locales.size(), 1u);
  const auto& en = locales[0];
  EXPECT_TRUE(en.text.at("name"));
  EXPECT_FALSE(en.text.at("release_notes"));
  EXPECT_TRUE(en.text.at("support_url")) << "backfilled from the defaults";
  EXPECT_FALSE(en.text.at("marketing_url"));
  EXPECT_FALSE(en.text.at("privacy_url"));
  EXPECT_FALSE(en.images);
  ASSERT_TRUE(en.iosImages);
  ASSERT_EQ(en.iosImages->iphone69Screenshots.size(), 1u);
  EXPECT_EQ(en.iosImages->iphone69Screenshots[0].height, 286);
}

TEST(DeployContextLoadTest, AndroidContextReadsPubspecLanesPlayFloorAndLock) {
  TempFolder project("tw-context");
  writeAndroidProject(project.root());
  writeText(project.root() / "pubspec.yaml", "name: tide\nversion: 1.0.4+41\n");
  TempFolder locksFolder("tw-locks");
  LockManager locks(locksFolder.root());
  locks.acquire("tide", "android", "job123", "internal", 1);

  DeployPlanner::Context::Sources sources;
  sources.app.id = "tide";
  sources.app.name = "Tide";
  sources.app.path = project.str();
  sources.app.androidApplicationId = "com.example.tide";
  sources.lane = *DeployLane::lane("internal");
  PlayState play;
  play.tracks.push_back({});
  play.tracks[0].releases.push_back({});
  play.tracks[0].releases[0].versionCodes = {57};
  play.tracks[0].releases[0].status = "completed";
  sources.playState = play;
  sources.locks = &locks;
  sources.preflightOk = false;

  const auto context = DeployPlanner::Context::load(sources);

  EXPECT_EQ(context.pubspec, (DeployPlanner::PubspecVersion{"1.0.4", 41}));
  EXPECT_FALSE(context.pubspecUnreadable);
  EXPECT_EQ(context.lanes, (std::vector<std::string>{"internal", "production"}));
  EXPECT_EQ(context.playLiveVersionCode, 57);
  EXPECT_FALSE(context.iosAdvice);
  ASSERT_TRUE(context.lock);
  EXPECT_EQ(context.lock->jobId, "job123");
  EXPECT_EQ(context.preflightOk, false);
  ASSERT_TRUE(context.inventory);
  EXPECT_TRUE(context.contractSupported());
  DeployPlanner::Input input;
  input.lane = sources.lane;
  EXPECT_EQ(DeployPlanner::versionPlan(input, context).after, "1.0.21+58");
}

TEST(DeployContextLoadTest, IosContextTakesTheTestFlightBuildFromTheSidecarAndSkipsTheInventory) {
  TempFolder project("tw-context");
  writeText(project.root() / "pubspec.yaml", "version: 1.0.4+oops\n");
  TempFolder cache("tw-asc-cache");
  IosStoreState state;
  state.bundleId = "com.example/tide";
  TestFlightBuild build;
  build.buildNumber = "57";
  state.testflightBuilds.push_back(build);
  writeText(cache.root() / "com.example_tide.json", state.encodedSidecar());

  DeployPlanner::Context::Sources sources;
  sources.app.id = "tide";
  sources.app.path = project.str();
  sources.app.iosBundleId = "com.example/tide";
  sources.app.versionName = "1.0.4";
  sources.app.buildNumber = 41;
  sources.platform = Platform::ios;
  sources.lane = *DeployLane::lane("ios_testflight");
  sources.ascCacheFolder = cache.root();

  const auto context = DeployPlanner::Context::load(sources);

  EXPECT_TRUE(context.pubspecUnreadable);
  EXPECT_FALSE(context.inventory) << "TestFlight uploads no listing";
  ASSERT_TRUE(context.iosAdvice);
  EXPECT_EQ(context.testFlightMaxBuild, 57);
  EXPECT_FALSE(context.playLiveVersionCode);

  sources.app.iosBundleId.reset();
  EXPECT_FALSE(DeployService::iosVersionAdvice(sources.app, cache.root()));
}

}  // namespace
}  // namespace tw
