#include <gtest/gtest.h>

#include "TWDomain/Handoffs/BrowserTaskPrompt.hpp"
#include "TWDomain/Handoffs/ManualSteps.hpp"

namespace tw {
namespace {

constexpr const char* kClosing =
    "\nIf a page asks for a password, a 2-step verification code, a payment, identity verification, or accepting an "
    "agreement or terms, stop and ask me to do that part myself in Chrome, then continue once I say it's done.\n";

TEST(BrowserTaskPrompt, WritesOnlyPresentTrimmedFacts) {
  EXPECT_EQ(BrowserTaskPrompt::build(BrowserTask::playCreateApp, {}),
            "You're picking up where Tidewell left off \u2014 this app isn't on Google Play yet. Google has no API for "
            "creating an app, so it has to be created in Play Console and its first build uploaded there.\n\n\nUse the "
            "kel-play-create-app-browser skill: make sure release signing is wired and build the release AAB if none is "
            "given, create the app in Play Console (free app), add me as an internal tester, upload the AAB to Internal "
            "testing (keep Google-generated app signing) and start the internal-testing rollout. Then verify with "
            "Tidewell that Google Play now has the app.\n" +
                std::string(kClosing));

  BrowserTaskPrompt::Context context;
  context.appName = " \n\t";
  context.appId = "  demo  ";
  context.androidPackage = "com.example.demo";
  context.params = {{"aabPath", "build/app.aab"}};
  const std::string prompt = BrowserTaskPrompt::build(BrowserTask::playCreateApp, context);
  EXPECT_NE(prompt.find("there.\n\nApp id: demo\nAndroid package: com.example.demo\nAAB to upload: build/app.aab\n\nUse "
                        "the kel-play-create-app-browser skill"),
            std::string::npos)
      << prompt;
  EXPECT_EQ(prompt.find("App: "), std::string::npos);
}

TEST(BrowserTaskPrompt, GoalSkuAndAccountLevelRules) {
  struct Case {
    BrowserTask task;
    std::map<std::string, std::string> params;
    std::string present, absent;
  };
  const std::vector<Case> cases{
      {BrowserTask::playRelease, {{"goal", "closed_testing"}}, "Goal: closed_testing\n", ""},
      {BrowserTask::playRelease, {{"goal", "Closed_testing"}}, "Goal: production\n", ""},
      {BrowserTask::playRelease, {{"goal", "closed_testing "}}, "Goal: production\n", ""},
      {BrowserTask::playRelease, {}, "Goal: production\n", ""},
      {BrowserTask::ascCreateApp, {}, "SKU: demo\n", ""},
      {BrowserTask::ascCreateApp, {{"sku", "DEMO-1"}}, "SKU: DEMO-1\n", ""},
      {BrowserTask::ascCreateApp, {{"sku", "   "}}, "Bundle id: com.d\n", "SKU:"},
      {BrowserTask::playApiAccess, {{"projectId", "play-upload"}}, "Cloud project to reuse: play-upload\n", "App:"},
  };
  BrowserTaskPrompt::Context context;
  context.appName = "Demo";
  context.appId = "demo";
  context.iosBundleId = "com.d";
  for (const Case& c : cases) {
    context.params = c.params;
    const std::string prompt = BrowserTaskPrompt::build(c.task, context);
    EXPECT_NE(prompt.find(c.present), std::string::npos) << prompt;
    if (!c.absent.empty()) EXPECT_EQ(prompt.find(c.absent), std::string::npos) << prompt;
  }
  BrowserTaskPrompt::Context other = context;
  other.googleAccount = "me@example.com";
  other.params = {{"x", "y"}};
  EXPECT_EQ(BrowserTaskPrompt::build(BrowserTask::ascApiKey, {}), BrowserTaskPrompt::build(BrowserTask::ascApiKey, other));
  EXPECT_NE(BrowserTaskPrompt::build(BrowserTask::ascApiKey, {}).find("\"$TW_CLI\" signing asc-key-write"),
            std::string::npos);
}

TEST(BrowserTask, RawIdsSkillsAndAccountLevel) {
  EXPECT_EQ(BrowserTasks::fromRawValue("browser_asc_api_key"), BrowserTask::ascApiKey);
  for (const char* text : {"Browser_asc_api_key", "browser_asc_api_key ", ""})
    EXPECT_EQ(BrowserTasks::fromRawValue(text), std::nullopt) << text;
  std::vector<std::string> accountLevel;
  for (const BrowserTask task : BrowserTasks::allCases()) {
    EXPECT_EQ(BrowserTasks::fromRawValue(BrowserTasks::rawValue(task)), task);
    if (BrowserTasks::isAccountLevel(task)) accountLevel.emplace_back(BrowserTasks::rawValue(task));
  }
  EXPECT_EQ(accountLevel, (std::vector<std::string>{"browser_play_api_access", "browser_asc_api_key"}));
  EXPECT_TRUE(BrowserTasks::paramHelp(BrowserTask::ascApiKey).empty());
  EXPECT_EQ(BrowserTasks::paramHelp(BrowserTask::playCreateApp).size(), 2u);
}

TEST(ManualSteps, AppFactsFillTheTextsAndFallBackToTheAppId) {
  const ManualSteps::AppFacts bare{"Demo", "demo", std::nullopt, std::nullopt};
  const ManualStep create = ManualSteps::playCreateApp(bare);
  EXPECT_EQ(create.title, "Create Demo on Google Play");
  EXPECT_EQ(create.steps[4],
            "Upload app-release.aab (its package must be demo) \u2192 Next \u2192 Save \u2192 Start rollout to Internal "
            "testing.");
  const ManualStep asc = ManualSteps::ascCreateApp({"Demo", "demo", std::nullopt, "com.example.ios"});
  EXPECT_EQ(asc.steps[2],
            "Platform iOS; Name Demo (it must be unique on the App Store \u2014 pick another if it's taken); your primary "
            "language; Bundle ID com.example.ios; SKU demo; User Access Full Access \u2192 Create.");
  EXPECT_NE(ManualSteps::ascCreateApp(bare).steps[0].find("bundle ID demo first"), std::string::npos);

  // Only the name reaches a release step; the kind is the identity.
  EXPECT_EQ(ManualSteps::playRelease(bare), ManualSteps::playRelease({"Demo", "other", "a.b", "c.d"}));
  EXPECT_NE(ManualSteps::playCreateApp(bare), ManualSteps::playCreateApp({"Other", "other", {}, {}}));

  const std::vector<ManualStep> all{ManualSteps::playDeveloperAccount(), ManualSteps::playApiAccess(),
                                    ManualSteps::playCreateApp(bare),     ManualSteps::playRelease(bare),
                                    ManualSteps::appleDeveloperAccount(), ManualSteps::ascApiKey(),
                                    ManualSteps::ascCreateApp(bare)};
  std::vector<std::string> withNote, withoutTask;
  for (std::size_t index = 0; index < all.size(); ++index) {
    EXPECT_EQ(all[index].kind, ManualStep::allKinds()[index]);
    EXPECT_EQ(ManualStep::kindFromRawValue(ManualStep::rawValue(all[index].kind)), all[index].kind);
    if (all[index].note) withNote.emplace_back(ManualStep::rawValue(all[index].kind));
    if (!all[index].browserTask) withoutTask.emplace_back(ManualStep::rawValue(all[index].kind));
    for (const auto& link : all[index].links) EXPECT_EQ(link.url.rfind("https://", 0), 0u) << link.url;
  }
  EXPECT_EQ(withNote, (std::vector<std::string>{"playDeveloperAccount", "playCreateApp"}));
  EXPECT_EQ(withoutTask, (std::vector<std::string>{"playDeveloperAccount", "appleDeveloperAccount"}));
  EXPECT_NE(all[1].steps[2].find("which ends in .iam.gserviceaccount.com."), std::string::npos);
}

}  // namespace
}  // namespace tw
