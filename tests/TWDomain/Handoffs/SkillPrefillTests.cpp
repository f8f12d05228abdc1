#include <gtest/gtest.h>

#include "TWDomain/Handoffs/SkillPrefill.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeText;

void writeAppfile(const fs::path& project, const std::string& team, const std::string& appleId) {
  writeText(project / "ios/fastlane/Appfile",
            "app_identifier(\"com.example.app\")\napple_id(\"" + appleId + "\")\nteam_id(\"" + team + "\")\n");
}

std::vector<std::string> prefillNames(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const std::string& path : paths) names.push_back(fs::path(path).filename().string());
  return names;
}

TEST(SkillPrefill, AndroidSigningProposesAKeystoreAndListsWhatExists) {
  TempDir keys;
  for (const char* name : {"b.jks", "a.keystore", "a.jks", "c.JKS"}) writeText(keys.path / name, "k");
  fs::create_directories(keys.path / "sub");
  writeText(keys.path / "sub/play.json", "{}");
  writeText(keys.path / "play.json", "{}");
  writeText(keys.path / "x.json", "{}");
  writeText(keys.path / "xy.json", "{}");
  TWPrefs prefs;
  prefs.defaultDname = TWPrefs::Dname{"Me", "Org", std::nullopt, std::nullopt, std::nullopt, "DE"};

  const auto prefill = SkillPrefill::signingAndroid("my_app", keys.path.string() + "///", keys.path.string() + "/*.json", prefs);
  EXPECT_EQ(prefill.keystorePath, keys.path.string() + "/my_app.jks");
  EXPECT_EQ(prefill.alias, "upload");
  EXPECT_EQ(prefillNames(prefill.existingKeystores), (std::vector<std::string>{"a.jks", "b.jks", "a.keystore"}));
  EXPECT_EQ(prefillNames(prefill.serviceAccountCandidates), (std::vector<std::string>{"play.json", "x.json", "xy.json"}));
  EXPECT_EQ(prefill.dname, prefs.defaultDname);

  EXPECT_EQ(SkillPrefill::signingAndroid("my_app", "~/Keystores/", std::nullopt, {}).keystorePath, "~/Keystores/my_app.jks");
  for (const char* folder : {"", "/"}) EXPECT_EQ(SkillPrefill::signingAndroid("a", folder, std::nullopt, {}).keystorePath, "");
  EXPECT_EQ(SkillPrefill::signingAndroid("a", "", std::nullopt, {}).dname, TWPrefs::Dname{});

  struct Glob {
    std::optional<std::string> glob;
    std::vector<std::string> names;
  };
  const std::vector<Glob> globs{
      {std::nullopt, {}},
      {"   ", {}},
      {keys.path.string() + "/?.json", {"x.json"}},
      {keys.path.string() + "/", {"play.json", "x.json", "xy.json"}},
      {keys.path.string() + "/play.json", {"play.json"}},
      {keys.path.string() + "/missing/*.json", {}},
      {keys.path.string() + "/x.json/*.json", {}},
      {keys.path.string() + "/(*).json", {}},
  };
  for (const Glob& g : globs)
    EXPECT_EQ(prefillNames(SkillPrefill::serviceAccountCandidates(g.glob)), g.names) << g.glob.value_or("(none)");
}

