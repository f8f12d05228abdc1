#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MetadataTestSupport.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"

using namespace tw;
using namespace tw::test;
namespace fs = std::filesystem;

namespace {

IosMetadataDefaults configuredDefaults() {
  IosMetadataDefaults defaults;
  defaults.supportUrl = "https://example.com/help";
  defaults.marketingUrl = "https://example.com";
  defaults.copyrightHolder = "Quorlin Ltd";
  defaults.reviewFirstName = "Ada";
  defaults.reviewEmailAddress = "ada@example.com";
  return defaults;
}

}  // namespace

TEST(MetadataStoreValidation, LocaleAndFieldKeys) {
  for (const char* good : {"en", "fil", "en-US", "zh-Hans", "es-419", "EN-us"})
    EXPECT_EQ(MetadataStore::validateLocale(good), good);
  for (const char* bad : {"en_US", "e", "english", "en-", "en-U", "../x", "en-US\n", "", "en-US-x"}) {
    auto error = metadataError([&] { MetadataStore::validateLocale(bad); });
    EXPECT_EQ(error.kind(), MetadataError::Kind::badRequest);
    EXPECT_EQ(error.message(), "invalid locale '" + std::string(bad) + "'");
  }
  for (const char* good : {"title", "release_notes", "changelog/default", "changelog/123456789"})
    EXPECT_EQ(MetadataStore::validateFieldKey(good), good);
  for (const char* bad : {"Title", "changelog/1234567890", "a/b", "title\n", ""})
    EXPECT_EQ(metadataError([&] { MetadataStore::validateFieldKey(bad); }).message(),
              "invalid field '" + std::string(bad) + "'");
}

TEST(MetadataStoreValidation, AndroidFieldKeys) {
  using Key = MetadataStore::AndroidFieldKey;
  EXPECT_EQ(MetadataStore::parseAndroidField("title"), (Key{"title", std::nullopt}));
  EXPECT_EQ(MetadataStore::parseAndroidField("changelog"), (Key{"changelog", "default"}));
  EXPECT_EQ(MetadataStore::parseAndroidField("changelog/default"), (Key{"changelog", "default"}));
  EXPECT_EQ(MetadataStore::parseAndroidField("changelog/0042"), (Key{"changelog", "0042"}));
  const std::pair<const char*, const char*> bad[] = {
      {"changelog/1234567890", "invalid changelog code '1234567890'"},
      {"changelog/", "invalid changelog code ''"},
      {"changelog/1/2", "invalid changelog code '1/2'"},
      {"changelogs/12", "unknown field 'changelogs/12'"},
      {"title/x", "unknown field 'title/x'"},
      {"Title", "unknown field 'Title'"},
      {"name", "unknown field 'name'"}};
  for (const auto& [key, message] : bad)
    EXPECT_EQ(metadataError([&key = key] { MetadataStore::parseAndroidField(key); }).message(), message);
  EXPECT_EQ(MetadataStore::limit("changelog/42", Platform::android), 500);
  EXPECT_EQ(MetadataStore::limit("keywords", Platform::ios), 100);
  EXPECT_EQ(metadataError([] { MetadataStore::limit("title", Platform::ios); }).message(), "unknown field 'title'");
}

