#include <gtest/gtest.h>

#include "TWDomain/Onboarding/SetupChecklist.hpp"

namespace tw {
namespace {

using SetupChecklist::AppInput;
using SetupChecklist::Facts;
using SetupChecklist::Item;
using SetupChecklist::ReleaseStep;

std::string checklistText(const JSONValue* value) { return value && value->stringPointer() ? *value->stringPointer() : "<none>"; }

const Item& itemOf(const std::vector<Item>& items, const std::string& id) {
  for (const Item& item : items)
    if (item.id == id) return item;
  throw std::logic_error("no item " + id);
}

// The checklist as a Mac sees it: the platform's own ways are tested on their own below.
Facts macFacts() {
  Facts facts;
  facts.macHost = true;
  return facts;
}

Facts everythingDone() {
  Facts facts = macFacts();
  facts.tools = {true, true, true, false, true, true, true, true};
  facts.portfolioRoots = {"/home/p/apps"};
  facts.appIdPrefix = "com.p";
  facts.developerName = "P";
  facts.playKeyConfigured = true;
  facts.ascKeyConfigured = true;
  facts.appleTeamId = "ABCDE12345";
  facts.appleId = "p@example.com";
  facts.sharedUploadKey = true;
  return facts;
}

AppInput checklistApp(const std::string& id, StoreTargets targets, std::vector<ReleaseStep> steps = {}, bool starter = false) {
  return AppInput{id, id, targets, std::move(steps), false, starter};
}

AppInput submitted(AppInput input) {
  input.iosSubmitted = true;
  return input;
}

JSONValue nextStepOf(const JSONValue& payload) { return *payload["next"]; }

TEST(SetupChecklistTests, EmptyFactsGiveTwelveOpenItemsWithBlankDetails) {
  Facts facts = macFacts();
  facts.appIdPrefix = "  com.me \t";
  facts.developerName = "   ";
  const std::vector<Item> items = SetupChecklist::accountItems(facts);
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items.front().id, "tools.homebrew");
  EXPECT_EQ(items.back().id, "shared_upload_key");
  for (const Item& item : items) EXPECT_FALSE(item.done) << item.id;
  EXPECT_FALSE(itemOf(items, "apps_folder").detail.has_value());
  EXPECT_EQ(*itemOf(items, "identity").detail, JSONValue::object({{"appIdPrefix", "com.me"}, {"developerName", nullptr}}));
  EXPECT_EQ(*itemOf(items, "apple_identity").detail, JSONValue::object({{"teamId", nullptr}, {"appleId", nullptr}}));
}

TEST(SetupChecklistTests, ToolItemsFollowTheToolFacts) {
  Facts facts = macFacts();
  facts.tools.androidSDK = true;  // no Java
  facts.tools.xcodeNotSelected = true;
  std::vector<Item> items = SetupChecklist::accountItems(facts);
  EXPECT_FALSE(itemOf(items, "tools.android_studio").done);
  const JSONValue& notSelected = itemOf(items, "tools.xcode").how;
  EXPECT_TRUE(notSelected["run"] && notSelected["personOnly"]);
  EXPECT_EQ(notSelected["open"], nullptr);

  facts.tools = {};
  facts.tools.java = true;
  items = SetupChecklist::accountItems(facts);
  EXPECT_FALSE(itemOf(items, "tools.android_studio").done);
  const JSONValue& missing = itemOf(items, "tools.xcode").how;
  EXPECT_TRUE(missing["open"] && missing["then"] && missing["personOnly"]);
}

TEST(SetupChecklistTests, AWaitingPlayKeyShowsInTheDetailEvenWhenAKeyIsConfigured) {
  Facts facts;
  facts.playKeyConfigured = true;
  facts.playKeyWaiting = PlayKeyInbox::Waiting{"/inbox/key.json", "sa@p.iam.gserviceaccount.com"};
  const std::vector<Item> items = SetupChecklist::accountItems(facts);
  const Item& play = itemOf(items, "play_key");
  EXPECT_TRUE(play.done);
  const JSONValue json = play.json();
  EXPECT_EQ(checklistText((*(*json["detail"])["waitingInInbox"])["serviceAccount"]), "sa@p.iam.gserviceaccount.com");
  EXPECT_EQ(json["how"], nullptr);
}

TEST(SetupChecklistTests, AppStepsAddBuildAppFirstAndIosReleaseLast) {
  const std::vector<ReleaseStep> steps = {{"androidPackage", Platform::android, false, true},
                                          {"privacyPolicy", std::nullopt, false, false}};
  std::vector<Item> items = SetupChecklist::appSteps(checklistApp("a", StoreTargets::androidOnly, steps, true), false);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "buildApp");
  EXPECT_EQ(*items[1].detail, JSONValue::object({{"blocking", true}}));
  EXPECT_EQ(items[2].required, "yes");
  EXPECT_EQ(items[2].json()["detail"], nullptr);

