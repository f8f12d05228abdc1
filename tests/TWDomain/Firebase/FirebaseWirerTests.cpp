#include <gtest/gtest.h>

#include "TWDomain/Firebase/FirebaseWirer.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeText;

// Runs a wirer twice: the second run must find nothing left to do.
template <class Wire>
WireReport wireTwice(const Wire& wire) {
  const WireReport first = wire();
  const WireReport second = wire();
  EXPECT_FALSE(second.changed) << second.summary;
  return first;
}

TEST(FirebaseWirerVersions, HealRaisesGoogleServicesOnlyForCrashlyticsThree) {
  struct Case {
    const char* googleServices;
    const char* crashlytics;
    bool healed;
  };
  for (const Case& c : {Case{"4.3.15", "3.0.2", true}, Case{"4.4", "3.0.0", true}, Case{"4.4.1", "3.0.2", false},
                        Case{"4.5.0", "3.0.2", false}, Case{"4.3.15", "2.9.9", false}}) {
    TempFolder project;
    const std::string settings = std::string("plugins {\n    id(\"com.google.gms.google-services\") version \"") +
                                 c.googleServices + "\" apply false\n    id(\"com.google.firebase.crashlytics\") version \"" +
                                 c.crashlytics + "\" apply false\n}\n";
    writeText(project.root() / "android/settings.gradle.kts", settings);
    const WireReport report = FirebaseWirer::healGoogleServicesVersion(project.root());
    EXPECT_EQ(report.changed, c.healed) << c.googleServices << " " << c.crashlytics;
    if (!c.healed) continue;
    EXPECT_EQ(report.summary, std::string("google-services ") + c.googleServices +
                                  " → 4.4.2 (required by crashlytics gradle plugin v3)");
    EXPECT_EQ(std::get<std::string>(report.detail.at("file")), "android/settings.gradle.kts");
    EXPECT_NE(readText(project.root() / "android/settings.gradle.kts").find("version \"4.4.2\" apply false"),
              std::string::npos);
  }
  TempFolder split;
  writeText(split.root() / "android/settings.gradle", "plugins {\n    id \"com.google.gms.google-services\" version \"4.3.0\" apply false\n}\n");
  writeText(split.root() / "android/build.gradle", "classpath 'com.google.firebase:firebase-crashlytics-gradle:3.0.2'\n");
  EXPECT_FALSE(FirebaseWirer::healGoogleServicesVersion(split.root()).changed);
  TempFolder noAndroid;
  EXPECT_EQ(FirebaseWirer::healGoogleServicesVersion(noAndroid.root()).skippedReason, "no-android-dir");
}

TEST(FirebaseWirerProjectFiles, PubspecGetsTheMissingPackagesInsideDependencies) {
  TempFolder project;
  writeText(project.root() / "pubspec.yaml",
            "name: a\ndependencies:\n    flutter:\n      sdk: flutter\n    firebase_core: ^3.0.0\n# tools\n\n"
            "dev_dependencies:\n  firebase_analytics: any\n");
  const WireReport report = wireTwice([&] { return FirebaseWirer::wirePubspec(project.root(), true); });
  EXPECT_EQ(report.summary, "pubspec.yaml — added firebase_analytics, firebase_crashlytics");
  EXPECT_EQ(readText(project.root() / "pubspec.yaml"),
            "name: a\ndependencies:\n    flutter:\n      sdk: flutter\n    firebase_core: ^3.0.0\n"
            "    firebase_analytics: ^11.3.3\n    firebase_crashlytics: ^4.1.3\n# tools\n\n"
            "dev_dependencies:\n  firebase_analytics: any\n");

  writeText(project.root() / "pubspec.yaml", "name: a\ndependencies:\n");
  FirebaseWirer::wirePubspec(project.root(), false);
  EXPECT_EQ(readText(project.root() / "pubspec.yaml"),
            "name: a\ndependencies:\n  firebase_core: ^3.6.0\n  firebase_analytics: ^11.3.3\n");
  writeText(project.root() / "pubspec.yaml", "name: a\n");
  EXPECT_EQ(FirebaseWirer::wirePubspec(project.root(), true).skippedReason, "no-dependencies-block");
}

