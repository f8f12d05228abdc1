#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Portfolio/AppCardText.hpp"

namespace tw {
namespace {

using namespace AppCardText;

AppSummary versioned() {
  AppSummary app;
  app.id = "weather_now";
  app.name = "Weather Now";
  app.platforms = {Platform::ios, Platform::android};
  app.versionLocal = "1.4.0+12";
  app.versionName = "1.4.0";
  app.buildNumber = 12;
  app.iosVersionName = "1.4.0";
  app.iosBuildNumber = 15;
  app.track = Track::beta;
  app.iosTrack = IosTrack::testflight;
  return app;
}

TEST(AppCardTextTest, VersionLineFollowsTargetsPlatformsAndBuilds) {
  AppSummary app = versioned();
  EXPECT_EQ(versionText(app, StoreTargets::both), "A 1.4.0 (12) · iOS 1.4.0 (15)");
  EXPECT_EQ(versionText(app, StoreTargets::androidOnly), "1.4.0 (12)");
  EXPECT_EQ(versionText(app, StoreTargets::iosOnly), "1.4.0 (15)");
  app.iosBuildNumber = 12;
  EXPECT_EQ(versionText(app, StoreTargets::both), "1.4.0 (12)");  // equal parts once
  app.versionLocal = "1.4.0";
  EXPECT_EQ(versionText(app, StoreTargets::androidOnly), "1.4.0");  // no "+": no build, though set
  app.iosVersionName = "";
  EXPECT_EQ(versionText(app, StoreTargets::both), "1.4.0");
  app.iosVersionName.reset();
  app.platforms = {Platform::ios};
  EXPECT_EQ(versionText(app, StoreTargets::both), std::nullopt);
  app.platforms = {};
  EXPECT_EQ(versionText(app, StoreTargets::both), std::nullopt);
  EXPECT_EQ(versionLabel("", 3), std::nullopt);
  EXPECT_EQ(versionLabel("2.0.1", std::nullopt), "2.0.1");
}

TEST(AppCardTextTest, ToolTipAndAccessibilityLabel) {
  AppSummary app = versioned();
  EXPECT_EQ(nameToolTip(app), "Weather Now · weather_now");
  EXPECT_EQ(accessibilityLabel(app, StoreTargets::both),
            "Weather Now, ios and android, Play beta, App Store testflight");
  EXPECT_EQ(accessibilityLabel(app, StoreTargets::androidOnly), "Weather Now, android, Play beta");
  app.name = app.id;
  app.platforms = {};
  EXPECT_EQ(nameToolTip(app), "weather_now");
  EXPECT_EQ(accessibilityLabel(app, StoreTargets::iosOnly), "weather_now, no native platforms, App Store testflight");
  // Platforms come in the app's order, but badges always put Android first (the view's job).
  EXPECT_EQ(allowedPlatforms(versioned(), StoreTargets::iosOnly), std::vector<Platform>{Platform::ios});
}

TEST(AppCardTextTest, TracksTonesAndChecks) {
  EXPECT_EQ(trackDisplayName("production"), "production");
  EXPECT_EQ(trackDisplayName("draft-x"), "draft-x");
  EXPECT_EQ(playTrackTone("internal"), Tone::orange);
  EXPECT_EQ(playTrackTone("none"), Tone::secondary);
  EXPECT_EQ(playTrackTone("live"), Tone::secondary);  // not a Play track
  EXPECT_EQ(appStoreTrackTone("live"), Tone::green);
  EXPECT_EQ(appStoreTrackTone("unknown"), Tone::secondary);

  PlatformHealth health;
  health.firebase = true;
  auto box = healthBoxChecks(health, "iOS");
  ASSERT_EQ(box.size(), 5u);
  EXPECT_EQ(box[0].help, "Firebase (iOS-specific native config)");
  EXPECT_TRUE(box[0].ok);
  EXPECT_EQ(box[2].label, "fastlane");
  EXPECT_EQ(box[4].label, "Forms 0/0");
  EXPECT_FALSE(box[4].ok);
  health.questionnairesCount = 2;
  health.questionnairesTotal = 3;
  EXPECT_FALSE(tableStripChecks(health, "Android")[4].ok);
  health.questionnairesCount = 3;
  const auto strip = tableStripChecks(health, "Android");
  EXPECT_EQ(strip[4].label, "q3/3");
  EXPECT_TRUE(strip[4].ok);
  EXPECT_EQ(strip[1].help, "AdMob — Android App ID");
  EXPECT_EQ(strip[4].help, "Store questionnaires (Android)");
}

}  // namespace
}  // namespace tw