TEST(MetadataStoreRead, AndroidLocaleWithChangelogs) {
  ListingProject project;
  MetadataStore store(project.root);
  AndroidLocaleMetadata listing = store.readAndroidLocale("en-US");
  EXPECT_EQ(listing.locale, "en-US");
  EXPECT_EQ(listing.title.content, "Tide Tracker");
  EXPECT_EQ(listing.title.limit, 30);
  EXPECT_EQ(listing.shortDescription.charLen, 38);
  EXPECT_EQ(listing.video.content, "");  // missing file
  EXPECT_EQ(listing.video.hash, MetadataStore::contentHash(""));
  std::vector<std::string> codes;
  for (const auto& [code, field] : listing.changelogs) {
    codes.push_back(code);
    EXPECT_EQ(field.limit, 500);
    EXPECT_TRUE(field.warnings.empty());
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"42", "default"}));

  // Unchanged files read equal; one trailing newline makes them differ.
  EXPECT_EQ(store.readLocale("en-US", Platform::android), store.readLocale("en-US", Platform::android));
  writeFile(project.android("en-US/title.txt"), "Tide Tracker\n");
  AndroidLocaleMetadata changed = store.readAndroidLocale("en-US");
  EXPECT_EQ(changed.title.charLen, listing.title.charLen);
  EXPECT_NE(changed, listing);

  fs::remove_all(project.android("en-US/changelogs"));
  EXPECT_TRUE(store.readAndroidLocale("en-US").changelogs.empty());
  writeFile(project.android("en-US/changelogs/default.txt"), "x");
  EXPECT_EQ(store.readAndroidLocale("en-US").changelogs.size(), 1u);
}

TEST(MetadataStoreRead, MissingLocaleAndBadCodes) {
  ListingProject project;
  MetadataStore store(project.root);
  auto missing = metadataError([&] { store.readLocale("de-DE", Platform::android); });
  EXPECT_EQ(missing.kind(), MetadataError::Kind::notFound);
  EXPECT_EQ(missing.message(), "locale 'de-DE' has no metadata directory");
  EXPECT_EQ(metadataError([&] { store.readLocale("de-DE", Platform::ios); }).message(),
            "locale 'de-DE' has no metadata directory");
  for (const char* bad : {"en_US", "../en"}) {
    auto error = metadataError([&] { store.readLocale(bad, Platform::ios); });
    EXPECT_EQ(error.kind(), MetadataError::Kind::badRequest);
  }
  // A field of a missing locale reads as empty, and creates nothing.
  EXPECT_EQ(store.readField("de-DE", "title", Platform::android).content, "");
  EXPECT_FALSE(pathExists(project.android("de-DE")));
  // A locale, like an LocaleMetadata of one platform, never equals the other platform's.
  fs::create_directories(project.ios("fr-FR"));
  fs::create_directories(project.android("fr-FR"));
  EXPECT_NE(store.readLocale("fr-FR", Platform::ios), store.readLocale("fr-FR", Platform::android));
}

TEST(MetadataStoreRead, SingleFieldsByKey) {
  ListingProject project;
  MetadataStore store(project.root);
  EXPECT_EQ(store.readField("en-US", "changelog", Platform::android).content, "First release.\n");
  writeFile(project.android("en-US/changelogs/0042.txt"), "padded");
  EXPECT_EQ(store.readField("en-US", "changelog/0042", Platform::android).content, "padded");
  EXPECT_EQ(metadataError([&] { store.readField("en-US", "changelog/1234567890", Platform::android); }).message(),
            "invalid changelog code '1234567890'");
  EXPECT_EQ(metadataError([&] { store.readField("en-US", "title", Platform::ios); }).message(),
            "unknown field 'title'");
  EXPECT_EQ(metadataError([&] { store.readField("en-US", "name", Platform::android); }).message(),
            "unknown field 'name'");
  MetadataField keywords = store.readField("en-US", "keywords", Platform::ios);
  EXPECT_EQ(keywords.content, "tides,moon,surf");
  EXPECT_EQ(keywords.limit, 100);
}

