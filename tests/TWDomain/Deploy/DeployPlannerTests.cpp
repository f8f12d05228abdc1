// The deploy planner as tables: version plans, iOS build identities, gates and requests.
#include <gtest/gtest.h>

#include "TWDomain/Deploy/DeployPlanner.hpp"
#include "TWDomain/Deploy/DeploySelectionSupport.hpp"

namespace tw {
namespace {

using DeployPlanner::Context;
using DeployPlanner::Input;
using DeployPlanner::PubspecVersion;

Context contextFor(std::optional<PubspecVersion> pubspec) {
  Context context;
  context.appId = "tide_app";
  context.appName = "Tide";
  context.androidApplicationId = "com.example.tide";
  context.pubspec = pubspec;
  context.pubspecUnreadable = !pubspec;
  context.lanes = {"internal", "production", "metadata_only", "ios_testflight", "ios_promote_to_production",
                   "ios_metadata_only", "ios_app_store"};
  return context;
}

Input inputFor(const std::string& lane, Platform platform) {
  Input input;
  input.lane = *DeployLane::lane(lane);
  input.platform = platform;
  return input;
}

TEST(DeployPlannerVersion, FloorsCustomVersionsAndErrors) {
  struct Case {
    std::string name;
    Platform platform;
    std::optional<PubspecVersion> pubspec;
    std::optional<std::int64_t> playLive, testFlight;
    std::string typed;
    bool bump;
    std::string autoBumped, after;
    std::optional<std::string> error;
    bool notice;
  };
  const Case cases[] = {
      {"play floor", Platform::android, PubspecVersion{"1.0.4", 41}, 57, {}, "", true, "1.0.21+58", "1.0.21+58", {}, true},
      {"testflight floor", Platform::ios, PubspecVersion{"1.0.4", 41}, {}, 57, "", true, "1.0.5+58", "1.0.5+58", {}, true},
      {"above floor", Platform::android, PubspecVersion{"1.0.4", 60}, 57, {}, "", true, "1.0.5+61", "1.0.5+61", {}, false},
      {"custom below floor", Platform::android, PubspecVersion{"1.0.4", 41}, 57, {}, "1.3.0", true, "1.0.21+58",
       "1.3.0+42", "build 42 is below the Play-live floor 58", true},
      {"custom with zeros", Platform::android, PubspecVersion{"1.0.4", 41}, 57, {}, " 1.3.0+0058 ", true, "1.0.21+58",
       "1.3.0+58", {}, true},
      {"malformed", Platform::android, std::nullopt, {}, {}, "1.3", true, ".0.1+1", ".0.1+1",
       "expected X.Y.Z or X.Y.Z+N", false},
      {"unreadable", Platform::android, std::nullopt, {}, {}, "", true, ".0.1+1", ".0.1+1",
       "pubspec.yaml could not be read — the version bump cannot run", false},
      {"no bump", Platform::android, std::nullopt, {}, {}, "1.3", false, ".0.1+1", "+0", {}, false},
      {"huge typed build", Platform::ios, PubspecVersion{"1.0.0", 1}, {}, 5, "1.0.0+99999999999999999999", true,
       "1.0.1+6", "1.0.0+99999999999999999999", {}, true},
  };
  for (const Case& c : cases) {
    Context context = contextFor(c.pubspec);
    context.playLiveVersionCode = c.playLive;
    context.testFlightMaxBuild = c.testFlight;
    Input input = inputFor(c.platform == Platform::ios ? "ios_testflight" : "internal", c.platform);
    input.bump = c.bump;
    input.versionInput = c.typed;
    const DeployPlanner::VersionPlan plan = DeployPlanner::versionPlan(input, context);
    EXPECT_EQ(plan.autoBumped, c.autoBumped) << c.name;
    EXPECT_EQ(plan.after, c.after) << c.name;
    EXPECT_EQ(plan.error, c.error) << c.name;
    EXPECT_EQ(plan.floorNotice.has_value(), c.notice) << c.name;
  }
  Context play = contextFor(PubspecVersion{"1.0.4", 41});
  play.playLiveVersionCode = 57;
  Input bumped = inputFor("internal", Platform::android);
  EXPECT_EQ(*DeployPlanner::versionPlan(bumped, play).floorNotice,
            "Play already has build 57 — auto-bump floors to 58 and the patch advances by the same delta (pubspec is 41).");
  EXPECT_EQ(DeployPlanner::versionPlan(bumped, contextFor(std::nullopt)).before, "+0");
}

TEST(DeployPlannerVersion, PubspecVersionParsing) {
  EXPECT_EQ(PubspecVersion::parse(" 1.2.3+4\t"), (PubspecVersion{"1.2.3", 4}));
  for (const char* bad : {"1.2.3+0", "1.2.3", "1.2+4", "1.2.3+4\n", "v1.2.3+4", "1.2.3+99999999999999999999"})
    EXPECT_EQ(PubspecVersion::parse(bad), std::nullopt) << bad;
}

TEST(DeployPlannerGates, ConfirmationLockPreflightAndLaneGates) {
  Context context = contextFor(PubspecVersion{"1.0.0", 1});
  Input production = inputFor("production", Platform::android);
  production.typed = "com.example.tide \n";
  production.rolloutPct = 25;
  DeployPlanner::Plan plan = DeployPlanner::plan(production, context);
  EXPECT_TRUE(plan.typedMatches);
  EXPECT_EQ(plan.request.rollout, 0.25);
  // Without an inventory a production deploy cannot know its selection.
  ASSERT_EQ(plan.failingGates().size(), 1u);
  EXPECT_EQ(plan.failingGates()[0].reason, "production deploy selection not loaded");

  production.typed = "Com.example.tide";
  EXPECT_FALSE(DeployPlanner::plan(production, context).gates[0].ok);
  production.typed.reset();
  EXPECT_EQ(DeployPlanner::plan(production, context).gates[0],
            (DeployPlanner::Gate{"confirm", true, "agent confirm: true stands in for typing com.example.tide"}));

  LockManager::LockInfo lock;
  context.lock = lock;
  context.lanes = {};
  context.preflightOk = false;
  Input internal = inputFor("internal", Platform::android);
  internal.rolloutPct = 25;
  plan = DeployPlanner::plan(internal, context);
  EXPECT_FALSE(plan.request.rollout);
  EXPECT_TRUE(plan.request.bumpVersion);
  EXPECT_FALSE(plan.request.selection);
  EXPECT_FALSE(plan.gatesPass());
  const auto failing = plan.failingGates();
  ASSERT_EQ(failing.size(), 3u);
  EXPECT_EQ(failing[0].name, "lane_available");
  EXPECT_EQ(failing[1].reason, "Tide already has a android deploy in flight (?, job ?)");
  EXPECT_EQ(failing[2].name, "preflight");
  internal.skipPreflight = true;
  EXPECT_TRUE(DeployPlanner::plan(internal, context).gatesPass());
}

TEST(DeployPlannerGates, IosIdentityAndUploads) {
  Context context = contextFor(PubspecVersion{"1.0.0", 1});
  context.iosBundleId = "com.example.tide.ios";
  Input custom = inputFor("ios_testflight", Platform::ios);
  custom.iosChoice = IosVersionChoice::custom;
  custom.iosCustom = "2.0.0+7";
  custom.versionInput = "1.3";
  const DeployPlanner::Plan plan = DeployPlanner::plan(custom, context);
  const JSONValue json = plan.json();
  EXPECT_EQ(*(*json["versionPlan"])["to"], JSONValue("2.0.0+7"));
  EXPECT_EQ(plan.request.iosBuildName, "2.0.0");
  EXPECT_EQ(plan.request.iosBuildNumber, 7);
  EXPECT_FALSE(plan.request.bumpVersion);
  EXPECT_FALSE(plan.request.customVersion);
  EXPECT_EQ(*(*json["uploads"])["ipa"], JSONValue(true));
  EXPECT_EQ(*(*json["uploads"])["metadata"], JSONValue(false));

  Input match = inputFor("ios_testflight", Platform::ios);
  match.iosChoice = IosVersionChoice::matchAsc;
  EXPECT_EQ(DeployPlanner::plan(match, context).iosChoiceError,
            "no App Store Connect mismatch to match — pick pubspec or custom");
  Input promote = inputFor("ios_promote_to_production", Platform::ios);
  promote.iosChoice = IosVersionChoice::custom;
  const DeployPlanner::Plan promotion = DeployPlanner::plan(promote, context);
  EXPECT_FALSE(promotion.iosChoiceError);
  EXPECT_EQ(promotion.confirmWord, "com.example.tide.ios");

  Input listing = inputFor("ios_metadata_only", Platform::ios);
  listing.uploadMetadata = listing.uploadScreenshots = false;
  EXPECT_EQ(DeployPlanner::plan(listing, context).failingGates()[0].name, "uploads");
  listing.uploadScreenshots = true;
  const DeployPlanner::Plan coarse = DeployPlanner::plan(listing, context);
  ASSERT_TRUE(coarse.request.selection);
  EXPECT_FALSE(coarse.request.selection->iosMetadata);
}

TEST(DeploySelectionSupportTest, SummariesAndWidening) {
  DeployInventoryBuilder::DeployInventory inventory;
  inventory.contract.supported = true;
  DeployInventoryBuilder::LocaleInventory de{"de-DE", {}, {}, DeployInventoryBuilder::LocaleImagesInventory{}, {}};
  DeployInventoryBuilder::LocaleInventory en{"en-US", {}, {"41", "42"}, DeployInventoryBuilder::LocaleImagesInventory{}, {}};
  for (const char* name : {"1.png", "2.png", "3.png", "4.png", "5.png"}) en.images->phoneScreenshots.push_back({name, 1080, 1920});
  inventory.locales = {de, en};

  UploadSelection selection;
  selection.images = std::map<std::string, LocaleImagesSelection>{{"en-US", {true, false, std::vector<std::string>{"1.png", "2.png"}, {}, {}}}};
  EXPECT_EQ(DeploySelectionSupport::screenshotWidening(selection, inventory, true),
            "Screenshots upload as complete sets — 3 unticked file(s) in en-US will be included. Google Play replaces a "
            "device's whole set at once, so uploading only the ticked ones would delete the rest from the live listing.");
  EXPECT_EQ(DeploySelectionSupport::selectionSummaryAndroid(selection, inventory),
            "AAB · text×10 · cl×2 · icon×0 · feat×0 · shots 2/5");
  EXPECT_EQ(DeploySelectionSupport::releaseNotesWidening(selection, inventory, true),
            "de-DE has no changelog on disk, so the live \"What's new\" there will be cleared.");
  EXPECT_FALSE(DeploySelectionSupport::nothingSelectedAndroid(UploadSelection{}));

  UploadSelection nothing;
  nothing.aab = false;
  nothing.text = std::map<std::string, LocaleTextSelection>{{"en-US", {false, false, false, false, false, std::vector<std::string>{}}}};
  nothing.images = std::map<std::string, LocaleImagesSelection>{
      {"en-US", {false, false, std::vector<std::string>{}, std::vector<std::string>{}, std::vector<std::string>{}}}};
  EXPECT_TRUE(DeploySelectionSupport::nothingSelectedAndroid(nothing));
  // The sheet's production default ticks nothing; the tool's default ticks everything on disk.
  const UploadSelection sheetProduction = DeploySelectionSupport::defaultSelection(inventory, true, true, false);
  EXPECT_FALSE(sheetProduction.aab);
  EXPECT_EQ(sheetProduction.text->at("en-US").changelogs, std::vector<std::string>{});
  EXPECT_TRUE(DeploySelectionSupport::nothingSelectedAndroid(sheetProduction));
  const UploadSelection everything = DeploySelectionSupport::defaultSelection(inventory, true, true, true);
  EXPECT_FALSE(DeploySelectionSupport::nothingSelectedAndroid(everything));
  EXPECT_EQ(everything.images->at("en-US").phoneScreenshots->size(), 5u);
  EXPECT_FALSE(DeploySelectionSupport::nothingSelectedIos(DeploySelectionSupport::defaultSelection(inventory, false, true, false)));

  UploadSelection iosOff;
  iosOff.iosMetadata = iosOff.iosScreenshots = false;
  EXPECT_TRUE(DeploySelectionSupport::nothingSelectedIos(iosOff));
}

}  // namespace
}  // namespace tw