  for (StoreTargets targets : {StoreTargets::both, StoreTargets::iosOnly}) {
    AppInput input = checklistApp("a", targets);
    input.iosSubmitted = true;
    items = SetupChecklist::appSteps(input, false);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.back().id, "iosRelease");
    EXPECT_TRUE(items.back().done);
  }
}

TEST(SetupChecklistTests, WithoutAppsTheBasicsComeFirstThenTheFirstApp) {
  JSONValue payload = SetupChecklist::statusJSON(macFacts(), {}, std::nullopt, "en");
  EXPECT_EQ(checklistText(nextStepOf(payload)["id"]), "tools.homebrew");
  EXPECT_EQ(checklistText(nextStepOf(payload)["scope"]), "account");
  EXPECT_EQ(*payload["openSteps"], JSONValue(12));
  EXPECT_NE(payload["firstApp"], nullptr);
  EXPECT_EQ(*payload["apps"], JSONValue::array());
  EXPECT_TRUE(payload["appFilter"]->isNull());

  payload = SetupChecklist::statusJSON(everythingDone(), {}, std::nullopt, "en");
  EXPECT_EQ(nextStepOf(payload), SetupChecklist::firstAppNext());
  payload = SetupChecklist::statusJSON(everythingDone(), {}, std::string("zzz"), "en");
  EXPECT_EQ(payload["firstApp"], nullptr);
}

// Each row: the facts changed from everything done, the apps, and the expected next step.
TEST(SetupChecklistTests, NextStepChoice) {
  struct Case {
    const char* name;
    std::function<void(Facts&)> change;
    std::vector<AppInput> apps;
    std::string nextId;
    std::optional<std::string> nextApp;
  };
  const ReleaseStep packageStep{"androidPackage", Platform::android, false, true};
  const ReleaseStep playAccess{"playAccess", Platform::android, false, false};
  const ReleaseStep signing{"androidSigning", Platform::android, false, true};
  const ReleaseStep doneStep{"privacyPolicy", std::nullopt, true, false};
  auto noStudio = [](Facts& facts) { facts.tools.androidSDK = false; };
  const std::vector<Case> cases = {
      {"starter android app waits for Android Studio", noStudio, {checklistApp("a", StoreTargets::androidOnly, {}, true)},
       "tools.android_studio", std::nullopt},
      {"starter android app with Android Studio", [](Facts&) {}, {checklistApp("a", StoreTargets::androidOnly, {}, true)},
       "buildApp", "a"},
      {"starter app for both with Xcode only", noStudio, {checklistApp("a", StoreTargets::both, {}, true)}, "buildApp", "a"},
      {"a needed account item comes before the app's steps",
       [](Facts& facts) { facts.playKeyConfigured = false; },
       {checklistApp("a", StoreTargets::androidOnly, {packageStep, playAccess})}, "play_key", std::nullopt},
      {"then the blocking step", [](Facts&) {}, {checklistApp("a", StoreTargets::androidOnly, {packageStep, playAccess})},
       "androidPackage", "a"},
      {"the first blocking step wins", [](Facts&) {},
       {checklistApp("a", StoreTargets::androidOnly, {playAccess, signing})}, "androidSigning", "a"},
      {"a complete first app lets the second decide", [](Facts&) {},
       {checklistApp("a", StoreTargets::androidOnly, {doneStep}), checklistApp("b", StoreTargets::androidOnly, {playAccess})}, "playAccess",
       "b"},
      {"only iOS apps: play_key is not relevant", [](Facts& facts) { facts.playKeyConfigured = false; },
       {checklistApp("a", StoreTargets::iosOnly, {doneStep})}, "iosRelease", "a"},
      {"apple_identity is not offered on its own", [](Facts& facts) { facts.appleId.reset(); },
       {submitted(checklistApp("a", StoreTargets::both, {doneStep}))}, "check_on_apps", std::nullopt},
  };
  for (const Case& row : cases) {
    Facts facts = everythingDone();
    row.change(facts);
    const JSONValue chosen = nextStepOf(SetupChecklist::statusJSON(facts, row.apps, std::nullopt, "en"));
    EXPECT_EQ(checklistText(chosen["id"]), row.nextId) << row.name;
    if (row.nextApp) EXPECT_EQ(checklistText(chosen["appId"]), *row.nextApp) << row.name;
    else EXPECT_EQ(chosen["appId"], nullptr) << row.name;
  }
}

