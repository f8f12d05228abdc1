// The release wiring of a newly created app, and which apps use the shared upload key.
#include <gtest/gtest.h>

#include "TWDomain/TWPrefsStore.hpp"
#include "Tidewell/Container/NewAppReleaseSetup.hpp"
#include "Tidewell/Window/Screens/Signing/SharedUploadKeyUsers.hpp"
#include "tests/Window/Screens/Signing/SigningFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class NewAppReleaseSetupTest : public SigningFixture {
 protected:
  Lines run(const std::string& appId = "demo") {
    return runNewAppReleaseSetup(*services_, appId, [this](std::optional<std::string>) { return keytool_.runner(); })
        .summaryLines();
  }
  testsupport::FakeKeytoolRunner keytool_;
};

TEST_F(NewAppReleaseSetupTest, SaysWhatIsMissingAndTouchesNothing) {
  ASSERT_TRUE(pumpUntil([&] { return services_->scan() && !services_->scan()->apps.empty(); }));
  EXPECT_EQ(run("nowhere"), (Lines{"Android signing not set up: the new app is not indexed yet"}));
  EXPECT_EQ(run(), (Lines{"Android signing not set up: no shared upload key yet — create one in Settings → Android signing"}));
  EXPECT_FALSE(fs::exists(project_ / "android" / "key.properties"));
  saveSharedKey(home_ / "Keystores" / "upload-keystore.jks");
  EXPECT_EQ(run(), (Lines{"Android signing failed: the shared keystore is missing at ~/Keystores/upload-keystore.jks"}));
  fs::create_directories(project_ / "ios");
  EXPECT_EQ(run().back(), "iOS signing not set up: no Apple Team ID / Apple ID yet — set them in Settings → Apple");
}

TEST_F(NewAppReleaseSetupTest, WiresBothPlatformsWhenEverythingIsThere) {
  ASSERT_TRUE(pumpUntil([&] { return services_->scan() && !services_->scan()->apps.empty(); }));
  addPlayKey();
  writeFile(home_ / "Keystores" / "upload-keystore.jks", "keystore");
  saveSharedKey(home_ / "Keystores" / "upload-keystore.jks");
  writeFile(project_ / "ios" / "Runner.xcodeproj" / "project.pbxproj",
            "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.shop.demo;\n};\n");
  services_->prefsStore->update([](TWPrefs& prefs) {
    prefs.appleTeamId = "ABCDE12345";
    prefs.appleIdEmail = "dev@example.com";
  });
  EXPECT_EQ(run(), (Lines{"Android signing: uses your shared upload key (~/Keystores/upload-keystore.jks)",
                          "iOS signing: Appfile, Xcode team ABCDE12345 and fastlane files written"}));
  EXPECT_NE(readFile(project_ / "android" / "key.properties").find("upload-keystore.jks"), std::string::npos);
  EXPECT_TRUE(fs::exists(project_ / "ios" / "fastlane" / "Appfile"));

  // The app now uses the shared key; one with its own keystore does not.
  AppSummary own;
  own.id = "Zeta";
  own.path = (apps_ / "zeta").string();
  writeFile(apps_ / "zeta" / "android" / "key.properties", "storeFile=/elsewhere/own.jks\n");
  AppSummary relative;
  relative.id = "alpha";
  relative.path = (apps_ / "alpha").string();
  writeFile(apps_ / "alpha" / "android" / "key.properties", "storeFile=../../../../Keystores/upload-keystore.jks\n");
  const SharedUploadKey key = *services_->sharedUploadKeyStore->load();
  const auto users = appsUsingSharedUploadKey({app_, own, relative}, key);
  EXPECT_EQ(users, (Lines{"alpha", "demo"}));
  EXPECT_EQ(sharedKeyUsedByLine(users), "Used by 2 apps: alpha, demo");
  EXPECT_EQ(sharedKeyUsedByLine({}), "No app uses it yet — new apps are wired to it automatically.");
}

}  // namespace
}  // namespace tw::testing
