// The setup family through the registry the container fills, and setup_status and setup_guide
// through the real socket with the `tw` helper.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "BindingsFixture.hpp"
#include "TWDomain/Onboarding/FirstAppGuide.hpp"
#include "Tidewell/Bindings/SetupTools.hpp"

namespace tw::testing {
namespace {

class SetupToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    addApp({"tides", "com.p.tides", std::nullopt, std::nullopt});
    addApp({"atlas", "com.p.atlas", std::nullopt, std::nullopt});
    writeFile(portfolio_ / "atlas/lib/main.dart",
              "// counter\nText('" + std::string(FirstAppGuide::starterMarker) + ":')\n");
    writeConfig(R"(, "flutter": {"org": "com.p"}, "google": {"userOauthClientJson": "   "})");
  }

  static const JSONValue& arrayItem(const JSONValue& list, std::size_t index) { return (*list.arrayValue())[index]; }
};

TEST_F(SetupToolsTest, SetupStatusListsAppsInIdOrderAndReadsTheFilter) {
  boot();
  const JSONValue all = call("setup_status");
  const JSONValue& apps = *all["apps"];
  ASSERT_EQ(apps.arrayValue()->size(), 2u);
  EXPECT_EQ(text(arrayItem(apps, 0)["appId"]), "atlas");
  EXPECT_EQ(text((*arrayItem(apps, 0)["steps"]->arrayValue())[0]["id"]), "buildApp");
  EXPECT_EQ(text(arrayItem(apps, 1)["appId"]), "tides");
  EXPECT_TRUE(all["appFilter"]->isNull());
  EXPECT_EQ(all["firstApp"], nullptr);
  // Found by id: off a Mac there is no Homebrew item before it.
  const JSONValue* identity = nullptr;
  for (const JSONValue& item : *all["account"]->arrayValue())
    if (text(item["id"]) == "identity") identity = &item;
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(text((*(*identity)["detail"])["appIdPrefix"]), "com.p");

  const JSONValue blank = call("setup_status", JSONValue::object({{"appId", "   "}, {"refresh", "true"}}));
  EXPECT_EQ(*blank["appFilter"], JSONValue(""));
  EXPECT_EQ(blank["apps"]->arrayValue()->size(), 2u);
  EXPECT_TRUE(call("setup_status", JSONValue::object({{"appId", 7}}))["appFilter"]->isNull());

  const JSONValue one = call("setup_status", JSONValue::object({{"appId", "tides"}}));
  ASSERT_EQ(one["apps"]->arrayValue()->size(), 1u);
  EXPECT_EQ(text(one["appFilter"]), "tides");
  // An unknown app gets the tool's own answer, with the portfolio's ids to choose from.
  const AgentError unknown = callError("setup_status", JSONValue::object({{"appId", "nothing"}}));
  EXPECT_EQ(unknown.code, AgentError::Code::notFound);
  EXPECT_EQ(unknown.detail.at("hint"), JSONValue("portfolio_list lists every app"));
}

TEST_F(SetupToolsTest, AppStepsComeFromTheReleaseChecklist) {
  addApp({"demo", "com.example.demo", std::nullopt, std::nullopt});
  boot();
  const JSONValue payload = call("setup_status", JSONValue::object({{"appId", "demo"}}));
  const JSONValue& steps = *arrayItem(*payload["apps"], 0)["steps"];
  const JSONValue& package = arrayItem(steps, 0);
  EXPECT_EQ(text(package["id"]), "androidPackage");
  EXPECT_EQ(text(package["required"]), "for Android");
  EXPECT_EQ(*package["detail"], JSONValue::object({{"blocking", true}}));
  EXPECT_EQ(*(*package["how"])["tools"], JSONValue::array({"portfolio_rescan"}));
  EXPECT_EQ(text(arrayItem(steps, steps.arrayValue()->size() - 1)["id"]), "iosRelease");
}

TEST_F(SetupToolsTest, ExtrasStatusReadsTheConfiguration) {
  boot();
  const JSONValue payload = call("extras_status");
  const JSONValue& features = *payload["features"];
  ASSERT_EQ(features.arrayValue()->size(), 7u);
  const JSONValue& analytics = arrayItem(features, 1);
  EXPECT_EQ(text(analytics["id"]), "analytics");
  EXPECT_EQ(*arrayItem(*analytics["needs"], 0)["done"], JSONValue(false));
  EXPECT_NE(text(payload["language"]).find("Talk to the person"), std::string::npos);
}

TEST_F(SetupToolsTest, SetupGuideListsTasksAndRefusesWhatItCannotMatch) {
  boot();
  for (const JSONValue& arguments : {JSONValue::object(), JSONValue::object({{"task", "  "}}),
                                     JSONValue::object({{"task", 3}})}) {
    const JSONValue list = call("setup_guide", arguments);
    ASSERT_EQ(list["tasks"]->arrayValue()->size(), 37u);
    EXPECT_EQ(text(arrayItem(*list["tasks"], 12)["title"]), "Get the app ready for the stores");
    EXPECT_EQ(*arrayItem(*list["tasks"], 12)["needsAppId"], JSONValue(true));
  }
  for (const char* alias : {"PLAY_KEY", "playAccess"})
    EXPECT_EQ(text(call("setup_guide", JSONValue::object({{"task", alias}}))["task"]), "play_key") << alias;
  EXPECT_EQ(text(call("setup_guide", JSONValue::object({{"task", "tools.flutter"}}))["task"]), "developer_tools");

  const AgentError unknown = callError("setup_guide", JSONValue::object({{"task", "check_on_apps"}}));
  EXPECT_EQ(unknown.code, AgentError::Code::notFound);
  EXPECT_EQ(unknown.detail.at("candidates").arrayValue()->size(), 37u);
  const AgentError noApp = callError("setup_guide", JSONValue::object({{"task", "buildApp"}}));
  EXPECT_EQ(noApp.message, "buildApp is about one app — pass its appId (portfolio_list lists them)");
  EXPECT_EQ(noApp.detail.at("field"), JSONValue("appId"));
}

