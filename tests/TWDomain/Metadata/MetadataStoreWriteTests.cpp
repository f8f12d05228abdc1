#include <gtest/gtest.h>

#include "MetadataTestSupport.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"

using namespace tw;
using namespace tw::test;
namespace fs = std::filesystem;

namespace {

IosMetadataDefaults writeDefaults() {
  IosMetadataDefaults defaults;
  defaults.supportUrl = "https://example.com/help";
  defaults.marketingUrl = "https://example.com";
  defaults.copyrightHolder = "Quorlin Ltd";
  defaults.reviewFirstName = "Ada";
  defaults.reviewLastName = "Lovelace";
  defaults.reviewPhoneNumber = "+44 20 0000";
  defaults.reviewEmailAddress = "ada@example.com";
  return defaults;
}

}  // namespace

TEST(MetadataStoreWrite, HashCheckedWrites) {
  ListingProject project;
  MetadataStore store(project.root);
  MetadataField current = store.readField("en-US", "title", Platform::android);

  MetadataField written = store.write("en-US", Platform::android, "title", "Tide Tracker Pro", current.hash, true);
  EXPECT_EQ(written.content, "Tide Tracker Pro");
  EXPECT_EQ(written.hash, MetadataStore::contentHash("Tide Tracker Pro"));
  EXPECT_EQ(readFile(project.android("en-US/title.txt")), "Tide Tracker Pro");

  // The same, now stale, hash: refused with what is on disk; the file stays.
  auto stale = metadataError([&] { store.write("en-US", Platform::android, "title", "Other", current.hash, true); });
  EXPECT_EQ(stale.kind(), MetadataError::Kind::conflict);
  EXPECT_EQ(stale.currentHash(), written.hash);
  EXPECT_EQ(stale.diskContent(), "Tide Tracker Pro");
  EXPECT_STREQ(stale.what(), "hash mismatch — file changed on disk");
  EXPECT_EQ(readFile(project.android("en-US/title.txt")), "Tide Tracker Pro");

  // No hash: last writer wins. An empty hash never matches.
  store.write("en-US", Platform::android, "title", "Unconditional", std::nullopt, true);
  EXPECT_EQ(metadataError([&] { store.write("en-US", Platform::android, "title", "x", std::string(), true); }).kind(),
            MetadataError::Kind::conflict);

  // A missing file stands for the empty text.
  MetadataField video =
      store.write("en-US", Platform::android, "video", "https://youtu.be/x", MetadataStore::contentHash(""), true);
  EXPECT_EQ(video.limit, 200);
  EXPECT_EQ(readFile(project.android("en-US/video.txt")), "https://youtu.be/x");
}

TEST(MetadataStoreWrite, LimitsCountScalarsAndComeBeforeTheHash) {
  ListingProject project;
  MetadataStore store(project.root);
  std::string tooLong = repeated("\xC3\xA9", 31);
  auto over = metadataError([&] { store.write("en-US", Platform::android, "title", tooLong, "stale", true); });
  EXPECT_EQ(over.kind(), MetadataError::Kind::overLimit);
  EXPECT_EQ(over.message(), "31/30 chars — title exceeds limit");
  EXPECT_EQ(readFile(project.android("en-US/title.txt")), "Tide Tracker");

  MetadataField allowed = store.write("en-US", Platform::android, "title", tooLong, std::nullopt, false);
  EXPECT_EQ(allowed.charLen, 31);
  EXPECT_EQ(allowed.limit, 30);

  MetadataField withNewline = store.write("en-US", Platform::android, "title", repeated("a", 30) + "\n", std::nullopt, true);
  EXPECT_EQ(withNewline.charLen, 30);
  EXPECT_EQ(readFile(project.android("en-US/title.txt")), repeated("a", 30) + "\n");

  EXPECT_EQ(metadataError([&] {
              store.writeReviewInformation("email_address", repeated("a", 255), std::nullopt, true);
            }).message(),
            "255/254 chars — review_information.email_address exceeds limit");
  EXPECT_EQ(metadataError([&] { store.writeGlobal("copyright", repeated("c", 101), std::nullopt, true); }).message(),
            "101/100 chars — global.copyright exceeds limit");
  EXPECT_EQ(metadataError([&] { store.writeGlobal("name", "x", std::nullopt, true); }).message(),
            "unknown global field 'name'");
  EXPECT_EQ(metadataError([&] { store.writeReviewInformation("password", "x", std::nullopt, true); }).message(),
            "unknown review_information field 'password'");
}

TEST(MetadataStoreWrite, ChangelogsAndIosFields) {
  ListingProject project;
  MetadataStore store(project.root);
  fs::remove_all(project.android("en-US/changelogs"));
  store.write("en-US", Platform::android, "changelog/42", "Notes", std::nullopt, true);
  EXPECT_EQ(readFile(project.android("en-US/changelogs/42.txt")), "Notes");
  store.write("en-US", Platform::android, "changelog", "Default", std::nullopt, true);
  EXPECT_EQ(readFile(project.android("en-US/changelogs/default.txt")), "Default");

  MetadataField subtitle = store.write("ko-KR", Platform::ios, "subtitle", "Hi!!!", std::nullopt, true);
  EXPECT_EQ(readFile(project.ios("ko/subtitle.txt")), "Hi!!!");
  EXPECT_EQ(subtitle.warnings.size(), 1u);
  MetadataField review = store.writeReviewInformation("notes", "Use the demo", std::nullopt, true);
  EXPECT_EQ(review.limit, 4000);
  EXPECT_FALSE(pathExists(project.ios("review_information/first_name.txt")));  // nothing else seeded
}

