#include <gtest/gtest.h>

#include "TWDomain/Firebase/FirebaseWirer.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeText;

std::vector<std::string> detailList(const WireReport& report, const std::string& key) {
  return std::get<std::vector<std::string>>(report.detail.at(key));
}

TEST(FirebaseGradleWiring, ModernKotlinScriptBothBlocksThenAlreadyWired) {
  TempFolder project;
  writeText(project.root() / "android/settings.gradle.kts",
            "plugins {\n    id(\"dev.flutter.flutter-plugin-loader\") version \"1.0.0\"\n}\n");
  writeText(project.root() / "android/app/build.gradle.kts", "plugins {\r\n    id(\"com.android.application\")\r\n}\r\n");
  const WireReport report = FirebaseWirer::wireAndroidGradle(project.root());
  EXPECT_TRUE(report.changed);
  EXPECT_EQ(report.summary.rfind("android gradle (modern-kts) — added ", 0), 0u);
  EXPECT_EQ(detailList(report, "settings_added"),
            (std::vector<std::string>{"com.google.gms.google-services", "com.google.firebase.crashlytics"}));
  EXPECT_EQ(readText(project.root() / "android/settings.gradle.kts"),
            "plugins {\n    id(\"dev.flutter.flutter-plugin-loader\") version \"1.0.0\"\n"
            "    id(\"com.google.gms.google-services\") version \"4.4.2\" apply false\n"
            "    id(\"com.google.firebase.crashlytics\") version \"3.0.2\" apply false\n}\n");
  // The CRLF line end of the block's last line stays, so an empty line comes first; the added
  // lines end with a bare line feed.
  EXPECT_EQ(readText(project.root() / "android/app/build.gradle.kts"),
            "plugins {\r\n    id(\"com.android.application\")\r\n\n    id(\"com.google.gms.google-services\")\n"
            "    id(\"com.google.firebase.crashlytics\")\n}\r\n");

  const WireReport again = FirebaseWirer::wireAndroidGradle(project.root());
  EXPECT_EQ(again, (WireReport{false, "android gradle — google-services + crashlytics plugins already wired", std::nullopt, {}}));
}

TEST(FirebaseGradleWiring, ModernGroovyWithKotlinAppAndSortedSummary) {
  TempFolder project;
  writeText(project.root() / "android/settings.gradle", "plugins {\n    id \"com.android.application\" version \"8.1.0\" apply false\n}\n");
  writeText(project.root() / "android/app/build.gradle.kts", "plugins {\n    id(\"kotlin-android\")\n}\n");
  const WireReport report = FirebaseWirer::wireAndroidGradle(project.root());
  EXPECT_EQ(report.summary,
            "android gradle (modern-groovy) — added com.google.firebase.crashlytics, com.google.gms.google-services");
  EXPECT_NE(readText(project.root() / "android/settings.gradle").find("    id \"com.google.gms.google-services\" version \"4.4.2\" apply false"),
            std::string::npos);
  EXPECT_NE(readText(project.root() / "android/app/build.gradle.kts").find("    id(\"com.google.gms.google-services\")\n"),
            std::string::npos);
  EXPECT_FALSE(FirebaseWirer::wireAndroidGradle(project.root()).changed);
}

TEST(FirebaseGradleWiring, LegacyGroovyClasspathsAndApplyLines) {
  TempFolder project;
  writeText(project.root() / "android/build.gradle", "buildscript {\n    repositories { google() }\n}\n");
  writeText(project.root() / "android/app/build.gradle",
            "apply plugin: 'com.android.application'\napply plugin: 'kotlin-android'\n\nandroid {}\n");
  const WireReport report = FirebaseWirer::wireAndroidGradle(project.root());
  EXPECT_EQ(report.summary, "android gradle (legacy-groovy) — wired google-services + crashlytics");
  EXPECT_EQ(readText(project.root() / "android/build.gradle"),
            "buildscript {\n    repositories { google() }\n\n    dependencies {\n"
            "        classpath 'com.google.gms:google-services:4.4.2'\n"
            "        classpath 'com.google.firebase:firebase-crashlytics-gradle:3.0.2'\n    }\n}\n");
  EXPECT_EQ(readText(project.root() / "android/app/build.gradle"),
            "apply plugin: 'com.android.application'\napply plugin: 'kotlin-android'\n"
            "apply plugin: 'com.google.gms.google-services'\napply plugin: 'com.google.firebase.crashlytics'\n\nandroid {}\n");
  EXPECT_EQ(FirebaseWirer::wireAndroidGradle(project.root()).summary, "android gradle — already wired");

  TempFolder noScript;
  writeText(noScript.root() / "android/build.gradle", "allprojects {}\n");
  writeText(noScript.root() / "android/app/build.gradle", "android {}\n");
  EXPECT_EQ(FirebaseWirer::wireAndroidGradle(noScript.root()).skippedReason, "no-buildscript-block");
  EXPECT_EQ(readText(noScript.root() / "android/app/build.gradle"), "android {}\n");
}