TEST_F(SetupToolsTest, SetupGuideCarriesTheAppAndTheTaskStatus) {
  boot();
  const JSONValue build = call("setup_guide", JSONValue::object({{"task", "buildApp"}, {"appId", "atlas"}}));
  EXPECT_EQ(text((*build["app"])["storeTargets"]), "both");
  EXPECT_EQ(text((*build["app"])["projectPath"]), (portfolio_ / "atlas").string());
  EXPECT_EQ(*(*build["status"])["done"], JSONValue(false));
  EXPECT_NE(text(build["instructions"]).find("Status: not done yet."), std::string::npos);

  const JSONValue identity = call("setup_guide", JSONValue::object({{"task", "identity"}, {"appId", "tides"}}));
  EXPECT_EQ(identity["app"], nullptr);
  EXPECT_EQ(*(*identity["status"])["done"], JSONValue(false));  // a developer name is missing
}

TEST_F(SetupToolsTest, SkillGetListsReadsAndWritesTheEnvironmentFile) {
  writeFile(home_ / "resources/TWSkills/skills/kel-app-to-stores/SKILL.md", "---\ndescription: start here\n---\nbody");
  writeFile(home_ / "resources/TWSkills/skills/kel-play-api-access-browser/SKILL.md", "---\ndescription: d\n---\nPlay");
  writeFile(home_ / "resources/TWSkills/skills/kel-play-api-access-browser/references/steps.md", "steps");
  boot();
  const fs::path envFile = root_ / "agent/skill-env.sh";

  const JSONValue list = call("skill_get", JSONValue::object({{"appId", "tides"}}));
  EXPECT_EQ(text(list["start"]), "kel-app-to-stores");
  EXPECT_EQ(list["skills"]->arrayValue()->size(), 2u);
  EXPECT_FALSE(fs::exists(envFile));

  const JSONValue plain = call("skill_get", JSONValue::object({{"name", "kel-play-api-access-browser"}}));
  EXPECT_EQ(*plain["browser"], JSONValue(true));
  EXPECT_TRUE(plain["projectPath"]->isNull());
  EXPECT_NE(text(plain["howToRun"]).find("call skill_get again with appId"), std::string::npos);

  const JSONValue forApp = call("skill_get", JSONValue::object({{"name", "kel-play-api-access-browser"},
                                                                {"file", "references/steps.md"},
                                                                {"appId", "tides"}}));
  EXPECT_EQ(text(forApp["text"]), "steps");
  EXPECT_EQ(text((*forApp["environment"])["TW_SESSION_APP"]), "tides");
  EXPECT_EQ(text(forApp["projectPath"]), (portfolio_ / "tides").string());
  const std::string howToRun = text(forApp["howToRun"]);
  EXPECT_NE(howToRun.find("Work in the app's folder: " + (portfolio_ / "tides").string()), std::string::npos);
  EXPECT_EQ(howToRun.substr(howToRun.rfind('\n') + 1, 33), "It drives the person's Chrome thr");
  EXPECT_NE(readFile(envFile).find("export TW_SESSION_APP='tides'\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(envFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_EQ(callError("skill_get", JSONValue::object({{"name", "KEL-APP-TO-STORES"}})).code, AgentError::Code::notFound);
  EXPECT_EQ(callError("skill_get", JSONValue::object({{"name", "kel-app-to-stores"}, {"file", "../x"}})).code,
            AgentError::Code::badInput);
}

TEST(SetupHelperLookupTests, OnlyAnExecutableLinkBeatsTheBundledHelper) {
  char pattern[] = "/tmp/tw-helper-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path home = pattern;
  ScopedEnvironment environment;
  environment.set("HOME", home.string());
  const fs::path bundled = "/opt/tidewell/bin/tw";
  EXPECT_EQ(AgentBindings::helperExecutableURL(bundled), bundled);
  BindingsTest::writeFile(home / ".local/bin/tw", "#!/bin/sh\n");
  EXPECT_EQ(AgentBindings::helperExecutableURL(bundled), bundled);
  fs::permissions(home / ".local/bin/tw", fs::perms::owner_all);
  EXPECT_EQ(AgentBindings::helperExecutableURL(bundled), home / ".local/bin/tw");
  fs::remove_all(home);
}

class SetupSocketTest : public SetupToolsTest {};

TEST_F(SetupSocketTest, TheHelperReadsSetupStatusAndAGuideThroughTheSocket) {
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  const BoundedProcess::Result status = tw({"setup", "status", "tides"});
  ASSERT_EQ(status.exitCode, 0) << status.stdoutData << status.stderrData;
  const JSONValue payload = JSONValue::parse(status.stdoutData);
  EXPECT_EQ(text(payload["appFilter"]), "tides");
  EXPECT_EQ(text(arrayItem(*payload["apps"], 0)["appId"]), "tides");

  const BoundedProcess::Result guide = tw({"setup", "guide", "play_key"});
  ASSERT_EQ(guide.exitCode, 0) << guide.stdoutData << guide.stderrData;
  const JSONValue runbook = JSONValue::parse(guide.stdoutData);
  EXPECT_EQ(text(runbook["title"]), "Connect Tidewell to Google Play");
  EXPECT_EQ(*(*runbook["status"])["done"], JSONValue(false));
  EXPECT_EQ(text(runbook["instructions"]).rfind("# Connect Tidewell to Google Play\n", 0), 0u);
}

}  // namespace
}  // namespace tw::testing
