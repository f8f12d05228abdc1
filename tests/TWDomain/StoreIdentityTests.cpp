// Appfile, placeholder identifiers and the store locale map.
#include <gtest/gtest.h>

#include "DomainTestSupport.hpp"
#include "TWDomain/AppIdentityWarning.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/LocaleMap.hpp"

using namespace tw;
using tw::test::readFile;
using tw::test::TempDir;
using tw::test::writeFile;

TEST(Appfile, ParsesKeysAndRequiresTheThree) {
  TempDir dir;
  EXPECT_EQ(Appfile::parse(dir.path()), std::nullopt);
  writeFile(dir / "ios/fastlane/Appfile",
            "  app_identifier ( \"com.old\" ) # comment\r\n"
            "app_identifier(\"com.acme\")\n"
            "apple_id(\"me@acme.test\")\n"
            "team_id(\"\")\n"
            "itc_team_id(\"\")\n"
            "# team_id(\"ZZ\")\n"
            "apple_id('single')\n");
  auto identity = Appfile::parse(dir.path());
  ASSERT_TRUE(identity);
  EXPECT_EQ(*identity, (IosAppIdentity{"com.acme", "me@acme.test", "", std::nullopt}));

  writeFile(dir / "ios/fastlane/Appfile", "app_identifier(\"com.acme\")\napple_id(\"me@acme.test\")\n");
  EXPECT_EQ(Appfile::parse(dir.path()), std::nullopt);
}

TEST(AppIdentityWarning, PlaceholderIdentifiers) {
  for (const char* id : {"com.example.myapp", "com.example", "  COM.Example.App\t"})
    EXPECT_TRUE(AppIdentityWarning::isExampleIdentifier(std::string(id))) << id;
  for (const char* id : {"com.examples.app", "com.exampleapp", "org.example.app", "   "})
    EXPECT_FALSE(AppIdentityWarning::isExampleIdentifier(std::string(id))) << id;
  EXPECT_FALSE(AppIdentityWarning::isExampleIdentifier(std::nullopt));
  EXPECT_EQ(AppIdentityWarning::androidWarning(std::nullopt), std::nullopt);
  EXPECT_TRUE(AppIdentityWarning::iosWarning(std::string("com.example.x")));
}

TEST(LocaleMap, MapsCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"ko-KR", "ko"}, {"zh-CN", "zh-Hans"}, {"zh-HK", "zh-Hant"}, {"iw-IL", "he"}, {"es-419", "es-MX"},
      {"nl-BE", "nl-NL"}, {"ar", "ar-SA"}, {"it-IT", "it"}, {"en-US", "en-US"}, {"default", "default"},
      {"en", "en"}, {"pt-AO", "pt-AO"}, {"EN-us", "EN-us"}, {"", ""}};
  for (const auto& [code, expected] : cases) EXPECT_EQ(LocaleMap::ascLocale(code), expected) << code;
  EXPECT_EQ(LocaleMap::ascToPlay().at("zh-Hant"), "zh-HK");
  EXPECT_EQ(LocaleMap::ascToPlay().at("he"), "iw-IL");
  EXPECT_EQ(LocaleMap::ascToPlay().size(), 28u);
  EXPECT_EQ(LocaleMap::ascLocales().size(), 42u);
  EXPECT_EQ(LocaleMap::normalizedList({"ja-JP", "ja", "en-US", "ja"}, true), (std::vector<std::string>{"ja", "en-US"}));
  EXPECT_EQ(LocaleMap::normalizedList({"ja-JP", "ja", "en-US", "ja"}, false),
            (std::vector<std::string>{"ja-JP", "ja", "en-US"}));
  EXPECT_TRUE(LocaleMap::sameLocale("zh-TW", "zh-HK"));
  EXPECT_FALSE(LocaleMap::sameLocale("en", "en-US"));
}

TEST(LocaleMap, MigrationMergesWithoutOverwriting) {
  TempDir dir;
  writeFile(dir / "ios/fastlane/metadata/ja/description.txt", "kept");
  writeFile(dir / "ios/fastlane/metadata/ja/description.txt.premigration", "older park");
  writeFile(dir / "ios/fastlane/metadata/ja-JP/description.txt", "incoming");
  writeFile(dir / "ios/fastlane/metadata/ja-JP/name.txt", "name");
  writeFile(dir / "ios/fastlane/screenshots/zh-CN/1.png", "png");
  writeFile(dir / "ios/fastlane/metadata/fr-FR/name.txt", "nom");
  std::filesystem::create_directories(dir / "ios/fastlane/metadata/review_information");

  auto renamed = LocaleMap::migrateIosFolders(dir.path());
  EXPECT_EQ(renamed, (std::map<std::string, std::string>{{"ja-JP", "ja"}, {"zh-CN", "zh-Hans"}}));
  EXPECT_EQ(readFile(dir / "ios/fastlane/metadata/ja/description.txt"), "kept");
  EXPECT_EQ(readFile(dir / "ios/fastlane/metadata/ja/description.txt.premigration"), "older park");
  EXPECT_EQ(readFile(dir / "ios/fastlane/metadata/ja/description.txt.premigration2"), "incoming");
  EXPECT_EQ(readFile(dir / "ios/fastlane/metadata/ja/name.txt"), "name");
  EXPECT_FALSE(std::filesystem::exists(dir / "ios/fastlane/metadata/ja-JP"));
  EXPECT_TRUE(std::filesystem::exists(dir / "ios/fastlane/screenshots/zh-Hans/1.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "ios/fastlane/metadata/fr-FR/name.txt"));
  EXPECT_TRUE(LocaleMap::migrateIosFolders(dir.path()).empty());
}