TEST(MetadataStoreRead, IosLocaleShowsDefaultsForMissingUrlsAndWritesNothing) {
  ListingProject project;
  MetadataStore store(project.root, configuredDefaults);
  IosLocaleMetadata first = store.readIosLocale("en-US");
  EXPECT_EQ(first.backfilledFields, (std::vector<std::string>{"marketing_url"}));  // support_url exists
  EXPECT_EQ(first.marketingUrl.content, "https://example.com");
  EXPECT_EQ(first.marketingUrl.hash, MetadataStore::contentHash("https://example.com"));
  EXPECT_EQ(first.supportUrl.content, "https://example.com/support");
  EXPECT_FALSE(pathExists(project.ios("en-US/marketing_url.txt")));
  EXPECT_EQ(store.readIosLocale("en-US"), first);

  // All-empty defaults: empty fields, still reported as defaults.
  fs::create_directories(project.ios("fr-FR"));
  IosLocaleMetadata french = MetadataStore(project.root).readIosLocale("fr-FR");
  EXPECT_EQ(french.backfilledFields, (std::vector<std::string>{"marketing_url", "support_url"}));
  EXPECT_EQ(french.supportUrl.content, "");
  EXPECT_FALSE(pathExists(project.ios("fr-FR/support_url.txt")));
}

TEST(MetadataStoreRead, IosLocaleUsesAppStoreConnectFolder) {
  ListingProject project;
  writeFile(project.ios("ko/name.txt"), "타이드");
  MetadataStore store(project.root);
  IosLocaleMetadata korean = store.readIosLocale("ko-KR");
  EXPECT_EQ(korean.locale, "ko-KR");
  EXPECT_EQ(korean.name.content, "타이드");
  EXPECT_EQ(korean.name.charLen, 3);
  EXPECT_EQ(store.localeDirectory("ko-KR", Platform::ios), PathContainment::canonicalize(project.ios("ko")));
}

TEST(MetadataStoreRead, UnreadableFilesFailTheRead) {
  ListingProject project;
  MetadataStore store(project.root);
  writeFile(project.ios("en-US/keywords.txt"), std::string("bad \xFF\xFE bytes"));
  auto error = metadataError([&] { store.readIosLocale("en-US"); });
  EXPECT_EQ(error.kind(), MetadataError::Kind::unreadable);
  EXPECT_EQ(error.message().rfind("keywords.txt could not be read as UTF-8: ", 0), 0u) << error.message();

  fs::create_directories(project.android("en-US/video.txt"));  // a folder in place of the file
  EXPECT_EQ(metadataError([&] { store.readAndroidLocale("en-US"); }).kind(), MetadataError::Kind::unreadable);
  EXPECT_EQ(MetadataStore::readFile(project.root / "nothing.txt"), "");
  ::mkfifo((project.root / "fifo.txt").c_str(), 0600);  // never blocks
  EXPECT_THROW(MetadataStore::readFile(project.root / "fifo.txt"), MetadataError);
}

