#include <gtest/gtest.h>

#include "DomainTestSupport.hpp"
#include "TWDomain/AppIcon.hpp"
#include "TWDomain/AscSidecarReader.hpp"
#include "TWDomain/ProjectReader.hpp"

using namespace tw;
using tw::test::copyFixture;
using tw::test::TempDir;
using tw::test::writeFile;

namespace {

void writePlayState(const std::filesystem::path& folder, const std::string& pkgFileName, const std::string& track,
                    std::int64_t code, const std::string& status) {
  writeFile(folder / pkgFileName, R"({"tracks":[{"track":")" + track + R"(","releases":[{"versionCodes":[)" +
                                      std::to_string(code) + R"(],"status":")" + status + R"("}]}]})");
}

}  // namespace

TEST(ReadSummary, FullProject) {
  TempDir dir;
  copyFixture("shop_app", dir / "shop_app");
  ProjectReader::ScanContext context{std::nullopt, dir / "asc-cache", dir / "play-cache"};
  writeFile(dir / "asc-cache/com.acme.shop.json",
            R"({"appStoreVersions":[{"versionString":"1.4.0","appStoreState":"IN_REVIEW"}],)"
            R"("testflightBuilds":[{"buildNumber":"17","processingState":"VALID"}]})");
  AppSummary app = ProjectReader::readSummary(dir / "shop_app", context);

  EXPECT_EQ(app.id, "shop_app");
  EXPECT_EQ(app.path, (dir / "shop_app").string());
  EXPECT_EQ(app.name, "shop_app");
  EXPECT_EQ(app.description, "A small shop.");
  EXPECT_EQ(app.androidApplicationId, "com.acme.shop");
  EXPECT_EQ(app.versionLocal, "1.4.0+17");
  EXPECT_EQ(app.versionName, "1.4.0");
  EXPECT_EQ(app.buildNumber, 17);
  EXPECT_EQ(app.iosBundleId, "com.acme.shop");
  EXPECT_EQ(app.iosVersionName, "1.4.0");
  EXPECT_EQ(app.iosBuildNumber, 17);
  EXPECT_EQ(app.platforms, (std::vector<Platform>{Platform::android, Platform::ios}));
  EXPECT_EQ(app.androidLocales, std::vector<std::string>{"en-US"});
  EXPECT_EQ(app.iosLocales, std::vector<std::string>{"de-DE"});
  EXPECT_EQ(app.locales, (std::vector<std::string>{"de-DE", "en-US"}));
  EXPECT_EQ(app.privacyPolicyUrl, "https://acme.test/privacy");
  EXPECT_TRUE(app.health.privacy);
  EXPECT_TRUE(app.health.android.fastlane);
  EXPECT_TRUE(app.health.android.signing);
  EXPECT_TRUE(app.health.android.firebase);
  EXPECT_FALSE(app.health.ios.firebase);
  EXPECT_EQ(app.health.android.questionnaires, QuestionnaireStatus::drafting);
  EXPECT_EQ(app.health.android.questionnairesCount, 1);
  EXPECT_EQ(app.health.android.questionnairesTotal, 8);
  EXPECT_EQ(app.health.ios.questionnaires, QuestionnaireStatus::empty);
  EXPECT_EQ(app.health.ios.questionnairesTotal, 4);
  EXPECT_FALSE(app.health.ios.signing);  // no Appfile, no key
  EXPECT_EQ(app.iosSetupLabel, "Appfile missing");
  EXPECT_TRUE(app.iosSetupMissing);
  EXPECT_EQ(app.track, Track::beta);
  EXPECT_EQ(app.trackSource, TrackSource::deployNotes);
  EXPECT_EQ(app.trackDetail, "beta (last deploy, not synced with Play)");
  EXPECT_EQ(app.versionPlay, 42);
  EXPECT_EQ(app.lastDeploy, "2025-03-01T10:00:00Z");
  EXPECT_EQ(app.iosTrack, IosTrack::review);
  EXPECT_EQ(app.iosTrackDetail, "in review (1.4.0 build 17)");
  EXPECT_EQ(app.iconPath, (dir / "shop_app/store-assets/icons/icon.png").string());
  EXPECT_TRUE(app.iconMtime.has_value());
  EXPECT_EQ(app.glyph, "S");
  EXPECT_EQ(app.iconTint, AppIcon::tint("com.acme.shop"));
  EXPECT_FALSE(app.rootId.has_value());
  EXPECT_FALSE(app.playRelease.has_value());

  // The stored Play state wins over the notes; the larger version code counts.
  writePlayState(dir / "play-cache", "com.acme.shop.json", "production", 40, "completed");
  app = ProjectReader::readSummary(dir / "shop_app", context);
  EXPECT_EQ(app.track, Track::production);
  EXPECT_EQ(app.trackSource, TrackSource::play);
  EXPECT_EQ(app.versionPlay, 42);
  ASSERT_TRUE(app.playRelease);
  EXPECT_EQ(app.trackDetail, "production (rollout configured v40; availability unverified)");
}

