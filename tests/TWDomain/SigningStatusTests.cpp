#include <gtest/gtest.h>

#include "DomainTestSupport.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/ProjectReader.hpp"

using namespace tw;
using tw::test::TempDir;
using tw::test::writeFile;

namespace {

const char* kGroovySigning = R"(
android {
    signingConfigs {
        release {
            keyAlias keystoreProperties['keyAlias']
        }
    }
})";

const char* kKotlinSigning = R"(
android {
    signingConfigs {
        create("release") {
            keyAlias = keystoreProperties["keyAlias"] as String
        }
    }
})";

const char* kDebugOnly = R"(
android {
    signingConfigs {
        debug {
            storeFile file("debug.keystore")
        }
    }
})";

std::string runnerBlock(const std::string& settings) {
  return "buildSettings = {\n INFOPLIST_FILE = Runner/Info.plist;\n" + settings + "};\n";
}

}  // namespace

TEST(SigningStatus, AndroidKeyPropertiesAndGradle) {
  TempDir dir;
  auto none = ProjectReader::androidSigningStatus(dir.path());
  EXPECT_EQ(none.keyPropertiesPresent, false);
  EXPECT_EQ(none.releaseSigningWired, false);
  EXPECT_EQ(none.alias, std::nullopt);
  EXPECT_EQ(none.storeFileResolvable, std::nullopt);
  EXPECT_EQ(none.teamId, std::nullopt);

  writeFile(dir / "android/key.properties",
            "storePassword=secret\r\nkeyAlias=first\nkeyAlias = spaced\nkeyAlias=  upload  \n"
            "storeFile=../upload-keystore.jks\n");
  writeFile(dir / "android/upload-keystore.jks", "jks");
  writeFile(dir / "android/app/build.gradle.kts", kDebugOnly);
  writeFile(dir / "android/app/build.gradle", kGroovySigning);
  auto status = ProjectReader::androidSigningStatus(dir.path());
  EXPECT_EQ(status.platform, Platform::android);
  EXPECT_EQ(status.keyPropertiesPresent, true);
  EXPECT_EQ(status.releaseSigningWired, true);
  EXPECT_EQ(status.alias, "upload");
  EXPECT_EQ(status.storeFileResolvable, true);

  writeFile(dir / "android/key.properties", "keyAlias=a\nstoreFile=/nonexistent/k.jks\n");
  writeFile(dir / "android/app/build.gradle", kDebugOnly);
  status = ProjectReader::androidSigningStatus(dir.path());
  EXPECT_EQ(status.storeFileResolvable, false);
  EXPECT_EQ(status.releaseSigningWired, false);

  writeFile(dir / "android/key.properties", "keyAlias=a\n");
  writeFile(dir / "android/app/build.gradle.kts", kKotlinSigning);
  status = ProjectReader::androidSigningStatus(dir.path());
  EXPECT_EQ(status.storeFileResolvable, std::nullopt);
  EXPECT_EQ(status.releaseSigningWired, true);
}

TEST(SigningStatus, PathologicalGradleGivesUpAsNotWired) {
  TempDir dir;
  std::string gradle;
  for (int i = 0; i < 100000; ++i) gradle += "signingConfigs { release { ";
  writeFile(dir / "android/app/build.gradle", gradle);
  writeFile(dir / "android/key.properties", "keyAlias=a\n");
  EXPECT_EQ(ProjectReader::androidSigningStatus(dir.path()).releaseSigningWired, false);
}

TEST(SigningStatus, IosRunnerSettings) {
  TempDir dir;
  EXPECT_EQ(ProjectReader::iosSigningStatus(dir.path(), true, false), std::nullopt);
  std::filesystem::create_directories(dir / "ios");
  auto bare = ProjectReader::iosSigningStatus(dir.path(), true, false);
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (SigningStatus{Platform::ios, {}, {}, {}, {}, {}, {}, {}, {}, true}));

  writeFile(dir / "ios/Runner.xcodeproj/project.pbxproj",
            "buildSettings = {\n INFOPLIST_FILE = RunnerTests/Info.plist;\n DEVELOPMENT_TEAM = TESTTEAM01;\n};\n" +
                runnerBlock(" DEVELOPMENT_TEAM = abcde12345;\n PRODUCT_BUNDLE_IDENTIFIER = \"com.acme.app\";\n") +
                runnerBlock(" CODE_SIGN_STYLE = Manual;\n DEVELOPMENT_TEAM = ABCDE123456;\n"
                            " PROVISIONING_PROFILE_SPECIFIER = \"Acme App Store\";\n"));
  auto status = ProjectReader::iosSigningStatus(dir.path(), false, false);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->bundleId, "com.acme.app");
  EXPECT_EQ(status->teamId, "ABCDE12345");  // first ten of eleven; the lower-case one is no team
  EXPECT_EQ(status->codeSignStyle, CodeSignStyle::manual);
  EXPECT_EQ(status->provisioningProfile, "Acme App Store");
  EXPECT_EQ(status->ascApiKeyConfigured, false);

  writeFile(dir / "ios/Runner.xcodeproj/project.pbxproj",
            runnerBlock(" DEVELOPMENT_TEAM = SHORT1234;\n PROVISIONING_PROFILE_SPECIFIER = \"\";\n"));
  EXPECT_EQ(ProjectReader::iosSigningStatus(dir.path(), false, false)->provisioningProfile, std::nullopt);
  writeFile(dir / "ios/Flutter/Release.xcconfig", "#include \"Generated.xcconfig\"\n\nDEVELOPMENT_TEAM = XCCONF1234 // team\n");
  EXPECT_EQ(ProjectReader::iosSigningStatus(dir.path(), false, false)->teamId, std::nullopt);
  EXPECT_EQ(ProjectReader::iosSigningStatus(dir.path(), false, true)->teamId, "XCCONF1234");
}

