#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

#include "DomainTestSupport.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"

using namespace tw;
using tw::test::TempDir;
using tw::test::writeFile;

namespace {

const char* kPbxproj = R"(
/* Begin XCBuildConfiguration section */
		331C8088 /* Debug */ = {
			buildSettings = {
				INFOPLIST_FILE = RunnerTests/Info.plist;
				PRODUCT_BUNDLE_IDENTIFIER = com.acme.app.RunnerTests;
			};
		};
		97C147061 /* Debug */ = {
			buildSettings = {
				DEVELOPMENT_TEAM = ABCDE12345;
				INFOPLIST_FILE = Runner/Info.plist;
				PRODUCT_BUNDLE_IDENTIFIER = "com.acme.app";
			};
		};
)";

std::string plistXML(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

}  // namespace

TEST(ProjectFileReaders, PubspecVersionForms) {
  struct Case {
    std::string yaml;
    std::string local, name;
    std::int64_t build;
  };
  const Case cases[] = {
      {"name: a\nversion: \"1.2.3+45\"\n", "1.2.3+45", "1.2.3", 45},
      {"version: 1.0.0+\n", "1.0.0+", "1.0.0", 0},
      {"version: 1.0.0+4b\n", "1.0.0+4b", "1.0.0", 0},
      {"version: '2.0'\n", "2.0", "2.0", 0},
      {"version: \"\n", "\"", "\"", 0},
      {"flutter:\n  version: 9.9.9+9\n", "", "", 0},
      {"version:    3.1.0+7   \n", "3.1.0+7", "3.1.0", 7},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / "pubspec.yaml", c.yaml);
    auto version = ProjectReader::pubspecVersion(dir.path());
    EXPECT_EQ(version.versionLocal, c.local) << c.yaml;
    EXPECT_EQ(version.versionName, c.name) << c.yaml;
    EXPECT_EQ(version.buildNumber, c.build) << c.yaml;
  }
}

TEST(ProjectFileReaders, PubspecRecord) {
  TempDir dir;
  EXPECT_EQ(ProjectReader::readPubspec(dir.path()), std::nullopt);
  writeFile(dir / "pubspec.yaml", "name: shop\ndescription: A shop.\ndependencies:\n  flutter:\n    sdk: flutter\n"
                                  "  google_mobile_ads: ^5.0.0\ndev_dependencies:\n  lints: any\n");
  auto info = ProjectReader::readPubspec(dir.path());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "shop");
  EXPECT_EQ(info->description, "A shop.");
  EXPECT_EQ(info->dependencyNames, (std::set<std::string>{"flutter", "google_mobile_ads"}));

  writeFile(dir / "pubspec.yaml", "- a\n- b\n");
  EXPECT_EQ(ProjectReader::readPubspec(dir.path()), ProjectReader::PubspecInfo{});
  writeFile(dir / "pubspec.yaml", "name: 42\n");
  EXPECT_EQ(ProjectReader::readPubspec(dir.path())->name, std::nullopt);
  writeFile(dir / "pubspec.yaml", "name: [unclosed\n");
  EXPECT_EQ(ProjectReader::readPubspec(dir.path()), std::nullopt);
}

TEST(ProjectFileReaders, GradleApplicationIdAndSizeCap) {
  TempDir dir;
  writeFile(dir / "android/app/build.gradle.kts", "android {\n  namespace = \"x\"\n}\n");
  writeFile(dir / "android/app/build.gradle", "defaultConfig {\n    applicationId \"com.acme.shop\"\n}\n");
  EXPECT_EQ(ProjectReader::androidApplicationId(dir.path()), "com.acme.shop");

  // A file beyond the read cap counts as unreadable.
  writeFile(dir / "android/app/build.gradle",
            "applicationId \"com.acme.big\"\n" + std::string(ProjectText::maxBytes, ' '));
  EXPECT_EQ(ProjectReader::androidApplicationId(dir.path()), std::nullopt);
}

TEST(ProjectFileReaders, BundleIdentifiers) {
  TempDir dir;
  writeFile(dir / "ios/Runner.xcodeproj/project.pbxproj", kPbxproj);
  EXPECT_EQ(ProjectReader::pbxprojBundleId(dir.path()), "com.acme.app");

  writeFile(dir / "ios/Runner.xcodeproj/project.pbxproj",
            "buildSettings = {\n INFOPLIST_FILE = \"Runner/Info.plist\";\n PRODUCT_BUNDLE_IDENTIFIER = \"\";\n};\n");
  writeFile(dir / "ios/fastlane/Appfile",
            "app_identifier(\"com.acme.fromappfile\")\napple_id(\"me@acme.test\")\nteam_id(\"ABCDE12345\")\n");
  EXPECT_EQ(ProjectReader::pbxprojBundleId(dir.path()), "");
  EXPECT_EQ(ProjectReader::iosBundleId(dir.path()), "com.acme.fromappfile");
}

