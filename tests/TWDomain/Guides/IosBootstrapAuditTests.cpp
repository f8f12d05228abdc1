#include <gtest/gtest.h>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Guides/IosBootstrapAudit.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace Audit = IosBootstrapAudit;
using testsupport::TempFolder;
using testsupport::writeText;

const auto kNow = std::chrono::system_clock::from_time_t(1'700'000'000);

std::vector<std::string> titles(const Audit::Findings& findings) {
  std::vector<std::string> out;
  for (const auto& finding : findings) out.push_back(finding.title);
  return out;
}

// An Android-first project whose iOS side was only scaffolded.
void writeAndroidFirstProject(const std::filesystem::path& root) {
  writeText(root / "pubspec.yaml",
            "name: tides\ndependencies:\n  flutter:\n    sdk: flutter\n  google_mobile_ads: any\n"
            "  firebase_analytics: any\n  in_app_purchase: any\n  in_app_review: any\n");
  writeText(root / "android/app/src/main/AndroidManifest.xml",
            "<uses-permission android:name=\"android.permission.CAMERA\"/>\n"
            "<uses-permission android:name=\"android.permission.ACCESS_FINE_LOCATION\"/>\n"
            "<uses-permission android:name=\"android.permission.ACCESS_COARSE_LOCATION\"/>\n"
            "<uses-permission android:name=\"android.permission.CAMERA\"/>\n"
            "<uses-permission android:name=\"android.permission.INTERNET\"/>\n"
            "<data android:scheme=\"tides\"/>\n");
  std::filesystem::create_directories(root / "android/fastlane/metadata/android/en-US");
  writeText(root / "ios/Runner.xcodeproj/project.pbxproj",
            "buildSettings = {\n INFOPLIST_FILE = Runner/Info.plist;\n PRODUCT_BUNDLE_IDENTIFIER = com.example.tides;\n"
            " IPHONEOS_DEPLOYMENT_TARGET = 11;\n};\nbuildSettings = {\n IPHONEOS_DEPLOYMENT_TARGET = 13.0;\n};\n");
  writeText(root / "ios/Runner/Info.plist", "<dict><key>CFBundleName</key><string>x</string></dict>");
  writeText(root / "lib/ads.dart", "final b = BannerAd(); InterstitialAd.load();");
  writeText(root / "answers.json", "{}");
}

TEST(IosBootstrapAuditTests, BailsWhenTheProjectCannotBeCompared) {
  TempFolder project;
  std::filesystem::create_directories(project / "pubspec.yaml");
  EXPECT_EQ(Audit::run("a", project.root(), kNow).bailReason, "Not a Flutter project root \u2014 pubspec.yaml is missing.");
  std::filesystem::remove(project / "pubspec.yaml");
  writeText(project / "pubspec.yaml", "name: a\n");
  writeText(project / "android", "a file");
  EXPECT_EQ(Audit::run("a", project.root(), kNow).bailReason->substr(0, 30), "No Android side to compare aga");
  std::filesystem::remove(project / "android");
  std::filesystem::create_directories(project / "android");
  const auto result = Audit::run("a", project.root(), kNow);
  EXPECT_FALSE(result.canRun);
  EXPECT_EQ(result.bailReason->substr(0, 22), "iOS folder is missing.");
}

TEST(IosBootstrapAuditTests, AndroidFirstProjectListsItsGapsAndSkills) {
  TempFolder project;
  writeAndroidFirstProject(project.root());
  const auto result = Audit::run("tides", project.root(), kNow);
  ASSERT_TRUE(result.canRun);
  EXPECT_EQ(result.bundleId, "com.example.tides");
  const auto found = titles(result.findings);
  for (const std::string expected :
       {"iOS bundle ID is still the flutter-create default (com.example.tides)",
        "IPHONEOS_DEPLOYMENT_TARGET=11.0 is below Flutter's 12.0 floor", "ios/Runner/GoogleService-Info.plist is missing",
        "GADApplicationIdentifier is missing from Info.plist", "Info.plist is missing NSCameraUsageDescription (Android requests CAMERA)",
        "Info.plist is missing NSLocationWhenInUseUsageDescription (Android requests ACCESS_FINE_LOCATION)",
        "in_app_purchase: iOS-specific configuration needed",
        "Android declares a custom URL scheme but Info.plist has no CFBundleURLTypes",
        "answers.json exists but ios-answers.json does not", "ios/fastlane/metadata has no locale directories",
        "No privacy policy URL recorded in answers.json",
        "in_app_review is in pubspec \u2014 verify the App Store URL fallback is set for iOS users"})
    EXPECT_EQ(std::count(found.begin(), found.end(), expected), 1) << expected;
  EXPECT_FALSE(result.fullyWired);
  EXPECT_EQ(result.recommendedSkills,
            (std::vector<std::string>{"/kel-flutter-ios-signing", "/kel-firebase-analytics",
                                      "/kel-flutter-admob-ios \u2014 needs: banner 1, interstitial 1",
                                      "/kel-ios-appstore-questionnaires", "/kel-flutter-privacy-policy",
                                      "/kel-app-store-description", "/kel-app-store-assets"}));
  EXPECT_EQ(std::count(result.manualEdits.begin(), result.manualEdits.end(),
                       "Xcode \u2192 Signing & Capabilities: in_app_purchase: iOS-specific configuration needed"),
            1);
  const JSONValue json = result.toJSON();
  EXPECT_EQ(*(*json["findings"]->arrayValue())[0]["category"], JSONValue("project"));
}

TEST(IosBootstrapAuditTests, SigningFilesAreReadStrictly) {
  TempFolder project;
  writeText(project / "ios/fastlane/Appfile",
            "# app_identifier(\"a\")\napple_id(\"b\")\nteam_id(\"c\")\nitc_team_id(\"d\")\n");
  writeText(project / "ios/fastlane/Fastfile", "private_lane :ios_testflight do\nend\nlane:ios_app_store do\nend\n");
  writeText(project / "ios/Gemfile", "gem 'fastlane'\n");
  EXPECT_EQ(titles(Audit::checkSigning(project.root(), "com.x.y")),
            (std::vector<std::string>{"ios/fastlane/Appfile is missing fields: app_identifier",
                                      "Fastfile is missing required lanes: ios_testflight",
                                      "ios/Gemfile is missing `gem \"fastlane\"`"}));
  EXPECT_EQ(Audit::editTarget(":leading colon"), ":leading colon");
  EXPECT_EQ(Audit::editTarget(" ios/Podfile "), "ios/Podfile");
}

TEST(IosBootstrapAuditTests, OnlyPolishFindingsCountAsFullyWired) {
  const Audit::Findings polish{{Audit::Category::review, Audit::Severity::polish, "t", "e", std::nullopt, "m"},
                               {Audit::Category::icons, Audit::Severity::polish, "t", "e", "/kel-app-store-assets", std::nullopt}};
  EXPECT_TRUE(Audit::collectRecommendedSkills(polish, {}, "/nonexistent").empty());
  EXPECT_TRUE(Audit::collectManualEdits(polish).empty());
}

}  // namespace
}  // namespace tw
