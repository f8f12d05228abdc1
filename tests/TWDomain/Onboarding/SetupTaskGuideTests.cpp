#include <gtest/gtest.h>

#include "TWDomain/Onboarding/SetupChecklist.hpp"
#include "TWDomain/Onboarding/SetupTaskGuide.hpp"

namespace tw {
namespace {

using SetupTaskGuide::App;

std::string guideText(const JSONValue* value) { return value && value->stringPointer() ? *value->stringPointer() : "<none>"; }

App plantCare(std::optional<std::string> bundleId = std::nullopt) {
  return App{"plant_care", "Plant Care", "/apps/plant_care", "com.p.plant_care", std::move(bundleId), "both"};
}

const JSONValue& stepAt(const SetupTaskGuide::Plan& plan, std::size_t index) { return plan.steps.at(index); }

TEST(SetupTaskGuideTests, EveryTaskHasARunbookWithACheckAndTheRules) {
  for (SetupTask task : SetupTasks::allCases()) {
    const JSONValue guide = SetupTaskGuide::json(task, std::nullopt, std::nullopt);
    const std::string id = SetupTasks::rawValue(task);
    EXPECT_FALSE(guideText(guide["title"]).empty()) << id;
    EXPECT_GT(guide["steps"]->arrayValue()->size(), 0u) << id;
    EXPECT_NE(guide["verify"], nullptr) << id;
    EXPECT_FALSE(guideText(guide["afterwards"]).empty()) << id;
    for (const JSONValue& step : *guide["steps"]->arrayValue()) {
      if (!step["tool"]) EXPECT_EQ(step["args"], nullptr) << id;
      if (const JSONValue* args = step["args"]) EXPECT_FALSE(args->objectValue()->empty()) << id;
    }
  }
  ASSERT_EQ(SetupTaskGuide::rules().size(), 9u);
  EXPECT_EQ(SetupTaskGuide::rules()[1].rfind("Talk to the person in their language", 0), 0u);
}

// Off a Mac the tools runbook speaks of this computer: no Homebrew, no Mac password, no App Store.
TEST(SetupTaskGuideTests, TheToolsRunbookNamesOnlyWhatThisComputerUses) {
  if (SetupChecklist::onMac) GTEST_SKIP() << "the Mac's own wording";
  for (SetupTask task : {SetupTask::developerTools, SetupTask::getStarted}) {
    const std::string text = SetupTaskGuide::json(task, std::nullopt, std::nullopt).encoded();
    for (const char* macOnly : {"Homebrew", "brew ", "the Mac's", "Mac App Store"})
      EXPECT_EQ(text.find(macOnly), std::string::npos) << macOnly << " in " << text;
  }
  for (SetupTask task : SetupTasks::allCases()) {
    const std::string text = SetupTaskGuide::json(task, std::nullopt, std::nullopt).encoded();
    EXPECT_EQ(text.find("this Mac"), std::string::npos) << SetupTasks::rawValue(task) << ": " << text;
  }
}

TEST(SetupTaskGuideTests, PlaceholdersStandInForAMissingApp) {
  SetupTaskGuide::Plan signing = SetupTaskGuide::plan(SetupTask::androidSigning, std::nullopt);
  EXPECT_EQ(signing.title, "Android signing for the app");
  EXPECT_EQ(*stepAt(signing, 2)["args"],
            JSONValue::object({{"appId", "<appId>"}, {"useSharedKey", true}, {"confirm", true}}));
  EXPECT_NE(signing.afterwards.find("setup_status(appId: \"<appId>\")"), std::string::npos);

  EXPECT_EQ(guideText((*stepAt(SetupTaskGuide::plan(SetupTask::iosSigning, plantCare("com.p.plant")), 1)["args"])["bundleId"]),
            "com.p.plant");
  EXPECT_EQ(guideText((*stepAt(SetupTaskGuide::plan(SetupTask::iosSigning, plantCare()), 1)["args"])["bundleId"]),
            "<bundle id>");
}

TEST(SetupTaskGuideTests, OptionalFeaturesShareTheFrame) {
  EXPECT_EQ(SetupTaskGuide::plan(SetupTask::reviewReplies, plantCare()).steps.size(), 5u);
  const SetupTaskGuide::Plan analytics = SetupTaskGuide::plan(SetupTask::analytics, plantCare());
  ASSERT_EQ(analytics.steps.size(), 5u);
  EXPECT_EQ(guideText(analytics.steps.back()["note"]), "appId plant_care");
  EXPECT_EQ(SetupTaskGuide::plan(SetupTask::analytics, std::nullopt).steps.size(), 4u);
  EXPECT_EQ(guideText(stepAt(SetupTaskGuide::plan(SetupTask::crashReports, std::nullopt), 0)["note"]),
            "features[id == crash_reports]");
  EXPECT_NE(analytics.goal.find(" Optional — not needed to publish."), std::string::npos);
}

TEST(SetupTaskGuideTests, BuildAppTakesOverTheFirstAppGuideSteps) {
  const JSONValue guide = SetupTaskGuide::json(SetupTask::buildApp, plantCare(), std::nullopt);
  const JSONValue::Array& steps = *guide["steps"]->arrayValue();
  ASSERT_EQ(steps.size(), 8u);  // the runbook's own step and the guide's seven
  EXPECT_EQ(*steps[1]["phase"], JSONValue("plan"));
  EXPECT_EQ(*steps[1]["step"], JSONValue(2));

  const JSONValue::Array moved = SetupTaskGuide::guideSteps(
      {JSONValue::object({{"step", "x"}, {"phase", "old"}}), JSONValue("plain")});
  EXPECT_EQ(moved[0], JSONValue::object({{"phase", "x"}}));
  EXPECT_EQ(moved[1], JSONValue("plain"));
}

TEST(SetupTaskGuideTests, JsonCarriesAppSkillAndStatus) {
  JSONValue guide = SetupTaskGuide::json(SetupTask::playKey, std::nullopt, std::nullopt);
  EXPECT_EQ(guide["app"], nullptr);
  EXPECT_EQ(guide["status"], nullptr);
  EXPECT_EQ(guideText((*guide["skill"])["read"]), "skill_get(name: \"kel-play-api-access-browser\")");
  EXPECT_EQ(SetupTaskGuide::render(guide).find("App:"), std::string::npos);

  guide = SetupTaskGuide::json(SetupTask::ads, plantCare(), JSONValue::object({{"done", true}}));
  EXPECT_EQ(guideText((*guide["skill"])["read"]), "skill_get(name: \"kel-flutter-admob\", appId: \"plant_care\")");
  EXPECT_EQ((*guide["app"])["iosBundleId"], nullptr);
  EXPECT_EQ(guideText((*guide["app"])["androidPackage"]), "com.p.plant_care");
  const std::string markdown = SetupTaskGuide::render(guide);
  EXPECT_NE(markdown.find("\n\nApp: Plant Care (appId plant_care)\n"), std::string::npos);
  EXPECT_NE(markdown.find("Status: Tidewell already shows this as done"), std::string::npos);
}

TEST(SetupTaskGuideTests, RenderingLinesAndArguments) {
  JSONValue guide = SetupTaskGuide::json(SetupTask::androidSigning, plantCare(), JSONValue::object({{"done", "yes"}}));
  std::string markdown = SetupTaskGuide::render(guide);
  EXPECT_EQ(markdown.find("Status:"), std::string::npos);
  EXPECT_NE(markdown.find("\n3. Wire the app to the shared key: key.properties, the fastlane files, then a rescan. "
                          "Without confirm it returns a preview. → `signing_wire_android(appId: \"plant_care\", "
                          "confirm: true, useSharedKey: true)`\n"),
            std::string::npos);
  EXPECT_NE(markdown.find("\n## Check it worked\n\nandroidSigning is done. → `setup_status(appId: \"plant_care\")`\n"),
            std::string::npos);
  EXPECT_EQ(markdown.back(), '.');

  const std::string identity = SetupTaskGuide::render(SetupTaskGuide::json(SetupTask::identity, std::nullopt, std::nullopt));
  EXPECT_NE(identity.find("config_patch(patch: {\"apple\":{\"copyrightHolder\":\"Your Name\"},\"flutter\":{\"org\":"
                          "\"com.yourname\"}})"),
            std::string::npos);
  EXPECT_EQ(identity.find("## Only the person can"), std::string::npos);

  JSONValue custom = JSONValue::object(
      {{"title", "T"},
       {"steps", JSONValue::array({JSONValue::object({{"do", "x"}, {"tool", "t"},
                                                      {"args", JSONValue::object({{"q", "a\"b"}})}}),
                                   JSONValue::object({{"do", "y"}})})}});
  markdown = SetupTaskGuide::render(custom);
  EXPECT_NE(markdown.find("\n0. x → `t(q: \"a\"b\")`\n0. y\n"), std::string::npos) << markdown;
  EXPECT_EQ(SetupTaskGuide::render(JSONValue(3)).rfind("# \n\n\n\n## Steps", 0), 0u);
}

}  // namespace
}  // namespace tw