TEST(FirebaseWirerProjectFiles, MinSdkAndPodfileFloors) {
  TempFolder project;
  writeText(project.root() / "android/app/build.gradle", "defaultConfig {\r\n  minSdkVersion 19\r\n}\r\n");
  WireReport report = wireTwice([&] { return FirebaseWirer::wireAndroidMinSdk(project.root(), 21); });
  EXPECT_EQ(report.summary, "android minSdkVersion — minSdkVersion: 19→21");
  EXPECT_EQ(readText(project.root() / "android/app/build.gradle"), "defaultConfig {\r\n  minSdkVersion 21\r\n}\r\n");
  writeText(project.root() / "android/app/build.gradle.kts", "minSdk = flutter.minSdkVersion\n");
  report = FirebaseWirer::wireAndroidMinSdk(project.root(), 21);
  EXPECT_EQ(std::get<bool>(report.detail.at("uses_flutter_default")), true);

  struct PodCase {
    const char* podfile;
    const char* after;
    bool changed;
  };
  for (const PodCase& c : {PodCase{"  platform :ios, '12.0' # old\n", "  platform :ios, '13.0' # old\n", true},
                           PodCase{"platform :ios, '14.0'\n", "platform :ios, '14.0'\n", false},
                           PodCase{"platform :ios, '14.0.1'\n", "platform :ios, '13.0'\n", true},
                           PodCase{"# platform :ios, '12.0'\n", "platform :ios, '13.0'\n", true}}) {
    writeText(project.root() / "ios/Podfile", c.podfile);
    EXPECT_EQ(FirebaseWirer::wireIosPodfile(project.root(), "13.0").changed, c.changed) << c.podfile;
    EXPECT_EQ(readText(project.root() / "ios/Podfile"), c.after);
    EXPECT_FALSE(FirebaseWirer::wireIosPodfile(project.root(), "13.0").changed) << c.podfile;
  }
  EXPECT_EQ(FirebaseWirer::wireIosPodfile(project.root(), "13").summary, "skipped — invalid floor '13'");
}

TEST(FirebaseWirerProjectFiles, MainDartGetsTheStartupAndImports) {
  TempFolder project;
  writeText(project.root() / "lib/main.dart",
            "// app\nimport 'package:flutter/material.dart';\n\nvoid main() {\n  runApp(const MyApp());\n}\n");
  const WireReport report = wireTwice([&] { return FirebaseWirer::wireMainDart(project.root()); });
  EXPECT_EQ(report.summary, "main.dart — wired Firebase.initializeApp + error handlers");
  const std::string wired = readText(project.root() / "lib/main.dart");
  EXPECT_EQ(wired.rfind("// app\nimport 'package:firebase_core/firebase_core.dart';\n", 0), 0u) << wired;
  EXPECT_NE(wired.find("Future<void> main() async {\n  WidgetsFlutterBinding.ensureInitialized();"), std::string::npos);
  EXPECT_NE(wired.find("    return true;\n  };\n\n  runApp(const MyApp());\n}\n"), std::string::npos) << wired;

  for (const auto& [source, code] : std::vector<std::pair<std::string, std::string>>{
           {"void main() => runApp(const MyApp());\n", "unusual-main"},
           {"void main(List<String> args) {\n}\n", "unusual-main"},
           {"void main() {\n  print('{');\n}\n", "unparseable-main"}}) {
    writeText(project.root() / "lib/main.dart", source);
    EXPECT_EQ(FirebaseWirer::wireMainDart(project.root()).skippedReason, code) << source;
    EXPECT_EQ(readText(project.root() / "lib/main.dart"), source);
  }
}

}  // namespace
}  // namespace tw
