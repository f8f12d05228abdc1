// Layouts seen in real Flutter projects, each read the way the project's own build reads it.
#include <gtest/gtest.h>

#include <algorithm>

#include "DomainTestSupport.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/DeployChecks/ExportCompliance.hpp"
#include "TWDomain/Firebase/FirebaseService.hpp"
#include "TWDomain/GradleApplicationId.hpp"
#include "TWDomain/Guides/IosBootstrapAudit.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "TWDomain/XcodeBuildSettings.hpp"

using namespace tw;
using tw::test::TempDir;
using tw::test::writeFile;
namespace fs = std::filesystem;

namespace {

fs::path layout(const TempDir& dir, const std::string& name) {
  fs::path project = dir / name;
  tw::test::copyFixtureFrom("real-layouts", name, project);
  return project;
}

fs::path iosLayout(const TempDir& dir, const std::string& name) {
  fs::path project = dir / name;
  tw::test::copyFixtureFrom("ios-projects", name, project);
  return project;
}

std::vector<std::string> titles(const IosBootstrapAudit::Findings& findings) {
  std::vector<std::string> out;
  for (const auto& finding : findings) out.push_back(finding.title);
  return out;
}

bool anyTitleContains(const IosBootstrapAudit::Findings& findings, const std::string& part) {
  return std::any_of(findings.begin(), findings.end(),
                     [&](const auto& finding) { return finding.title.find(part) != std::string::npos; });
}

}  // namespace

TEST(RealProjectLayout, AndroidIdFromAStringVariableOfTheSameBuildFile) {
  struct Case {
    const char* layout;
    const char* id;
  };
  const Case cases[] = {
      {"android_id_def", "deckers.thibault.aves"},
      {"android_id_kts_val", "org.tidewell.harbor.app"},
      {"android_id_ext", "org.tidewell.lighthouse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    TempDir dir;
    fs::path project = layout(dir, c.layout);
    EXPECT_EQ(ProjectReader::androidApplicationId(project), c.id);
    EXPECT_EQ(ProjectReader::readSummary(project, {}).androidApplicationId, c.id);
    EXPECT_EQ(FirebaseService::appState(project).androidPackage, c.id);
  }
}

TEST(RealProjectLayout, AnAndroidIdThatIsNoPlainStringStaysUnknownWithItsReason) {
  TempDir dir;
  fs::path project = layout(dir, "android_id_unresolved");
  EXPECT_EQ(ProjectReader::androidApplicationId(project), std::nullopt);
  GradleApplicationId read = GradleApplicationId::read(project);
  EXPECT_EQ(read.id, std::nullopt);
  EXPECT_EQ(read.unknownReason, "applicationId is set from flavorConfig.applicationId, which is not a plain string "
                                "defined earlier in android/app/build.gradle");

  struct Case {
    const char* text;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"applicationId rootProject.ext.appId\n", std::nullopt},
      {"def late = 'x'\napplicationId later\ndef later = \"com.after\"\n", std::nullopt},
      {"def a = b\ndef b = a\napplicationId a\n", std::nullopt},
      {"def base = \"com.x\"\napplicationId \"${base}.${suffix}\"\n", std::nullopt},
      {"def id = 'com.first'\nid = 'com.second'\ndef id2 = id\napplicationId id2\n", "com.second"},
      {"applicationId 'com.single.$notATemplate'\n", "com.single.$notATemplate"},
      {"applicationIdSuffix \".dev\"\napplicationId = \"com.plain\"\n", "com.plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GradleApplicationId fromText = GradleApplicationId::fromText(c.text, "build.gradle");
    EXPECT_EQ(fromText.id, c.id);
    EXPECT_EQ(fromText.unknownReason.has_value(), !c.id.has_value());
  }
}

TEST(RealProjectLayout, BundleIdFromTheXcconfigTheRunnerTargetIsBasedOn) {
  TempDir dir;
  fs::path project = iosLayout(dir, "base_xcconfig_runner");
  EXPECT_EQ(ProjectReader::pbxprojBundleId(project), "com.tidewell.harbor");
  auto readiness = IosSetupReadiness::evaluate(project, true);
  EXPECT_TRUE(readiness.pbxprojBundle.isOk()) << readiness.summaryLine();
}

TEST(RealProjectLayout, TheRunnerTargetsOwnSettingsAndInfoPlistServeEveryAudit) {
  TempDir dir;
  fs::path project = iosLayout(dir, "base_xcconfig_runner");
  const fs::path releasePlist = project / "ios/Runner/Info-Release.plist";
  EXPECT_EQ(XcodeBuildSettings::runnerInfoPlist(project), releasePlist);

  // The project-wide 11.0 and the test target's 11.0 come first in the file; the Runner says 12.0.
  EXPECT_EQ(XcodeBuildSettings::runnerSetting(project, "IPHONEOS_DEPLOYMENT_TARGET").text, "12.0");
  EXPECT_FALSE(anyTitleContains(IosBootstrapAudit::checkProject(project, "com.tidewell.harbor"), "IPHONEOS_DEPLOYMENT_TARGET"));

  // A team set only for device builds is the target's team.
  auto signing = ProjectReader::iosSigningStatus(project, true, false);
  ASSERT_TRUE(signing);
  EXPECT_EQ(signing->teamId, "ABCDE12345");
  EXPECT_TRUE(IosSetupReadiness::evaluate(project, true).pbxprojTeam.isOk());

  // The plist of the configuration, not a Runner/Info.plist the target does not use.
  EXPECT_TRUE(IosBootstrapAudit::checkPermissions(project).empty());
  EXPECT_EQ(ExportCompliance::audit("harbor", project).currentPlistValue, false);
  EXPECT_EQ(QuestionnairesService::plistNonExemptEncryption(project), false);

  // A stale Runner/Info.plist beside them changes nothing.
  writeFile(project / "ios/Runner/Info.plist", "<plist><dict></dict></plist>");
  EXPECT_EQ(XcodeBuildSettings::runnerInfoPlist(project), releasePlist);
  EXPECT_TRUE(IosBootstrapAudit::checkPermissions(project).empty());
}

TEST(RealProjectLayout, AppfileValuesFromTheEnvironmentAreSet) {
  TempDir dir;
  fs::path project = layout(dir, "appfile_env");
  auto identity = Appfile::parse(project);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->appIdentifier, "com.tidewell.harbor");
  EXPECT_EQ(identity->fromEnvironment, (std::map<std::string, std::string>{{"apple_id", "APPLE_ID"}, {"team_id", "TEAM_ID"}}));
  EXPECT_EQ(identity->shown("apple_id", identity->appleId), "from the environment (APPLE_ID)");

  auto readiness = IosSetupReadiness::evaluate(project, true);
  EXPECT_TRUE(readiness.appfile.isOk());
  auto findings = IosBootstrapAudit::checkSigning(project, "com.tidewell.harbor");
  EXPECT_FALSE(anyTitleContains(findings, "is missing fields")) << ::testing::PrintToString(titles(findings));
  ASSERT_TRUE(anyTitleContains(findings, "takes apple_id (APPLE_ID), team_id (TEAM_ID) from the environment"));
  for (const auto& finding : findings) {
    if (finding.title.find("from the environment") != std::string::npos) {
      EXPECT_EQ(finding.severity, IosBootstrapAudit::Severity::polish);
    }
  }
}