TEST(SkillPrefill, IosSigningTakesTheFirstFilledSource) {
  TempDir portfolio;
  const fs::path project = portfolio.path / "app";
  fs::create_directories(project / "ios");
  TWPrefs prefs;
  prefs.appleTeamId = "PREFSTEAM";
  prefs.appleIdEmail = "prefs@example.com";

  // No project setting and no Appfile: configuration (trimmed) before preferences.
  auto prefill = SkillPrefill::signingIos(project, std::nullopt, " CONFTEAM\n", std::nullopt, prefs, {});
  EXPECT_EQ(prefill.appleTeamId, "CONFTEAM");
  EXPECT_EQ(prefill.appleIdEmail, "prefs@example.com");
  EXPECT_EQ(prefill.bundleId, "");

  // The Appfile comes before both.
  writeAppfile(project, "APPFILETEAM", "appfile@example.com");
  prefill = SkillPrefill::signingIos(project, std::nullopt, "CONFTEAM", "conf@example.com", prefs, {});
  EXPECT_EQ(prefill.appleTeamId, "APPFILETEAM");
  EXPECT_EQ(prefill.appleIdEmail, "appfile@example.com");

  // With nothing else, the portfolio's most common value; ties go to the one sorting first.
  std::vector<fs::path> others;
  for (const char* team : {"X", "Y", "Y"}) {
    others.push_back(portfolio.path / ("other" + std::to_string(others.size())));
    writeAppfile(others.back(), team, std::string(team) + "@example.com");
  }
  fs::remove(project / "ios/fastlane/Appfile");
  prefill = SkillPrefill::signingIos(project, std::nullopt, std::nullopt, std::nullopt, {}, others);
  EXPECT_EQ(prefill.appleTeamId, "Y");
  EXPECT_EQ(prefill.appleIdEmail, "Y@example.com");
  EXPECT_EQ(SkillPrefill::mostCommonTeamId({others[0], others[1]}), "X");
  EXPECT_EQ(SkillPrefill::mostCommon({}), std::nullopt);
}

TEST(SkillPrefill, AppStoreConnectKeyFilesGiveOnlyTheirIds) {
  TempDir keys;
  writeText(keys.path / "a.json", R"({"keyId": "K1", "issuer_id": "I1", "private_key": "secret"})");
  writeText(keys.path / "b.json", R"({"key_id": 7, "keyId": "K2"})");
  writeText(keys.path / "c.json", "not json");
  writeText(keys.path / "d.json", "[1]");
  const auto found = SkillPrefill::ascApiKeys(keys.path.string() + "/*.json");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0], (SkillPrefill::AscApiKeyInfo{(keys.path / "a.json").string(), "a.json", "K1", "I1"}));
  EXPECT_EQ(found[1].keyId, "K2");
  EXPECT_EQ(found[1].issuerId, std::nullopt);
  EXPECT_EQ(found[2], (SkillPrefill::AscApiKeyInfo{(keys.path / "c.json").string(), "c.json", std::nullopt, std::nullopt}));
  EXPECT_EQ(found[3].keyId, std::nullopt);
}

TEST(SkillPrefill, FirebaseProposesWhatIsNotWiredYet) {
  TempDir project;
  writeText(project.path / ".firebaserc", R"({"projects": {"default": "  tides-prod \n"}})");
  writeText(project.path / "android/app/google-services.json", "{}");
  auto prefill = SkillPrefill::firebase(project.path);
  EXPECT_EQ(prefill, (SkillPrefill::FirebasePrefill{"tides-prod", true, false, true}));

  writeText(project.path / "pubspec.yaml", "name: tides\ndependencies:\n  firebase_core: any\n");
  fs::create_directories(project.path / "ios");
  writeText(project.path / ".firebaserc", R"({"projects": {"default": ""}})");
  prefill = SkillPrefill::firebase(project.path);
  EXPECT_EQ(prefill, (SkillPrefill::FirebasePrefill{"", false, true, true}));
  EXPECT_EQ(SkillPrefill::ReviewPromptPrefill{}, (SkillPrefill::ReviewPromptPrefill{"detect", "after_n_launches", 5, ""}));
  EXPECT_EQ(SkillPrefill::supportedSkills().size(), 6u);
}

TEST(SkillPrefill, EmailCheck) {
  for (const char* good : {"me@example.com", "  me@example.com\n", "a@b.c"}) EXPECT_TRUE(SkillPrefill::isValidEmail(good)) << good;
  for (const char* bad : {"me@example", "me@@example.com", "m e@example.com", "me@example.", "", "@x.y"})
    EXPECT_FALSE(SkillPrefill::isValidEmail(bad)) << bad;
}

