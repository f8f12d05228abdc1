// SDK detection over small projects: the table, the permission and usage-key passes, their merge,
// and the files reported as unreadable.
#include "TWDomain/Questionnaires/SDKDetector.hpp"

#include <gtest/gtest.h>

#include "../DomainTestSupport.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

const Instant detectedAt = *ISODate::parse("2025-05-01T10:00:00Z");

std::string manifestWith(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<manifest "
         "xmlns:android=\"http://schemas.android.com/apk/res/android\">\n" +
         body + "</manifest>\n";
}

const DetectedCategory* categoryNamed(const DetectedDataProfile& profile, const std::string& name) {
  for (const DetectedCategory& category : profile.categories)
    if (category.category == name) return &category;
  return nullptr;
}

TEST(SDKDetectorTest, TableHasEveryRowAndAnEmptyProjectGivesAnEmptyProfile) {
  EXPECT_EQ(SDKDetector::table().size(), 82u);
  std::size_t collecting = 0;
  for (const auto& [id, row] : SDKDetector::table()) collecting += row.collected ? 1 : 0;
  EXPECT_EQ(collecting, 30u);

  test::TempDir project;
  const DetectedDataProfile profile = SDKDetector::detect(project.path(), "tides", detectedAt);
  EXPECT_EQ(profile, (DetectedDataProfile{"tides", std::nullopt, {}, {}, {}, {}, detectedAt}));
}

TEST(SDKDetectorTest, SdksPermissionsAndUsageKeysMergeIntoCategories) {
  test::TempDir dir;
  const fs::path project = dir.path();
  test::writeFile(project / "pubspec.yaml",
                  "name: tides\ndependencies:\n  flutter:\n    sdk: flutter\n  firebase_analytics: ^11.0.0\n"
                  "  google_mobile_ads: ^5.0.0\n  shared_preferences: any\n");
  test::writeFile(project / "android/app/build.gradle.kts", "android {\n  applicationId = \"com.example.tides\"\n}\n");
  test::writeFile(project / "android/app/build.gradle", "android {\n  applicationId 'com.example.groovy'\n}\n");
  test::writeFile(project / "android/app/src/main/AndroidManifest.xml",
                  manifestWith("<uses-permission android:name=\"android.permission.ACCESS_COARSE_LOCATION\"/>\n"
                               "<uses-permission android:name=\"android.permission.CAMERA\"/>\n"
                               "<uses-permission-sdk-23 android:name=\"android.permission.READ_CONTACTS\"/>\n"));
  test::writeFile(project / "ios/Runner/Info.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>NSBluetoothAlwaysUsageDescription</key>"
                  "<string>x</string><key>NSFaceIDUsageDescription</key><string>y</string></dict></plist>");

  const DetectedDataProfile profile = SDKDetector::detect(project, "tides", detectedAt);

  EXPECT_EQ(profile.pkg, "com.example.tides");
  EXPECT_EQ(profile.unknownSdks, (std::vector<std::string>{"flutter"}));
  EXPECT_EQ(profile.localOnlySdks, (std::vector<std::string>{"shared_preferences"}));
  EXPECT_TRUE(profile.parseFailures.empty());

  const DetectedCategory* device = categoryNamed(profile, "device_id");
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->shared);
  EXPECT_EQ(device->purposes, (std::vector<std::string>{"analytics", "app_functionality", "advertising_or_marketing",
                                                        "fraud_prevention_security_compliance"}));
  EXPECT_EQ(device->attributions.size(), 2u);

  const DetectedCategory* location = categoryNamed(profile, "approximate_location");
  ASSERT_TRUE(location);
  EXPECT_TRUE(location->collected && location->shared);
  EXPECT_EQ(location->purposes, (std::vector<std::string>{"advertising_or_marketing", "analytics",
                                                          "fraud_prevention_security_compliance", "app_functionality"}));
  EXPECT_EQ(location->attributions.back(),
            (DetectedAttribution{"permission", "android.permission.ACCESS_COARSE_LOCATION", std::nullopt}));

  const DetectedCategory* photos = categoryNamed(profile, "photos");
  ASSERT_TRUE(photos);
  EXPECT_FALSE(photos->shared);
  EXPECT_EQ(photos->purposes, (std::vector<std::string>{"app_functionality"}));
  EXPECT_FALSE(categoryNamed(profile, "contacts")) << "the API-level variant is not read";
  ASSERT_TRUE(categoryNamed(profile, "auth_info"));
  EXPECT_EQ(categoryNamed(profile, "auth_info")->attributions[0].name, "NSFaceIDUsageDescription");

  const JSONValue json = profile.toJSON();
  EXPECT_EQ(*json["pkg"], JSONValue("com.example.tides"));
  EXPECT_EQ(*json["detectedAt"], JSONValue("2025-05-01T10:00:00Z"));
}

TEST(SDKDetectorTest, UnreadableFilesAreReportedAndEntitiesAreNeverExpanded) {
  test::TempDir dir;
  const fs::path project = dir.path();
  test::writeFile(project / "pubspec.yaml", "name: tides\ndependencies:\n");
  test::writeFile(project / "android/app/src/main/AndroidManifest.xml",
                  manifestWith("<uses-permission android:name=\"android.permission.CAMERA\">\n"));
  test::writeFile(project / "ios/Runner/Info.plist", std::string("bplist00\xff\xfe\x01", 11));

  const DetectedDataProfile profile = SDKDetector::detect(project, "tides", detectedAt);
  EXPECT_EQ(profile.parseFailures,
            (std::vector<std::string>{"pubspec.yaml (no parseable dependencies map)",
                                      "android/app/src/main/AndroidManifest.xml (not well-formed XML)",
                                      "ios/Runner/Info.plist (not a readable property list)"}));
  EXPECT_TRUE(profile.categories.empty());

  const std::string laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE manifest [<!ENTITY a \"android.permission.CAMERA\">]>\n"
      "<manifest xmlns:android=\"x\"><uses-permission android:name=\"&a;\"/></manifest>";
  EXPECT_FALSE(SDKDetector::manifestPermissions(laughs));
  const std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE manifest [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n"
      "<manifest><uses-permission android:name=\"&e;\"/></manifest>";
  EXPECT_FALSE(SDKDetector::manifestPermissions(external));
  EXPECT_EQ(SDKDetector::manifestPermissions(manifestWith("<uses-permission android:name=\"p\"/>")),
            (std::vector<std::string>{"p"}));

  test::writeFile(project / "pubspec.yaml", ": : :\n  - [");
  EXPECT_EQ(SDKDetector::parseFailures(project).front(), "pubspec.yaml (not a readable YAML map)");
}

}  // namespace
}  // namespace tw