TEST(RealProjectLayout, FirebaseConfigurationPerFlavorAndAnAndroidBranchThatPicksTheIosUnit) {
  TempDir dir;
  fs::path project = layout(dir, "flavors");
  auto pubspec = ProjectReader::readPubspec(project);
  EXPECT_TRUE(ProjectReader::androidFirebaseWired(pubspec, project));
  EXPECT_TRUE(ProjectReader::iosFirebaseWired(pubspec, project));
  auto state = FirebaseService::appState(project);
  EXPECT_TRUE(state.hasAndroidConfig);
  EXPECT_TRUE(state.hasIosConfig);
  EXPECT_TRUE(IosBootstrapAudit::checkFirebase(project, "com.tidewell.harbor.prod").size() == 1);  // only F3
  EXPECT_TRUE(anyTitleContains(IosBootstrapAudit::checkFirebase(project, "com.other"), "BUNDLE_ID does not match"));

  EXPECT_TRUE(ProjectReader::dartUsesIosAds(project / "lib"));
  EXPECT_TRUE(ProjectReader::iosAdmobWired(pubspec, project));
  EXPECT_FALSE(anyTitleContains(IosBootstrapAudit::checkAdmob(project), "Platform.isIOS"));

  // An Android branch with one unit picks nothing for iOS.
  writeFile(project / "lib/ad_units.dart",
            "final id = Platform.isAndroid ? 'ca-app-pub-3940256099942544/6300978111' : '';\n");
  EXPECT_FALSE(ProjectReader::dartUsesIosAds(project / "lib"));
}

TEST(RealProjectLayout, FirebaseProjectIdFromFirebasercThenTheConfigurationFiles) {
  TempDir dir;
  fs::path project = layout(dir, "flavors");
  EXPECT_EQ(ProjectReader::firebaseProjectId(project), "harbor-dev");
  EXPECT_EQ(FirebaseService::appState(project).firebaseProjectId, "harbor-dev");

  writeFile(project / "android/app/google-services.json", R"({"project_info": {"project_id": "harbor-main"}})");
  EXPECT_EQ(ProjectReader::firebaseProjectId(project), "harbor-main");

  fs::remove_all(project / "android");
  EXPECT_EQ(ProjectReader::firebaseProjectId(project), "harbor-ios-dev");

  writeFile(project / ".firebaserc", R"({"projects": {"default": " harbor-rc\n"}})");
  EXPECT_EQ(ProjectReader::firebaseProjectId(project), "harbor-rc");
}

TEST(RealProjectLayout, PrivacyPolicyUrlFromTheIosListing) {
  TempDir dir;
  fs::path project = layout(dir, "privacy_listing");
  EXPECT_EQ(ProjectReader::privacyPolicyUrl(project), "https://tidewell.example/harbor/privacy");
  EXPECT_TRUE(ProjectReader::readSummary(project, {}).health.privacy);
  EXPECT_TRUE(IosBootstrapAudit::checkPrivacy(project).empty());

  // The address answers.json records comes first; a listing value that is no address does not count.
  writeFile(project / "answers.json", R"({"publishing": {"privacy_policy_url": "https://answers.example/p"}})");
  EXPECT_EQ(ProjectReader::privacyPolicyUrl(project), "https://answers.example/p");
  fs::remove(project / "answers.json");
  for (const char* locale : {"en-US", "de-DE"})
    writeFile(project / "ios/fastlane/metadata" / locale / "privacy_url.txt", "__REVIEW__\n");
  EXPECT_EQ(ProjectReader::privacyPolicyUrl(project), std::nullopt);
  EXPECT_EQ(IosBootstrapAudit::checkPrivacy(project).size(), 1u);
}