TEST(ReadSummary, AndroidOnlyProject) {
  TempDir dir;
  copyFixture("android_only", dir / "plain");
  AppSummary app = ProjectReader::readSummary(dir / "plain", {});
  EXPECT_EQ(app.name, "plain");  // empty pubspec name
  EXPECT_EQ(app.platforms, std::vector<Platform>{Platform::android});
  EXPECT_EQ(app.iosBundleId, std::nullopt);
  EXPECT_EQ(app.iosVersionName, std::nullopt);
  EXPECT_EQ(app.iosBuildNumber, std::nullopt);
  EXPECT_EQ(app.iosSetupLabel, "");
  EXPECT_FALSE(app.iosSetupMissing);
  EXPECT_FALSE(app.health.ios.fastlane);
  EXPECT_FALSE(app.health.ios.signing);
  EXPECT_EQ(app.buildNumber, 0);
  EXPECT_EQ(app.versionName, "0.1.0");
  EXPECT_EQ(app.track, Track::unknown);
  EXPECT_EQ(app.trackSource, TrackSource::none);
  EXPECT_EQ(app.trackDetail, std::nullopt);
  EXPECT_EQ(app.versionPlay, std::nullopt);
  EXPECT_EQ(app.iosTrack, IosTrack::unknown);
  EXPECT_EQ(app.glyph, "P");
  EXPECT_EQ(app.iconTint, AppIcon::tint("com.acme.plain"));
}