TEST(MetadataStoreScaffold, IosLocaleCodes) {
  ListingProject project;
  MetadataStore store(project.root, writeDefaults);
  const std::pair<const char*, const char*> refused[] = {
      {"en", "en is not an App Store Connect language — did you mean en-US?"},
      {"pt", "pt is not an App Store Connect language — did you mean pt-BR?"},
      {"xx-YY", "xx-YY is not an App Store Connect language"},
      {"default", "invalid locale 'default'"},
      {"appleTV", "invalid locale 'appleTV'"}};
  for (const auto& [code, message] : refused) {
    EXPECT_EQ(metadataError([&, &code = code] { store.scaffoldLocale(code, Platform::ios); }).message(), message);
  }
  EXPECT_FALSE(pathExists(project.ios("en")));
  EXPECT_FALSE(pathExists(project.ios("xx-YY")));
}

TEST(MetadataStoreScaffold, IosLocaleWithDefaults) {
  TempDir dir;
  fs::path root = dir / "fresh";
  fs::create_directories(root);
  MetadataStore store(root, writeDefaults);
  LocaleMetadata created = store.scaffoldLocale("ko-KR", Platform::ios);
  const fs::path base = root / "ios/fastlane/metadata";
  ASSERT_TRUE(created.ios());
  EXPECT_EQ(created.ios()->locale, "ko-KR");
  EXPECT_TRUE(created.ios()->backfilledFields.empty());
  EXPECT_EQ(readFile(base / "ko/support_url.txt"), "https://example.com/help");
  EXPECT_EQ(readFile(base / "ko/marketing_url.txt"), "https://example.com");
  EXPECT_EQ(readFile(base / "ko/name.txt"), "");
  EXPECT_EQ(readFile(base / "review_information/last_name.txt"), "Lovelace");
  EXPECT_EQ(readFile(base / "review_information/demo_account_required.txt"), "false");
  EXPECT_EQ(readFile(base / "copyright.txt"), "Quorlin Ltd");

  // Twice: equal, and nothing changed.
  writeFile(base / "ko/name.txt", "타이드");
  LocaleMetadata again = store.scaffoldLocale("ko", Platform::ios);
  EXPECT_EQ(again.ios()->name.content, "타이드");
  EXPECT_EQ(store.scaffoldLocale("ko", Platform::ios), again);
}

TEST(MetadataStoreScaffold, AndroidLocale) {
  ListingProject project;
  MetadataStore store(project.root);
  LocaleMetadata created = store.scaffoldLocale("en", Platform::android);
  ASSERT_TRUE(created.android());
  for (const char* file : {"title.txt", "short_description.txt", "full_description.txt", "video.txt",
                           "changelogs/default.txt"}) {
    EXPECT_TRUE(pathExists(project.android("en") / file)) << file;
    EXPECT_EQ(readFile(project.android("en") / file), "");
  }
  EXPECT_TRUE(fs::is_directory(project.android("en/images")));
  EXPECT_EQ(created.android()->changelogs.size(), 1u);
  // An existing locale keeps its texts.
  EXPECT_EQ(store.scaffoldLocale("en-US", Platform::android).android()->title.content, "Tide Tracker");
}

TEST(MetadataStoreDelete, RemovesOnlyTheLocale) {
  ListingProject project;
  MetadataStore store(project.root);
  store.scaffoldLocale("de-DE", Platform::ios);
  store.deleteLocale("de-DE", Platform::ios);
  EXPECT_FALSE(pathExists(project.ios("de-DE")));
  EXPECT_TRUE(pathExists(project.ios("review_information")));
  EXPECT_TRUE(pathExists(project.ios("copyright.txt")));
  EXPECT_EQ(metadataError([&] { store.readLocale("de-DE", Platform::ios); }).kind(), MetadataError::Kind::notFound);
  EXPECT_EQ(metadataError([&] { store.deleteLocale("de-DE", Platform::ios); }).message(),
            "locale 'de-DE' has no metadata directory");

  store.deleteLocale("en-US", Platform::android);
  EXPECT_FALSE(pathExists(project.android("en-US")));

  writeFile(project.android("fr-FR"), "a file");
  EXPECT_EQ(metadataError([&] { store.deleteLocale("fr-FR", Platform::android); }).message(),
            "'fr-FR' is not a directory");
  EXPECT_TRUE(pathExists(project.android("fr-FR")));
  EXPECT_EQ(metadataError([&] { store.deleteLocale("../x", Platform::android); }).kind(),
            MetadataError::Kind::badRequest);
}

TEST(MetadataStoreDelete, LinkedLocalesNeverTakeOtherFolders) {
  ListingProject project;
  MetadataStore store(project.root);
  // A locale linked to the metadata folder itself is refused.
  fs::create_directory_symlink(".", project.ios("fr-FR"));
  EXPECT_EQ(metadataError([&] { store.deleteLocale("fr-FR", Platform::ios); }).message(),
            "path escapes metadata root");
  EXPECT_TRUE(pathExists(project.ios("en-US/name.txt")));

  // A locale linked to another locale: the link goes, the other locale stays.
  fs::create_directory_symlink("en-US", project.ios("en-GB"));
  store.deleteLocale("en-GB", Platform::ios);
  EXPECT_FALSE(pathExists(project.ios("en-GB")));
  EXPECT_EQ(readFile(project.ios("en-US/name.txt")), "Tide Tracker");
}
