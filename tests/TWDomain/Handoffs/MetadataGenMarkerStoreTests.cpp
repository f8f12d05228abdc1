#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeText;

TEST(MetadataGenMarkerStore, DecodesLenientValues) {
  struct Case {
    std::string text;
    std::optional<MetadataGenMarker> expected;
  };
  const std::vector<Case> cases{
      {"", std::nullopt},
      {"[1]", std::nullopt},
      {"not json", std::nullopt},
      {"{}", MetadataGenMarker{}},
      {R"({"fields": ["title", 3, true, null, 2.5], "bytes": "  42"})",
       MetadataGenMarker{std::nullopt, std::nullopt, {"title", "3", "True", "2.5"}, 42}},
      {R"({"bytes": "42\n"})", MetadataGenMarker{}},
      {R"({"bytes": 12.9, "skill": "", "writtenAt": 0})", MetadataGenMarker{std::nullopt, std::nullopt, {}, 12}},
      {R"({"bytes": true, "skill": true, "writtenAt": false})", MetadataGenMarker{std::nullopt, "True", {}, 1}},
      {R"({"writtenAt": "2026-01-02T03:04:05Z", "skill": "kel", "fields": [3.0]})",
       MetadataGenMarker{"2026-01-02T03:04:05Z", "kel", {"3.0"}, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(MetadataGenMarkerStore::decode(c.text), c.expected) << c.text;
}

TEST(MetadataGenMarkerStore, ValidatesNameParts) {
  struct Case {
    std::string platform, locale, scope, error;
  };
  const std::vector<Case> cases{
      {"Ios", "de-DE", "all", "invalid platform 'Ios'"},
      {"ios", "de_DE", "all", "invalid locale 'de_DE'"},
      {"ios", "de\n", "all", "invalid locale 'de\n'"},
      {"ios", "../x", "all", "invalid locale '../x'"},
      {"ios", "de-DE", "full-description", "invalid scope 'full-description'"},
      {"ios", "de-DE", "Title", "invalid scope 'Title'"},
      {"ios", "de-DE", "", "invalid scope ''"},
      {"android", "zh-Hans", "full_description", ""},
      {"android", "es-419", "all", ""},
  };
  for (const auto& c : cases) {
    try {
      MetadataGenMarkerStore::validate(c.platform, c.locale, c.scope);
      EXPECT_EQ(c.error, "") << c.locale;
    } catch (const MetadataGenMarkerError& error) {
      EXPECT_EQ(error.what(), c.error);
    }
  }
  EXPECT_EQ(MetadataGenMarkerStore::relativePath("X", "y", "z"), ".tovrik/metadata-gen/X/y/z.done");
}

TEST(MetadataGenMarkerStore, ReadsClearsAndPrepares) {
  TempDir project;
  EXPECT_EQ(MetadataGenMarkerStore::read(project.path, "ios", "de-DE", "all"), std::nullopt);
  EXPECT_NO_THROW(MetadataGenMarkerStore::clear(project.path, "ios", "de-DE", "all"));
  const fs::path marker = project.path / ".tovrik/metadata-gen/ios/de-DE/all.done";
  writeText(marker, R"({"skill": "kel", "bytes": 10})");
  EXPECT_EQ(MetadataGenMarkerStore::read(project.path, "ios", "de-DE", "all")->skill, "kel");
  MetadataGenMarkerStore::clear(project.path, "ios", "de-DE", "all");
  EXPECT_FALSE(fs::exists(marker));

  EXPECT_THROW(MetadataGenMarkerStore::prepare(project.path, "android", "ko-KR", "BAD"), MetadataGenMarkerError);
  EXPECT_TRUE(fs::is_directory(project.path / ".tovrik/metadata-gen/android/ko-KR"));
}

// A cloned project can link the marker or its folder to a file elsewhere: neither is read, and
// clearing removes the link, not what it points at.
TEST(MetadataGenMarkerStore, NeverFollowsLinksOrReadsOversizeOrSpecialFiles) {
  TempDir project, outside;
  const fs::path secret = outside.path / "secret.json";
  writeText(secret, R"({"skill": "leaked"})");
  const fs::path folder = project.path / ".tovrik/metadata-gen/ios/de-DE";
  fs::create_directories(folder);
  fs::create_symlink(secret, folder / "all.done");
  EXPECT_EQ(MetadataGenMarkerStore::read(project.path, "ios", "de-DE", "all"), std::nullopt);
  MetadataGenMarkerStore::clear(project.path, "ios", "de-DE", "all");
  EXPECT_TRUE(fs::exists(secret));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "all.done")));

  fs::create_directories(project.path / ".tovrik/metadata-gen/android");
  fs::create_directory_symlink(outside.path, project.path / ".tovrik/metadata-gen/android/en");
  writeText(outside.path / "all.done", R"({"skill": "leaked"})");
  EXPECT_EQ(MetadataGenMarkerStore::read(project.path, "android", "en", "all"), std::nullopt);
  MetadataGenMarkerStore::clear(project.path, "android", "en", "all");
  EXPECT_TRUE(fs::exists(outside.path / "all.done"));

  writeText(folder / "title.done", "{\"skill\": \"" + std::string(MetadataGenMarkerStore::maxMarkerBytes, 'x') + "\"}");
  EXPECT_EQ(MetadataGenMarkerStore::read(project.path, "ios", "de-DE", "title"), std::nullopt);
  ASSERT_EQ(mkfifo((folder / "subtitle.done").c_str(), 0600), 0);
  EXPECT_EQ(MetadataGenMarkerStore::read(project.path, "ios", "de-DE", "subtitle"), std::nullopt);
}

}  // namespace
}  // namespace tw