TEST(ReadSummary, DeployNotesEdgeCases) {
  struct Case {
    std::string state;
    Track track;
    TrackSource source;
    std::optional<std::int64_t> versionPlay;
  };
  const Case cases[] = {
      {R"({"android": {"notes": {"track": "Production"}}})", Track::unknown, TrackSource::none, std::nullopt},
      {R"({"android": {"notes": {"track": "none"}}})", Track::unknown, TrackSource::none, std::nullopt},
      {R"({"notes": {"track": "alpha", "aab_version_code": 9}})", Track::alpha, TrackSource::deployNotes, 9},
      {R"({"android": {"notes": {"track": "internal", "aab_version_code": "x9"}}})", Track::internal,
       TrackSource::deployNotes, std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir dir;
    copyFixture("android_only", dir / "plain");
    writeFile(dir / "plain/.tovrik-state.json", c.state);
    AppSummary app = ProjectReader::readSummary(dir / "plain", {});
    EXPECT_EQ(app.track, c.track) << c.state;
    EXPECT_EQ(app.trackSource, c.source) << c.state;
    EXPECT_EQ(app.versionPlay, c.versionPlay) << c.state;
  }
}

TEST(ReadSummary, PlayCacheNameAndInvalidPubspec) {
  TempDir dir;
  writeFile(dir / "odd/pubspec.yaml", "name: [broken\n");
  writeFile(dir / "odd/android/app/build.gradle", "applicationId 'com.acme/odd'\n");
  writePlayState(dir / "play", "com.acme_odd.json", "internal", 3, "inProgress");
  AppSummary app = ProjectReader::readSummary(dir / "odd", {std::nullopt, std::nullopt, dir / "play"});
  EXPECT_EQ(app.name, "odd");
  EXPECT_EQ(app.track, Track::internal);
  EXPECT_EQ(app.versionPlay, 3);
}

TEST(AppIcon, LocateGlyphAndTint) {
  TempDir dir;
  EXPECT_EQ(AppIcon::locate(dir.path()), std::nullopt);
  writeFile(dir / "store-assets/ios/appstore-icon/readme.txt", "x");
  writeFile(dir / "store-assets/icons/icon2.png", "x");
  writeFile(dir / "store-assets/icons/Icon1.png", "x");
  EXPECT_EQ(AppIcon::locate(dir.path()), dir / "store-assets/icons/Icon1.png");

  TempDir fallback;
  std::filesystem::create_directories(fallback / "android/app/src/main/res/mipmap-xxxhdpi/ic_launcher.png");
  writeFile(fallback / "android/app/src/main/res/mipmap-hdpi/ic_launcher.png", "x");
  EXPECT_EQ(AppIcon::locate(fallback.path()), fallback / "android/app/src/main/res/mipmap-hdpi/ic_launcher.png");

  EXPECT_EQ(AppIcon::glyph("weather", std::string("\xF0\x9F\x8C\xA4 sunny")), "\xF0\x9F\x8C\xA4");
  EXPECT_EQ(AppIcon::glyph("weather", std::nullopt), "W");
  EXPECT_EQ(AppIcon::glyph("weather", std::string("Notes \xE2\x80\x94 fast")), "\xE2\x80\x94");
  EXPECT_EQ(AppIcon::glyph("", std::nullopt), "?");
  EXPECT_EQ(AppIcon::glyph("x", std::string("\xEB\x82\xA0\xEC\x94\xA8")), "\xEB\x82\xA0");
  EXPECT_EQ(AppIcon::tint("abc"), "#bc6ba4");
  EXPECT_EQ(AppIcon::tint(""), "#6bbca9");
}

TEST(AscSidecarReader, TracksAndDetails) {
  TempDir dir;
  using State = AscSidecarReader::StoredState;
  EXPECT_EQ(AscSidecarReader::sidecarURL("com.acme/app", dir.path()), dir / "com.acme_app.json");
  writeFile(dir / "a.json", R"({"error":"boom","appStoreVersions":[{"appStoreState":"READY_FOR_SALE"}]})");
  auto errored = AscSidecarReader::read("a", dir.path());
  ASSERT_TRUE(errored);
  EXPECT_TRUE(errored->cachedFromDisk);
  EXPECT_EQ(AscSidecarReader::iosTrack(errored), IosTrack::unknown);
  EXPECT_EQ(AscSidecarReader::trackDetail(errored), std::nullopt);
  writeFile(dir / "b.json", "{broken");
  EXPECT_EQ(AscSidecarReader::read("b", dir.path()), std::nullopt);

  State both{std::nullopt, {{"2.0", "READY_FOR_SALE"}, {"2.1", "IN_REVIEW"}}, {}, true};
  EXPECT_EQ(AscSidecarReader::iosTrack(both), IosTrack::live);
  State testflight{std::nullopt, {{"1.0", "DEVELOPER_REJECTED"}}, {{std::nullopt, "VALID"}, {"9", "VALID"}}, true};
  EXPECT_EQ(AscSidecarReader::iosTrack(testflight), IosTrack::testflight);
  EXPECT_EQ(AscSidecarReader::trackDetail(testflight), "testflight");
  State nothing{std::nullopt, {{"1.0", "DEVELOPER_REJECTED"}}, {}, true};
  EXPECT_EQ(AscSidecarReader::iosTrack(nothing), IosTrack::none);
  State review{std::nullopt, {{std::nullopt, "WAITING_FOR_REVIEW"}}, {}, true};
  EXPECT_EQ(AscSidecarReader::trackDetail(review), "in review");
  EXPECT_EQ(AscSidecarReader::iosTrack(std::nullopt), IosTrack::unknown);
}