TEST(SetupChecklistTests, AllAppsCompleteLeavesTheMonitorWhileIrrelevantItemsStayCounted) {
  Facts facts = everythingDone();
  facts.playKeyConfigured = false;
  AppInput ios = checklistApp("a", StoreTargets::iosOnly, {{"privacyPolicy", std::nullopt, true, false}});
  ios.iosSubmitted = true;
  const JSONValue payload = SetupChecklist::statusJSON(facts, {ios}, std::nullopt, "en");
  EXPECT_EQ(nextStepOf(payload), SetupChecklist::monitorNext());
  EXPECT_EQ(*payload["openSteps"], JSONValue(1));
  EXPECT_EQ(*(*payload["apps"]->arrayValue())[0]["done"], JSONValue(true));
  EXPECT_EQ(SetupChecklist::appJSON(checklistApp("x", StoreTargets::both), {})["done"]->boolValue(), true);
}

// Off a Mac: no Homebrew, the install lines of the Linux guide, and Xcode and CocoaPods listed as
// needing a Mac build host, which never holds set-up open.
TEST(SetupChecklistTests, OffAMacTheLinuxWaysAndSetUpCompletesWithoutXcode) {
  Facts facts;
  facts.macHost = false;
  const std::vector<Item> items = SetupChecklist::accountItems(facts);
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items.front().id, "tools.flutter");
  EXPECT_EQ(checklistText(itemOf(items, "tools.flutter").how["run"]),
            "git clone https://github.com/flutter/flutter.git -b stable ~/flutter && echo 'export "
            "PATH=\"$HOME/flutter/bin:$PATH\"' >> ~/.profile");
  EXPECT_EQ(checklistText(itemOf(items, "tools.flutter").how["or"]), "sudo snap install flutter --classic");
  EXPECT_EQ(checklistText(itemOf(items, "tools.android_studio").how["run"]), "sudo snap install android-studio --classic");
  for (const char* id : {"tools.xcode", "tools.cocoapods"}) EXPECT_EQ(itemOf(items, id).required, "needs a Mac build host");
  for (const Item& item : items) {
    const std::string text = item.json().encoded();
    EXPECT_EQ(text.find("brew"), std::string::npos) << text;
    EXPECT_EQ(text.find("the Mac's"), std::string::npos) << text;
  }

  Facts done = everythingDone();
  done.macHost = false;
  done.tools.xcode = done.tools.cocoapods = done.tools.homebrew = false;
  const ReleaseStep doneStep{"privacyPolicy", std::nullopt, true, false};
  JSONValue payload = SetupChecklist::statusJSON(done, {submitted(checklistApp("a", StoreTargets::both, {doneStep}))},
                                                 std::nullopt, "en");
  EXPECT_EQ(nextStepOf(payload), SetupChecklist::monitorNext());
  EXPECT_EQ(*payload["openSteps"], JSONValue(0));
  // A starter iOS app is built next, not held behind an Xcode this computer cannot have.
  payload = SetupChecklist::statusJSON(done, {checklistApp("b", StoreTargets::iosOnly, {}, true)}, std::nullopt, "en");
  EXPECT_EQ(checklistText(nextStepOf(payload)["id"]), "buildApp");
}

TEST(SetupChecklistTests, ReleaseStepHowComesFromTheReleaseChecklist) {
  std::string askedKind;
  bool askedPages = false;
  Facts facts = everythingDone();
  facts.githubPagesRepo = "/home/p/site";
  facts.githubPagesBaseURL = "https://p.github.io";
  const JSONValue payload = SetupChecklist::statusJSON(
      facts, {checklistApp("a", StoreTargets::androidOnly, {{"privacyPolicy", std::nullopt, false, false}})}, std::nullopt, "en",
      [&](const std::string&, bool pages, const std::string& kind) {
        askedKind = kind;
        askedPages = pages;
        return JSONValue::object({{"tools", JSONValue::array()}});
      });
  EXPECT_EQ(askedKind, "privacyPolicy");
  EXPECT_TRUE(askedPages);
  EXPECT_EQ(*nextStepOf(payload)["how"], JSONValue::object({{"tools", JSONValue::array()}}));
}

}  // namespace
}  // namespace tw