TEST(ProjectFileReaders, InfoPlistVersions) {
  TempDir dir;
  writeFile(dir / "pubspec.yaml", "version: 2.1.0+9\n");
  writeFile(dir / "ios/Runner/Info.plist",
            plistXML("<key>CFBundleShortVersionString</key><string>$(FLUTTER_BUILD_NAME)</string>"
                     "<key>CFBundleVersion</key><string>$(FLUTTER_BUILD_NUMBER)</string>"));
  EXPECT_EQ(ProjectReader::iosVersion(dir.path()), std::make_pair(std::optional<std::string>("2.1.0"),
                                                                  std::optional<std::int64_t>(9)));
  writeFile(dir / "pubspec.yaml", "version: 2.1.0\n");
  EXPECT_EQ(ProjectReader::iosVersion(dir.path()).second, std::nullopt);

  writeFile(dir / "ios/Runner/Info.plist",
            plistXML("<key>CFBundleShortVersionString</key><string></string>"
                     "<key>CFBundleVersion</key><string> 12</string>"));
  EXPECT_EQ(ProjectReader::iosVersion(dir.path()).first, "");
  EXPECT_EQ(ProjectReader::iosVersion(dir.path()).second, std::nullopt);

  // A binary property list with an integer build number.
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "CFBundleShortVersionString", plist_new_string("3.0"));
  plist_dict_set_item(dict, "CFBundleVersion", plist_new_uint(31));
  char* binary = nullptr;
  uint32_t length = 0;
  plist_to_bin(dict, &binary, &length);
  writeFile(dir / "ios/Runner/Info.plist", std::string(binary, length));
  std::free(binary);
  plist_free(dict);
  EXPECT_EQ(ProjectReader::iosVersion(dir.path()), std::make_pair(std::optional<std::string>("3.0"),
                                                                  std::optional<std::int64_t>(31)));

  writeFile(dir / "ios/Runner/Info.plist", "not a plist");
  EXPECT_EQ(ProjectReader::iosVersion(dir.path()), std::make_pair(std::optional<std::string>(),
                                                                  std::optional<std::int64_t>()));
  std::filesystem::remove(dir / "ios/Runner/Info.plist");
  std::filesystem::create_directories(dir / "ios/Runner/Info.plist");
  EXPECT_EQ(ProjectReader::iosVersion(dir.path()).first, std::nullopt);
}

TEST(ProjectFileReaders, FastfileLanesStampsAndBodies) {
  TempDir dir;
  const std::string fastfile =
      "TOVRIK_IOS_FASTFILE_VERSION = 5\n"
      "platform :ios do\n"
      "  lane :ios_app_store_extra do\n    upload(submit_for_review: false)\n  end\n"
      "  lane :ios_app_store do\n    deliver(submit_for_review: true)\n  end\n"
      "  private_lane :helper do\n  end\n"
      "  lane :ios_testflight do\n  end\n"
      "  lane :ios_testflight do\n  end\n"
      "end\n";
  writeFile(dir / "ios/fastlane/Fastfile", fastfile);
  EXPECT_EQ(ProjectReader::iosLanes(dir.path()),
            (std::vector<std::string>{"ios_app_store_extra", "ios_app_store", "ios_testflight", "ios_testflight"}));
  EXPECT_EQ(ProjectReader::iosFastfileVersion(dir.path()), 5);
  EXPECT_EQ(ProjectReader::androidFastfileVersion(dir.path()), std::nullopt);
  auto body = ProjectReader::laneBody(fastfile, "ios_app_store");
  ASSERT_TRUE(body);
  EXPECT_NE(body->find("submit_for_review: true"), std::string::npos);
  EXPECT_EQ(body->find("helper"), std::string::npos);
  EXPECT_TRUE(ProjectReader::iosLaneSubmitsForReview(dir.path(), "ios_app_store"));
  EXPECT_FALSE(ProjectReader::iosLaneSubmitsForReview(dir.path(), "ios_app_store_extra"));
  EXPECT_FALSE(ProjectReader::iosLaneSubmitsForReview(dir.path(), "missing"));
  EXPECT_EQ(ProjectReader::laneBody(fastfile, "a(b"), std::nullopt);
  EXPECT_EQ(ProjectReader::firstIntCapture(std::string("TOVRIK_FASTFILE_VERSION = 99999999999999999999"),
                                           ProjectReader::androidFastfileVersionPattern()),
            std::nullopt);
}

TEST(ProjectFileReaders, PrivacyPolicyAddresses) {
  struct Case {
    std::string value;
    bool accepted;
  };
  const Case cases[] = {
      {"HTTPS://Example.com/Privacy", true}, {"http://example.com", true}, {"ftp://example.com", false},
      {"https://", false},                   {"https:///path", false},     {"example.com/privacy", false},
      {"__REVIEW__: fill me", false},        {"__REVIEW__", false},        {"  https://a.test  ", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / "answers.json",
              JSONValue::object({{"publishing", JSONValue::object({{"privacy_policy_url", c.value}})}}).encoded());
    auto url = ProjectReader::privacyPolicyUrl(dir.path());
    EXPECT_EQ(url.has_value(), c.accepted) << c.value;
    if (c.accepted) {
      EXPECT_EQ(*url, c.value);
    }
  }
  TempDir dir;
  writeFile(dir / "answers.json", R"({"publishing": {"privacy_policy_url": 5}})");
  EXPECT_FALSE(ProjectReader::hasPrivacyPolicyUrl(dir.path()));
}