TEST(MetadataStoreRead, UnreadableWithoutPermission) {
  ListingProject project;
  fs::path file = project.android("en-US/title.txt");
  ::chmod(file.c_str(), 0000);
  ::chmod(project.root.c_str(), 0755);
  ::chmod(project.dir.path().c_str(), 0755);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    try {
      MetadataStore::readFile(file);
    } catch (const MetadataError& error) {
      ::_exit(error.kind() == MetadataError::Kind::unreadable ? 0 : 1);
    }
    ::_exit(2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MetadataStoreRead, GlobalAndReviewInformationReadAsDefaultsWithoutWriting) {
  TempDir dir;
  fs::path root = dir / "bare";
  fs::create_directories(root);
  MetadataStore store(root, configuredDefaults);
  IosGlobalMetadata global = store.readIosGlobal();
  EXPECT_EQ(global.copyright.content, "Quorlin Ltd");
  EXPECT_EQ(global.copyright.limit, 100);

  IosReviewInformation review = store.readIosReviewInformation();
  EXPECT_EQ(review.firstName.content, "Ada");
  EXPECT_EQ(review.emailAddress.limit, 254);
  EXPECT_EQ(review.demoAccountRequired.content, "false");
  EXPECT_EQ(review.notes.content, "");
  EXPECT_TRUE(fs::is_empty(root));  // no ios folder appears in a project without one

  // Existing files win over the defaults; a missing one shows its default.
  ListingProject project;
  MetadataStore existing(project.root, configuredDefaults);
  IosReviewInformation kept = existing.readIosReviewInformation();
  EXPECT_EQ(kept.demoUser.content, "reviewer\n");
  EXPECT_EQ(kept.demoPassword.content, "hunter2");
  EXPECT_EQ(kept.firstName.content, "Ada");
  EXPECT_FALSE(pathExists(project.ios("review_information/first_name.txt")));

  // Seeding writes exactly what the reads showed, and keeps what is there.
  existing.seedIosDefaults(std::string("en-US"));
  EXPECT_EQ(readFile(project.ios("review_information/first_name.txt")), "Ada");
  EXPECT_EQ(readFile(project.ios("review_information/demo_user.txt")), "reviewer\n");
  EXPECT_EQ(readFile(project.ios("en-US/marketing_url.txt")), "https://example.com");
  EXPECT_EQ(existing.readIosReviewInformation(), kept);
}

TEST(MetadataStoreRead, DemoPasswordIsMaskedInOutput) {
  ListingProject project;
  IosReviewInformation review = MetadataStore(project.root).readIosReviewInformation();
  JSONValue output = review.outputJSON();
  EXPECT_EQ(output["demo_password"]->operator[]("content")->stringValue(), "(redacted)");
  EXPECT_EQ(output["demo_password"]->operator[]("hash")->stringValue(), MetadataStore::contentHash("hunter2"));
  EXPECT_EQ(output["demo_user"]->operator[]("content")->stringValue(), "reviewer\n");
  EXPECT_EQ(output.encoded().find("hunter2"), std::string::npos);
}

TEST(MetadataStorePaths, LinksLeadingOutAreRefused) {
  ListingProject project;
  TempDir outside;
  writeFile(outside / "de-DE/title.txt", "outside");
  writeFile(outside / "logs/1.txt", "secret");
  writeFile(outside / "review/notes.txt", "outside");

  fs::create_directory_symlink(outside / "de-DE", project.android("de-DE"));
  MetadataStore store(project.root);
  EXPECT_EQ(metadataError([&] { store.readAndroidLocale("de-DE"); }).message(), "path escapes metadata root");
  EXPECT_EQ(metadataError([&] { store.write("de-DE", Platform::android, "title", "x", std::nullopt, true); })
                .message(),
            "path escapes metadata root");
  EXPECT_EQ(readFile(outside / "de-DE/title.txt"), "outside");

  fs::create_directory_symlink(outside / "logs", project.android("en-US/changelogs.linked"));
  fs::rename(project.android("en-US/changelogs"), project.root / "old-changelogs");
  fs::create_directory_symlink(outside / "logs", project.android("en-US/changelogs"));
  EXPECT_EQ(metadataError([&] { store.readField("en-US", "changelog/1", Platform::android); }).message(),
            "path escapes locale dir");
  EXPECT_EQ(metadataError([&] { store.readAndroidLocale("en-US"); }).message(), "path escapes locale dir");

  fs::remove_all(project.ios("review_information"));
  fs::create_directory_symlink(outside / "review", project.ios("review_information"));
  EXPECT_EQ(metadataError([&] { store.readIosReviewInformation(); }).message(),
            "path escapes review_information dir");
  EXPECT_FALSE(pathExists(outside / "review/first_name.txt"));

  // The whole metadata tree linked out of the project: nothing is created there.
  TempDir other;
  fs::path root = other / "proj";
  fs::create_directories(root / "ios/fastlane");
  fs::create_directory_symlink(outside.path(), root / "ios/fastlane/metadata");
  MetadataStore linked(root, configuredDefaults);
  EXPECT_EQ(metadataError([&] { linked.readIosGlobal(); }).message(), "path escapes metadata root");
  EXPECT_FALSE(pathExists(outside / "copyright.txt"));
}

TEST(MetadataStorePaths, LinksInsideTheTreeAreFollowed) {
  ListingProject project;
  fs::create_directory_symlink("en-US", project.android("en-GB"));
  MetadataStore store(project.root);
  EXPECT_EQ(store.readAndroidLocale("en-GB").title.content, "Tide Tracker");
}
