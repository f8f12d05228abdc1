// The fastlane scaffolds, the golden templates and the Appfile and xcconfig writers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TWDomain/Appfile.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Signing/FastlaneScaffold.hpp"
#include "TWDomain/Signing/IosTeamXcconfig.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;

// TW_UPDATE_GOLDEN=1 rewrites the golden files from the templates after a deliberate change.
void expectGolden(const std::string& name, const std::string& text) {
  const fs::path golden = fs::path(TW_FIXTURES_DIR) / "signing" / name;
  if (std::getenv("TW_UPDATE_GOLDEN")) writeText(golden, text);
  EXPECT_EQ(text, readText(golden)) << name << " differs from its golden file";
}

TEST(FastlaneTemplatesGolden, FastfilesAndGemfilesMatchTheirGoldenFiles) {
  expectGolden("Fastfile.android.golden", FastlaneTemplates::androidFastfile());
  expectGolden("Fastfile.ios.golden", FastlaneTemplates::iosFastfile());
  expectGolden("Gemfile.android.golden", FastlaneTemplates::androidGemfile());
  expectGolden("Gemfile.ios.golden", FastlaneTemplates::iosGemfile());
}

struct ScaffoldProject : ::testing::Test {
  testsupport::TempFolder folder{"tw-scaffold"};
  fs::path project = folder / "app";
  void SetUp() override {
    writeText(project / "pubspec.yaml", "name: app\n");
    writeText(project / "android/app/build.gradle", "android {\n    defaultConfig {\n        applicationId 'com.example.app'\n    }\n}\n");
    writeText(project / "ios/Runner.xcodeproj/project.pbxproj",
              "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.example.app;\n};\n");
  }
};

TEST_F(ScaffoldProject, AndroidWritesThenReportsUnchangedAndKeepsAUsersEdit) {
  const std::string key = (folder / "play key.json").string();
  const auto first = AndroidFastlaneScaffold::scaffold(project, key, false);
  ASSERT_EQ(first.files.size(), 3u);
  for (const auto& file : first.files) EXPECT_EQ(file.status, ScaffoldFileStatus::written) << file.relPath;
  EXPECT_EQ(first.files[0].relPath, "android/fastlane/Appfile");
  EXPECT_TRUE(first.fullyScaffolded);
  EXPECT_EQ(first.packageName, "com.example.app");
  EXPECT_EQ(readText(project / "android/fastlane/Appfile"),
            "json_key_file(\"" + key + "\")\npackage_name(\"com.example.app\")\n");
  EXPECT_EQ(ProjectReader::androidFastfileVersion(project), 1);
  EXPECT_EQ(ProjectReader::androidLanes(project),
            (std::vector<std::string>{"build_aab", "preflight", "first_release", "internal", "beta", "production",
                                      "promote_to_production", "metadata_only", "init_metadata"}));

  const auto second = AndroidFastlaneScaffold::scaffold(project, key, false);
  for (const auto& file : second.files) EXPECT_EQ(file.status, ScaffoldFileStatus::unchanged) << file.relPath;

  writeText(project / "android/Gemfile", "mine\n");
  const auto third = AndroidFastlaneScaffold::scaffold(project, key, false);
  EXPECT_EQ(third.files[2].status, ScaffoldFileStatus::conflict);
  EXPECT_FALSE(third.fullyScaffolded);
  EXPECT_EQ(readText(project / "android/Gemfile"), "mine\n");
  EXPECT_EQ(AndroidFastlaneScaffold::scaffold(project, key, true).files[2].status, ScaffoldFileStatus::written);
}

TEST_F(ScaffoldProject, AnAppfileThatCannotBeWrittenIsSkippedWithItsReason) {
  struct Case {
    std::optional<std::string> key;
    std::string reason;
  };
  const std::string tail =
      ", which fastlane's Ruby Appfile can't hold — move the key to a folder without it and choose it again in "
      "Settings → Keys & credentials";
  const Case cases[] = {
      {std::nullopt, "no Play service-account JSON configured — choose it in Settings → Keys & credentials"},
      {"/k/a\"b.json", "the Play service-account path contains a double quote" + tail},
      {"/k/a\\b.json", "the Play service-account path contains a backslash" + tail},
      {"/k/#{x}.json", "the Play service-account path contains \"#{\"" + tail},
      {"/k/a\tb.json", "the Play service-account path contains a control character" + tail},
  };
  for (const Case& c : cases) {
    const auto response = AndroidFastlaneScaffold::scaffold(project, c.key, false);
    ASSERT_EQ(response.files.size(), 3u);
    EXPECT_EQ(response.files[0].status, ScaffoldFileStatus::skipped);
    EXPECT_EQ(response.files[0].reason, c.reason);
    EXPECT_FALSE(response.fullyScaffolded);
  }
  EXPECT_FALSE(fs::exists(project / "android/fastlane/Appfile"));
}

TEST_F(ScaffoldProject, IosScaffoldIsReadyForDeployOnceSigningIsThere) {
  const auto response = IosFastlaneScaffold::scaffold(project, false);
  EXPECT_EQ(response.bundleId, "com.example.app");
  EXPECT_TRUE(response.fullyScaffolded);
  const IosSetupReadiness readiness = IosSetupReadiness::evaluate(project, true);
  EXPECT_TRUE(readiness.fastlaneOk()) << readiness.summaryLine();
  EXPECT_EQ(readiness.fastfileVersion, 5);
  EXPECT_TRUE(IosFastlaneScaffold::scaffold(folder / "none", false).files.empty());
}