TEST(ProjectFileReaders, HighestLivePlayVersionCode) {
  PlayState state;
  TrackInfo production{"production", {}};
  production.releases.push_back(ReleaseInfo{{10}, "completed", std::nullopt, {}});
  production.releases.push_back(ReleaseInfo{{12}, "draft", std::nullopt, {}});
  production.releases.push_back(ReleaseInfo{{11}, "halted", std::nullopt, {}});
  state.tracks.push_back(production);
  EXPECT_EQ(ProjectReader::highestPlayVersionCode(state), 11);
  EXPECT_EQ(ProjectReader::highestPlayVersionCode(std::nullopt), std::nullopt);
  EXPECT_EQ(ProjectReader::highestPlayVersionCode(PlayState{}), std::nullopt);
}

TEST(ProjectFileReaders, ListingLocalesWithMigration) {
  TempDir dir;
  writeFile(dir / "ios/fastlane/metadata/ko-KR/name.txt", "Shop");
  writeFile(dir / "ios/fastlane/metadata/en-US/name.txt", "Shop");
  std::filesystem::create_directories(dir / "ios/fastlane/metadata/review_information");
  writeFile(dir / "ios/fastlane/metadata/copyright.txt", "2025");
  std::filesystem::create_directories(dir / "android/fastlane/metadata/android/en-US");
  std::filesystem::create_directories(dir / "android/fastlane/metadata/android/.hidden");
  EXPECT_EQ(ProjectReader::iosMetadataLocales(dir.path()), (std::vector<std::string>{"en-US", "ko"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "ios/fastlane/metadata/ko/name.txt"));
  EXPECT_EQ(ProjectReader::androidMetadataLocales(dir.path()), (std::vector<std::string>{".hidden", "en-US"}));
  EXPECT_TRUE(ProjectReader::metadataLocales(dir / "nowhere").empty());
}

TEST(ProjectFileReaders, FirebaseProjectId) {
  TempDir dir;
  writeFile(dir / ".firebaserc", "{\"projects\": {\"default\": \"  shop-prod \\n\"}}");
  EXPECT_EQ(ProjectReader::firebaseProjectId(dir.path()), "shop-prod");
  writeFile(dir / ".firebaserc", "{\"projects\": {\"default\": \"   \"}}");
  EXPECT_EQ(ProjectReader::firebaseProjectId(dir.path()), std::nullopt);
}

TEST(ProjectFileReaders, AdmobAndFirebaseHealth) {
  TempDir dir;
  writeFile(dir / "pubspec.yaml", "name: a\ndependencies:\n  google_mobile_ads: any\n  firebase_core: any\n");
  const std::string manifest =
      "<application><meta-data android:name=\"com.google.android.gms.ads.APPLICATION_ID\"\n"
      "  android:value=\"ca-app-pub-111~222\"/></application>";
  writeFile(dir / "android/app/src/main/AndroidManifest.xml", manifest);
  writeFile(dir / "ios/Runner/Info.plist",
            plistXML("<key>GADApplicationIdentifier</key><string>ca-app-pub-111~222</string>"));
  writeFile(dir / "lib/main.dart", "if (Platform.isIOS) { id = 'ca-app-pub-111/333'; }");
  auto pubspec = ProjectReader::readPubspec(dir.path());
  EXPECT_TRUE(ProjectReader::androidAdmobWired(pubspec, dir.path()));
  EXPECT_FALSE(ProjectReader::iosAdmobWired(pubspec, dir.path()));  // same id on both platforms

  writeFile(dir / "ios/Runner/Info.plist",
            plistXML("<key>GADApplicationIdentifier</key><string>ca-app-pub-111~999</string>"));
  EXPECT_TRUE(ProjectReader::iosAdmobWired(pubspec, dir.path()));
  std::filesystem::remove(dir / "lib/main.dart");
  writeFile(dir / "lib/a/ios.dart", "bool ios = Platform.isIOS;");
  writeFile(dir / "lib/b/ads.dart", "const unit = 'ca-app-pub-111/333';");
  EXPECT_TRUE(ProjectReader::iosAdmobWired(pubspec, dir.path()));
  std::filesystem::remove(dir / "lib/b/ads.dart");
  EXPECT_FALSE(ProjectReader::iosAdmobWired(pubspec, dir.path()));
  EXPECT_FALSE(ProjectReader::iosAdmobWired(std::nullopt, dir.path()));

  EXPECT_FALSE(ProjectReader::androidFirebaseWired(pubspec, dir.path()));
  writeFile(dir / "android/app/google-services.json", "{}");
  EXPECT_TRUE(ProjectReader::androidFirebaseWired(pubspec, dir.path()));
  EXPECT_FALSE(ProjectReader::iosFirebaseWired(pubspec, dir.path()));
}