TEST(FirebaseGradleWiring, StylesThatAreSkippedAndTheHealAfterwards) {
  TempFolder legacyKts;
  writeText(legacyKts.root() / "android/build.gradle.kts", "\n");
  const WireReport skipped = FirebaseWirer::wireAndroidGradle(legacyKts.root());
  EXPECT_EQ(skipped.skippedReason, "unsupported-gradle-style");
  EXPECT_EQ(std::get<std::string>(skipped.detail.at("style")), "legacy-kts");

  TempFolder indented;
  writeText(indented.root() / "android/settings.gradle.kts", "  plugins {\n  }\n");
  EXPECT_EQ(FirebaseWirer::wireAndroidGradle(indented.root()).skippedReason, "unknown-gradle-style");

  TempFolder wiredButOld;
  writeText(wiredButOld.root() / "android/settings.gradle.kts",
            "plugins {\n    id(\"com.google.gms.google-services\") version \"4.3.15\" apply false\n"
            "    id(\"com.google.firebase.crashlytics\") version \"3.0.2\" apply false\n}\n");
  writeText(wiredButOld.root() / "android/app/build.gradle.kts",
            "plugins {\n    // com.google.gms.google-services\n    id(\"com.google.firebase.crashlytics\")\n}\n");
  const WireReport report = FirebaseWirer::wireAndroidGradle(wiredButOld.root());
  EXPECT_FALSE(report.changed);  // already wired (the id in a comment counts), while the heal rewrote the file
  EXPECT_NE(readText(wiredButOld.root() / "android/settings.gradle.kts").find("version \"4.4.2\""), std::string::npos);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(FirebaseReleaseMinifyHeal, InsertsTheSwitchesUnlessTheProjectChoseThem) {
  TempFolder project;
  writeText(project.root() / "android/app/build.gradle.kts",
            "android {\n    buildTypes {\n        release {\n            signingConfig = signingConfigs.getByName(\"debug\")\n"
            "        }\n    }\n}\n");
  WireReport report = FirebaseWirer::healReleaseMinify(project.root());
  EXPECT_EQ(report.summary, "android release R8 disabled — inserted isMinifyEnabled, isShrinkResources");
  EXPECT_EQ(std::get<std::string>(report.detail.at("file")), "android/app/build.gradle.kts");
  EXPECT_EQ(readText(project.root() / "android/app/build.gradle.kts"),
            "android {\n    buildTypes {\n        release {\n            isMinifyEnabled = false\n"
            "            isShrinkResources = false\n            signingConfig = signingConfigs.getByName(\"debug\")\n"
            "        }\n    }\n}\n");
  EXPECT_EQ(FirebaseWirer::healReleaseMinify(project.root()).summary, "android release minification already disabled");

  struct Case {
    const char* release;
    const char* expectedBlock;  // or the skip code, for a skip
    bool skip;
  };
  const Case cases[] = {
      {"release { minifyEnabled true }", "explicit-minify-enabled", true},
      {"release {\n        // minifyEnabled true\n        shrinkResources false\n    }",
       "release {\n        minifyEnabled false\n        // minifyEnabled true\n        shrinkResources false\n    }", false},
      {"release {}", "release {\n        minifyEnabled false\n        shrinkResources false\n    }", false},
      {"release { signingConfig signingConfigs.debug }",
       "release {\n minifyEnabled false\n shrinkResources false\n signingConfig signingConfigs.debug\n}", false},
  };
  for (const Case& c : cases) {
    TempFolder groovy;
    const std::string file = std::string("android {\n  buildTypes {\n    ") + c.release + "\n  }\n}\n";
    writeText(groovy.root() / "android/app/build.gradle", file);
    report = FirebaseWirer::healReleaseMinify(groovy.root());
    if (c.skip) {
      EXPECT_EQ(report.skippedReason, c.expectedBlock) << c.release;
      EXPECT_EQ(readText(groovy.root() / "android/app/build.gradle"), file);
      continue;
    }
    EXPECT_TRUE(report.changed) << c.release;
    EXPECT_NE(readText(groovy.root() / "android/app/build.gradle").find(c.expectedBlock), std::string::npos)
        << readText(groovy.root() / "android/app/build.gradle");
  }
  TempFolder none;
  writeText(none.root() / "android/app/build.gradle", "android {\n  // buildTypes {\n}\n");
  EXPECT_EQ(FirebaseWirer::healReleaseMinify(none.root()).skippedReason, "no-buildtypes");
}

}  // namespace
}  // namespace tw