TEST_F(ScaffoldProject, JsonKeyFileIsTheFirstExistingFileTheAppfileNames) {
  testsupport::ScopedEnv home("HOME", folder.str());
  writeText(folder / "key.json", "{}");
  writeText(project / "android/fastlane/Appfile",
            "json_key_file(\"/missing.json\")\njson_key_file ('~/key.json')\n# json_key_file('~/key.json')\n"
            "  json_key_file('~/key.json')\n");
  EXPECT_EQ(AndroidFastlaneScaffold::readJsonKeyFile(project), (folder / "key.json").string());
  writeText(project / "android/fastlane/Appfile", "json_key_file ('~/key.json')\n");
  EXPECT_EQ(AndroidFastlaneScaffold::readJsonKeyFile(project), std::nullopt);
}

TEST(AppfileWriter, EveryValueIsCheckedBeforeItReachesTheRubyFile) {
  struct Case {
    IosAppIdentity identity;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {{"com.example.app", "me@example.com", "ABCDE12345", std::nullopt}, std::nullopt},
      {{"com.example.app", "me@example.com", "abcde12345", std::nullopt}, "team_id must be 10 uppercase alphanumerics, got 'abcde12345'"},
      {{"com.example.app", "me@example.com", "ABCDE1234", std::nullopt}, "team_id must be 10 uppercase alphanumerics, got 'ABCDE1234'"},
      {{"com.example.app", "me@example.com", "ABCDE12345", ""}, "itc_team_id must be 10 uppercase alphanumerics, got ''"},
      {{"com.example.app", "me@examplecom", "ABCDE12345", std::nullopt}, "apple_id must look like an email, got 'me@examplecom'"},
      {{"com.example.app", "m\"e@example.com", "ABCDE12345", std::nullopt}, "apple_id must look like an email, got 'm\"e@example.com'"},
      {{"com.example.app", "me@example.com\n", "ABCDE12345", std::nullopt}, "apple_id must look like an email, got 'me@example.com\n'"},
      {{"ab", "me@example.com", "ABCDE12345", std::nullopt}, "app_identifier looks malformed: 'ab'"},
      {{".com.example", "me@example.com", "ABCDE12345", std::nullopt}, "app_identifier looks malformed: '.com.example'"},
  };
  for (const Case& c : cases) {
    try {
      Appfile::validate(c.identity);
      EXPECT_FALSE(c.message) << *c.message;
    } catch (const Appfile::ValidationError& error) {
      EXPECT_EQ(std::string(error.what()), c.message.value_or("(valid)"));
    }
  }
}

TEST(AppfileWriter, WritesOnceRefusesADifferentFileAndRoundTrips) {
  testsupport::TempFolder folder("tw-appfile");
  const IosAppIdentity identity{"com.example.app", "me@example.com", "ABCDE12345", std::nullopt};
  const fs::path written = Appfile::write(folder.root(), identity, false);
  EXPECT_EQ(readText(written), "app_identifier(\"com.example.app\")\napple_id(\"me@example.com\")\nteam_id(\"ABCDE12345\")\n"
                               "itc_team_id(\"ABCDE12345\")\n");
  EXPECT_EQ(Appfile::load(folder.root()), (IosAppIdentity{"com.example.app", "me@example.com", "ABCDE12345", "ABCDE12345"}));
  EXPECT_EQ(Appfile::conflict(folder.root(), identity), std::nullopt);
  const IosAppIdentity other{"com.example.other", "me@example.com", "ABCDE12345", std::nullopt};
  ASSERT_TRUE(Appfile::conflict(folder.root(), other));
  EXPECT_THROW(Appfile::write(folder.root(), other, false), Appfile::AppfileConflict);
  Appfile::write(folder.root(), other, true);
  EXPECT_EQ(Appfile::load(folder.root())->appIdentifier, "com.example.other");
}

TEST(IosTeamXcconfigWriter, WritesOnlyWhereXcodeNamesNoTeam) {
  testsupport::TempFolder folder("tw-xcconfig");
  writeText(folder / "ios/Flutter/Release.xcconfig", "#include \"Generated.xcconfig\"\n");
  EXPECT_FALSE(IosTeamXcconfig::write("abcde12345", folder.root(), std::string("ZZZZZ99999")));
  EXPECT_TRUE(IosTeamXcconfig::write(" abcde12345 ", folder.root(), std::nullopt));
  EXPECT_EQ(readText(folder / "ios/Flutter/Release.xcconfig"),
            "#include \"Generated.xcconfig\"\nDEVELOPMENT_TEAM = ABCDE12345\n");
  EXPECT_FALSE(fs::exists(folder / "ios/Flutter/Debug.xcconfig"));
  EXPECT_EQ(IosTeamXcconfig::read(folder.root()), "ABCDE12345");
  EXPECT_FALSE(IosTeamXcconfig::write("ABCDE12345", folder.root(), std::nullopt));
  writeText(folder / "ios/Flutter/Release.xcconfig", "DEVELOPMENT_TEAM=$(OTHER)\nX = 1\n");
  EXPECT_TRUE(IosTeamXcconfig::write("ABCDE12345", folder.root(), std::nullopt));
  EXPECT_EQ(readText(folder / "ios/Flutter/Release.xcconfig"), "DEVELOPMENT_TEAM = ABCDE12345\nX = 1\n");
  EXPECT_FALSE(IosTeamXcconfig::write("bad team", folder.root(), std::nullopt));
}

}  // namespace
}  // namespace tw