TEST(SkillPrefill, AdUnitsAreFoundPerFormatAndPlatform) {
  TempDir project;
  EXPECT_TRUE(SkillPrefill::detectAdUnits(project.path).empty());
  fs::create_directories(project.path / "lib");
  EXPECT_TRUE(SkillPrefill::admobIos(project.path).adUnits.empty());

  writeText(project.path / "lib/ads/ad_ids.dart",
            "const bannerAndroid = 'ca-app-pub-111/1';\n"
            "const bannerIos = \"ca-app-pub-111/2\";\n"
            "const bannerAndroidAgain = 'ca-app-pub-111/3';\n"
            "const kInterstitial = 'ca-app-pub-111/4';\n"
            "// RewardedInterstitial\n"
            "\n"
            "final adUnitId = 'ca-app-pub-111/5';\n"
            "const appOpenIos = 'ca-app-pub-111/6';\n"
            "const appId = 'ca-app-pub-111~7';\n");
  writeText(project.path / "lib/ads/extra/more.dart",
            "// AppOpen\r\nconst bannerThing = 'ca-app-pub-222/1';\r\n\r\n\r\n\r\nconst unitId = 'ca-app-pub-222/2';\n");
  writeText(project.path / "lib/ads/a_first.dart", "const nativeIos = 'ca-app-pub-333/1';\n");
  writeText(project.path / "lib/ads/ads.DART", "const bannerX = 'ca-app-pub-999/9';\n");

  using Row = SkillPrefill::AdUnitRow;
  const std::vector<Row> expected{
      {"banner", "ca-app-pub-111/1", "ca-app-pub-111/2", "lib/ads/ad_ids.dart"},
      {"interstitial", "ca-app-pub-111/4", std::nullopt, "lib/ads/ad_ids.dart"},
      {"rewarded_interstitial", "ca-app-pub-111/5", std::nullopt, "lib/ads/ad_ids.dart"},
      {"app_open", std::nullopt, "ca-app-pub-111/6", "lib/ads/ad_ids.dart"},
      {"native", std::nullopt, "ca-app-pub-333/1", "lib/ads/a_first.dart"},
      {std::nullopt, "ca-app-pub-222/2", std::nullopt, "lib/ads/extra/more.dart"},
  };
  EXPECT_EQ(SkillPrefill::detectAdUnits(project.path), expected);

  const SkillPrefill::AdmobIosPrefill prefill = SkillPrefill::admobIos(project.path);
  EXPECT_EQ(prefill.attUsageDescription, "This identifier helps deliver more relevant ads. You can decline.");
  ASSERT_EQ(prefill.adUnits.size(), 6u);
  EXPECT_EQ(prefill.adUnits[0], (SkillPrefill::AdUnitFormRow{"banner", "ca-app-pub-111/1", true, "ca-app-pub-111/2", ""}));
  EXPECT_EQ(prefill.adUnits[3], (SkillPrefill::AdUnitFormRow{"app_open", "", false, "ca-app-pub-111/6", ""}));
  EXPECT_TRUE(SkillPrefill::AdmobFullPrefill{}.useTestIdsInDebug);
}

TEST(SkillPrefill, AdUnitScanFollowsNoLinks) {
  TempDir project;
  TempDir elsewhere;
  writeText(elsewhere.path / "leak.dart", "const bannerAndroid = 'ca-app-pub-1/1';\n");
  fs::create_directories(project.path / "lib/ads");
  fs::create_symlink(elsewhere.path / "leak.dart", project.path / "lib/ads/ad_ids.dart");
  fs::create_directory_symlink(elsewhere.path, project.path / "lib/ads/linked");
  EXPECT_TRUE(SkillPrefill::detectAdUnits(project.path).empty());
}

}  // namespace
}  // namespace tw
