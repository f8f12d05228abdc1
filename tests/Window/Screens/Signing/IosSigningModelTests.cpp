// The Appfile sheet's model over the real signing service: where each value comes from, the
// field checks, and a write that meets an Appfile with other values.
#include <gtest/gtest.h>

#include "TWDomain/TWPrefsStore.hpp"
#include "Tidewell/Window/Screens/Signing/IosSigningModel.hpp"
#include "tests/Window/Screens/Signing/SigningFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

class IosSigningModelTest : public SigningFixture {
 protected:
  void SetUp() override {
    SigningFixture::SetUp();
    writeFile(project_ / "ios" / "Runner.xcodeproj" / "project.pbxproj",
              "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.shop.demo;\n"
              "  DEVELOPMENT_TEAM = TEAMXCODE1;\n};\n");
    services_->prefsStore->update([](TWPrefs& prefs) {
      prefs.appleTeamId = "TEAMPREFS1";
      prefs.appleIdEmail = "prefs@example.com";
    });
  }

  std::unique_ptr<IosSigningModel> make() {
    return std::make_unique<IosSigningModel>(IosSigningModel::Deps{services_, inlineOffGui()}, app_);
  }
};

TEST_F(IosSigningModelTest, TheAppfileWinsThenTheProjectThenThePreferences) {
  auto fromProject = make();
  EXPECT_EQ(fromProject->bundleId(), "com.shop.demo");
  EXPECT_EQ(fromProject->teamId(), "TEAMXCODE1");
  EXPECT_EQ(fromProject->appleId(), "prefs@example.com");
  EXPECT_TRUE(fromProject->sameItc());
  EXPECT_EQ(fromProject->skillCommand(), "/tidewell:kel-flutter-ios-signing");

  // An Appfile's empty team id is a value: no fallback.
  writeFile(project_ / "ios" / "fastlane" / "Appfile",
            "app_identifier(\"com.shop.app\")\napple_id(\"me@example.com\")\nteam_id(\"\")\nitc_team_id(\"itcteam001\")\n");
  auto fromAppfile = make();
  EXPECT_EQ(fromAppfile->bundleId(), "com.shop.app");
  EXPECT_EQ(fromAppfile->teamId(), "");
  EXPECT_EQ(fromAppfile->appleId(), "me@example.com");
  EXPECT_EQ(fromAppfile->itcTeamId(), "itcteam001");
  EXPECT_FALSE(fromAppfile->sameItc());

  fs::remove_all(project_ / "ios");
  auto noIos = make();
  EXPECT_EQ(noIos->statusError(), "'demo' has no ios/ folder — cannot wire iOS signing.");
  EXPECT_EQ(noIos->bundleId(), "");
}

TEST_F(IosSigningModelTest, FieldChecks) {
  auto model = make();
  struct Case {
    std::string bundle, team, apple;
    bool bundleOk, teamOk, appleOk;
  };
  for (const Case& test : std::vector<Case>{{"a.b", "abcde12345", "a@b.co", true, true, true},
                                            {" ab ", "ABCDE1234", " a@b.co", false, false, false},
                                            {"abc", "ABCDE-1234", "a@@b.co", false, false, false},
                                            {"  a.b  ", "ABCDE12345", "a@bco", true, true, false}}) {
    model->setBundleId(test.bundle);
    model->setTeamId(test.team);
    model->setAppleId(test.apple);
    EXPECT_EQ(model->isBundleIdValid(), test.bundleOk) << test.bundle;
    EXPECT_EQ(model->isTeamIdValid(), test.teamOk) << test.team;
    EXPECT_EQ(model->isAppleIdValid(), test.appleOk) << test.apple;
  }
  model->setItcTeamId("SOMETHING!");
  EXPECT_FALSE(model->request().itcTeamId);  // the same team: nothing sent
  model->setSameItc(false);
  EXPECT_FALSE(model->isItcTeamIdValid());
}

TEST_F(IosSigningModelTest, AnAppfileWithOtherValuesIsReplacedOnlyOnceAllowed) {
  writeFile(project_ / "ios" / "fastlane" / "Appfile",
            "app_identifier(\"com.shop.demo\")\napple_id(\"old@example.com\")\nteam_id(\"OLDTEAM001\")\n");
  auto model = make();
  model->setAppleId("new@example.com");
  int successes = 0;
  model->submit([&](const SigningService::IosSigningConfigResponse&) { ++successes; });
  EXPECT_EQ(successes, 0);
  ASSERT_TRUE(model->conflict());
  EXPECT_EQ(model->conflict()->appfilePath, (project_ / "ios" / "fastlane" / "Appfile").string());
  EXPECT_FALSE(model->errorDetail());
  EXPECT_FALSE(model->canSubmit());
  model->setAllowOverwrite(true);
  model->submit([&](const SigningService::IosSigningConfigResponse& response) {
    ++successes;
    EXPECT_EQ(response.teamId, "OLDTEAM001");
  });
  EXPECT_EQ(successes, 1);
  EXPECT_NE(readFile(project_ / "ios" / "fastlane" / "Appfile").find("new@example.com"), std::string::npos);
  EXPECT_EQ(services_->prefsStore->load().appleIdEmail, "new@example.com");
}

}  // namespace
}  // namespace tw::testing
