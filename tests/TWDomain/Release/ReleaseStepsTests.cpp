#include <gtest/gtest.h>

#include "TWDomain/Release/ReleaseSteps.hpp"

namespace tw {
namespace {

using ChecklistKind = ReleaseSteps::Kind;

AppSummary appWith(std::vector<Platform> platforms) {
  AppSummary app;
  app.id = "harbor";
  app.platforms = std::move(platforms);
  app.androidApplicationId = "com.tidewell.harbor";
  app.iosBundleId = "com.tidewell.harbor";
  app.iosTrack = IosTrack::none;
  return app;
}

std::vector<ChecklistKind> kinds(const std::vector<ReleaseSteps::Step>& steps) {
  std::vector<ChecklistKind> out;
  for (const auto& step : steps) out.push_back(step.kind);
  return out;
}

TEST(ReleaseSteps, WhichStepsAreListedFollowsTargetsPlatformsAndAccess) {
  struct Case {
    const char* label;
    std::vector<Platform> platforms;
    StoreTargets targets;
    StoreSetupAccess access;
    std::vector<ChecklistKind> expected;
  };
  const StoreSetupAccess none{};
  const StoreSetupAccess keysPresentDraft{true, true, PlayAppPresence::present, false};
  const StoreSetupAccess keysPresentLive{true, true, PlayAppPresence::present, true};
  const Case cases[] = {
      {"android only target", {Platform::android, Platform::ios}, StoreTargets::androidOnly, none,
       {ChecklistKind::playAccess, ChecklistKind::androidSigning, ChecklistKind::playAppRecord, ChecklistKind::androidForms, ChecklistKind::privacyPolicy}},
      {"ios target without an ios side", {Platform::android}, StoreTargets::iosOnly, none,
       {ChecklistKind::iosProject, ChecklistKind::privacyPolicy}},
      {"no platforms at all", {}, StoreTargets::both, none, {ChecklistKind::iosProject, ChecklistKind::privacyPolicy}},
      {"on Play, not yet in production", {Platform::android, Platform::ios}, StoreTargets::both, keysPresentDraft,
       {ChecklistKind::androidSigning, ChecklistKind::androidForms, ChecklistKind::playRelease, ChecklistKind::iosSigning, ChecklistKind::iosStoreRecord,
        ChecklistKind::iosForms, ChecklistKind::privacyPolicy}},
      {"live in production", {Platform::android}, StoreTargets::androidOnly, keysPresentLive,
       {ChecklistKind::androidSigning, ChecklistKind::androidForms, ChecklistKind::privacyPolicy}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kinds(ReleaseSteps::steps(appWith(c.platforms), c.targets, false, c.access)), c.expected) << c.label;
  }
}

TEST(ReleaseSteps, PlaceholderIdentifiersComeFirstAndBlock) {
  AppSummary app = appWith({Platform::android, Platform::ios});
  app.androidApplicationId = "com.example.harbor";
  app.iosBundleId = "com.examples.harbor";  // no dot after "example": not a placeholder
  const auto steps = ReleaseSteps::steps(app, StoreTargets::both, false, StoreSetupAccess{true, true});
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front(), (ReleaseSteps::Step{ChecklistKind::androidPackage, Platform::android, false, true}));
  for (const auto& step : steps) EXPECT_NE(step.kind, ChecklistKind::iosBundle);
}

TEST(ReleaseSteps, DoneFlagsReadHealthTrackAndKnownAppRecord) {
  AppSummary app = appWith({Platform::android, Platform::ios});
  app.health.android = {true, false, false, false, QuestionnaireStatus::ready, 7, 5};
  app.health.ios = {true, true, false, false, QuestionnaireStatus::empty, 0, 0};
  auto doneOf = [](const std::vector<ReleaseSteps::Step>& steps, ChecklistKind kind) {
    for (const auto& step : steps)
      if (step.kind == kind) return step.done;
    ADD_FAILURE() << "missing " << ReleaseSteps::toString(kind);
    return false;
  };
  const StoreSetupAccess access{true, true};
  auto steps = ReleaseSteps::steps(app, StoreTargets::both, false, access);
  EXPECT_FALSE(doneOf(steps, ChecklistKind::androidSigning));  // fastlane without signing
  EXPECT_TRUE(doneOf(steps, ChecklistKind::androidForms));     // count 7 of 5
  EXPECT_TRUE(doneOf(steps, ChecklistKind::iosSigning));
  EXPECT_FALSE(doneOf(steps, ChecklistKind::iosForms));  // a total of 0 is never complete
  EXPECT_FALSE(doneOf(steps, ChecklistKind::iosStoreRecord));
  EXPECT_TRUE(doneOf(ReleaseSteps::steps(app, StoreTargets::both, true, access), ChecklistKind::iosStoreRecord));
  app.iosTrack = IosTrack::review;
  EXPECT_TRUE(doneOf(ReleaseSteps::steps(app, StoreTargets::both, false, access), ChecklistKind::iosStoreRecord));
}

TEST(ReleaseSteps, OpenStepsPutBlockingOnesFirst) {
  using Step = ReleaseSteps::Step;
  const std::vector<Step> steps = {{ChecklistKind::androidSigning, Platform::android, false, false},
                                   {ChecklistKind::androidPackage, Platform::android, false, true},
                                   {ChecklistKind::androidForms, Platform::android, true, false},
                                   {ChecklistKind::iosBundle, Platform::ios, false, true}};
  EXPECT_EQ(kinds(ReleaseSteps::openSteps(steps)), (std::vector<ChecklistKind>{ChecklistKind::androidPackage, ChecklistKind::iosBundle, ChecklistKind::androidSigning}));
}

TEST(ReleaseSteps, PrivacyPolicyActionDependsOnGithubPages) {
  const JSONValue ready = ReleaseSteps::how("harbor", true, ChecklistKind::privacyPolicy);
  ASSERT_NE(ready.objectValue(), nullptr);
  EXPECT_EQ(ready.objectValue()->size(), 1u);
  const JSONValue* tools = ready["tools"];
  ASSERT_TRUE(tools && tools->arrayValue() && tools->arrayValue()->size() == 2);
  EXPECT_EQ((*tools->arrayValue())[0]["tool"]->stringValue(), "privacy_generate");
  EXPECT_EQ((*(*tools->arrayValue())[1]["args"])["appId"]->stringValue(), "harbor");

  const JSONValue notReady = ReleaseSteps::how("harbor", false, ChecklistKind::privacyPolicy);
  ASSERT_TRUE(notReady["needs"] && notReady["options"]);
  const auto& options = *notReady["options"]->arrayValue();
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0]["way"]->stringValue()->rfind("GitHub Pages", 0), 0u);
  EXPECT_EQ(options[1]["way"]->stringValue()->rfind("Anywhere public", 0), 0u);
}

TEST(ReleaseSteps, KindsReadOnlyTheirExactNames) {
  EXPECT_EQ(ReleaseSteps::kindFromString("iosForms"), ChecklistKind::iosForms);
  EXPECT_EQ(ReleaseSteps::kindFromString("IosForms"), std::nullopt);
  EXPECT_EQ(ReleaseSteps::allKinds().size(), 13u);
  EXPECT_EQ(ReleaseSteps::how("harbor", true, ChecklistKind::iosBundle)["tools"]->arrayValue()->front().stringValue(),
            "portfolio_rescan");
}

}  // namespace
}  // namespace tw