TEST(IosSetupReadiness, EmptyProjectIsMissingEverything) {
  TempDir dir;
  auto readiness = IosSetupReadiness::evaluate(dir.path(), false);
  EXPECT_EQ(readiness.pbxprojBundle, IosSetupReadiness::Component::missing());
  EXPECT_EQ(readiness.gemfile, IosSetupReadiness::Component::missing());
  EXPECT_EQ(readiness.summaryLine(), "bundle id missing in pbxproj");
  EXPECT_TRUE(readiness.setupMissing());
}

TEST(IosSetupReadiness, ComponentsAndSummary) {
  TempDir dir;
  writeFile(dir / "ios/Runner.xcodeproj/project.pbxproj",
            runnerBlock(" DEVELOPMENT_TEAM = ABCDE12345;\n PRODUCT_BUNDLE_IDENTIFIER = com.acme.app;\n"));
  writeFile(dir / "ios/fastlane/Appfile",
            "app_identifier(\"com.acme.app\")\napple_id(\"me@acme.test\")\nteam_id(\"ABCDE12345\")\n");
  std::string lanes;
  for (auto lane : IosSetupReadiness::requiredLanes) lanes += "lane :" + std::string(lane) + " do\nend\n";
  writeFile(dir / "ios/fastlane/Fastfile", "TOVRIK_IOS_FASTFILE_VERSION = 5\n" + lanes);
  writeFile(dir / "ios/Gemfile", "source \"https://rubygems.org\"\n# gem 'cocoapods'\ngem 'fastlane'\n");
  // Not a key wrapper: a deploy could not use it.
  writeFile(dir / "keys/AuthKey_ABCDE12345.json", "{}");
  auto notAKey = IosSetupReadiness::evaluate(dir.path(), std::optional<std::string>((dir / "keys/*.json").string()));
  EXPECT_EQ(notAKey.summaryLine().rfind("ASC key: unreadable (", 0), 0u) << notAKey.summaryLine();
  writeFile(dir / "keys/AuthKey_ABCDE12345.json",
            R"({"key_id": "ABCDE12345", "issuer_id": "issuer-1", "key": "-----BEGIN PRIVATE KEY-----\nMIGH\n-----END PRIVATE KEY-----\n"})");

  auto readiness = IosSetupReadiness::evaluate(dir.path(), std::optional<std::string>((dir / "keys/*.json").string()));
  EXPECT_TRUE(readiness.allOk());
  EXPECT_EQ(readiness.summaryLine(), "signing wired · fastlane v5");
  EXPECT_FALSE(readiness.setupMissing());

  auto noKey = IosSetupReadiness::evaluate(dir.path(), std::optional<std::string>((dir / "none/*.json").string()));
  EXPECT_EQ(noKey.summaryLine(), "ASC key not configured");

  writeFile(dir / "ios/fastlane/Appfile", "app_identifier(\"com.other\")\napple_id(\"a\")\nteam_id(\"b\")\n");
  readiness = IosSetupReadiness::evaluate(dir.path(), true);
  EXPECT_EQ(readiness.summaryLine(), "Appfile: bundle id 'com.other' ≠ pbxproj 'com.acme.app'");
  EXPECT_FALSE(readiness.setupMissing());
  writeFile(dir / "ios/fastlane/Appfile", "app_identifier(\"com.acme.app\")\nteam_id(\"b\")\n");
  readiness = IosSetupReadiness::evaluate(dir.path(), true);
  EXPECT_EQ(readiness.summaryLine(), "Appfile: missing app_identifier / apple_id / team_id");
  EXPECT_TRUE(readiness.setupMissing());

  writeFile(dir / "ios/fastlane/Appfile",
            "app_identifier(\"com.acme.app\")\napple_id(\"me@acme.test\")\nteam_id(\"ABCDE12345\")\n");
  writeFile(dir / "ios/fastlane/Fastfile", "TOVRIK_IOS_FASTFILE_VERSION = 5\nlane :ios_metadata_only do\nend\n"
                                           "lane :ios_promote_to_production do\nend\n");
  readiness = IosSetupReadiness::evaluate(dir.path(), true);
  EXPECT_EQ(readiness.summaryLine(), "Fastfile lacks lanes ios_testflight, ios_app_store");
  writeFile(dir / "ios/fastlane/Fastfile", "TOVRIK_IOS_FASTFILE_VERSION = 4\n");
  readiness = IosSetupReadiness::evaluate(dir.path(), true);
  EXPECT_EQ(readiness.summaryLine(), "Fastfile v4 (needs v5)");
  EXPECT_EQ(readiness.fastfileVersion, 4);

  writeFile(dir / "ios/fastlane/Fastfile", "TOVRIK_IOS_FASTFILE_VERSION = 5\n" + lanes);
  writeFile(dir / "ios/Gemfile", "gem \"cocoapods\"\n");
  writeFile(dir / "Gemfile", "gem \"fastlane\"\n");
  readiness = IosSetupReadiness::evaluate(dir.path(), true);
  EXPECT_EQ(readiness.summaryLine(), "Gemfile lacks gem \"fastlane\"");
}
