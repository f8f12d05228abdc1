// The Google Play upload mirror: what is copied, the lane flags, the whole-set widening, and the
// refusal of files that are links or lie outside the project.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TWDomain/Deploy/DeployStaging.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::writeText;

struct StagingFixture : ::testing::Test {
  testsupport::TempDir temp{"tw-staging"};
  fs::path project = temp.path / "app";
  fs::path listing = project / "android/fastlane/metadata/android";

  void SetUp() override {
    for (const char* locale : {"en-US", "de-DE"}) {
      writeText(listing / locale / "title.txt", "Tide");
      writeText(listing / locale / "full_description.txt", "All about tides");
      writeText(listing / locale / "changelogs/41.txt", "old");
      writeText(listing / locale / "changelogs/42.txt", "new");
      for (const char* shot : {"1.png", "2.png", "3.png", "4.png", "5.png"})
        writeText(listing / locale / "images/phoneScreenshots" / shot, "png");
      writeText(listing / locale / "images/icon/Icon.PNG", "png");
    }
  }
};

TEST_F(StagingFixture, FullUploadsStageNothing) {
  for (const std::optional<UploadSelection>& selection : {std::optional<UploadSelection>(), std::optional(UploadSelection{})}) {
    const StagingResult result = DeployStaging::stageAndroid(project, selection);
    EXPECT_FALSE(result.stageDir);
    EXPECT_TRUE(result.envFlags.empty());
    EXPECT_EQ(result.summary, "full upload (no subset selected)");
    EXPECT_EQ(result.selectionSummary, JSONValue::object({{"full", JSONValue(true)}}));
  }
}

TEST_F(StagingFixture, ASubsetIsMirroredWidenedBackfilledAndCleanedUp) {
  UploadSelection selection;
  selection.aab = false;
  LocaleTextSelection text{true, false, false, false, false, std::vector<std::string>{"42"}};
  selection.text = std::map<std::string, LocaleTextSelection>{{"en-US", text}};
  LocaleImagesSelection images{true, false, std::vector<std::string>{"1.png", "2.png"}, std::vector<std::string>{},
                               std::vector<std::string>{}};
  selection.images = std::map<std::string, LocaleImagesSelection>{{"en-US", images}};

  const StagingResult result = DeployStaging::stageAndroid(project, selection);
  ASSERT_TRUE(result.stageDir);
  const fs::path mirror = *result.stageDir;
  EXPECT_TRUE(fs::exists(mirror / "en-US/title.txt"));
  EXPECT_FALSE(fs::exists(mirror / "en-US/full_description.txt"));
  EXPECT_TRUE(fs::exists(mirror / "en-US/images/icon.png"));
  EXPECT_EQ(std::distance(fs::directory_iterator(mirror / "en-US/images/phoneScreenshots"), fs::directory_iterator()), 5);
  EXPECT_TRUE(fs::exists(mirror / "en-US/changelogs/41.txt"));  // backfilled
  EXPECT_TRUE(fs::exists(mirror / "de-DE/changelogs/42.txt"));
  EXPECT_FALSE(fs::exists(mirror / "de-DE/title.txt"));
  EXPECT_EQ((fs::status(mirror.parent_path()).permissions() & fs::perms::all), fs::perms::owner_all);

  EXPECT_EQ(result.envFlags.at("TOVRIK_SKIP_UPLOAD_AAB"), "1");
  EXPECT_EQ(result.envFlags.at("TOVRIK_SKIP_BUILD_AAB"), "1");
  EXPECT_EQ(result.envFlags.at("TOVRIK_METADATA_PATH"), mirror.string());
  EXPECT_FALSE(result.envFlags.count("TOVRIK_SKIP_UPLOAD_METADATA"));
  EXPECT_EQ(result.summary, "subset: no AAB, text\u00d71, changelogs\u00d71, icon\u00d71, screenshots\u00d75");
  ASSERT_EQ(result.warnings.size(), 3u);
  EXPECT_EQ(result.warnings[0],
            "screenshots: en-US/phoneScreenshots \u2014 re-added 3 unselected file(s) to the upload (3.png, 4.png, 5.png); "
            "supply replaces a device's entire screenshot set at once, so uploading only the ticked ones would have "
            "deleted the rest from the live listing");
  EXPECT_EQ(result.warnings[1].rfind("changelogs: backfilled de-DE\u00d72 from disk", 0), 0u);
  EXPECT_EQ(result.warnings[2].rfind("changelogs: backfilled en-US\u00d71 from disk", 0), 0u);

  result.cleanup();
  EXPECT_FALSE(fs::exists(mirror.parent_path()));
}

TEST_F(StagingFixture, LinkedListingFilesAreNeverUploaded) {
  writeText(temp.path / "secret/upload-key.jks", "PRIVATE");
  fs::remove(listing / "en-US/title.txt");
  fs::create_symlink(temp.path / "secret/upload-key.jks", listing / "en-US/title.txt");
  UploadSelection selection;
  selection.aab = false;

  try {
    DeployStaging::stageAndroid(project, selection);
    FAIL() << "a linked listing file was staged";
  } catch (const StagingError& error) {
    EXPECT_EQ(error.message.rfind("staging aborted: could not copy " + (listing / "en-US/title.txt").string(), 0), 0u)
        << error.message;
  }
  // A linked locale folder is not a locale at all.
  fs::remove_all(listing / "en-US");
  fs::create_directories(temp.path / "elsewhere/fr-FR");
  writeText(temp.path / "elsewhere/fr-FR/title.txt", "outside");
  fs::create_directory_symlink(temp.path / "elsewhere/fr-FR", listing / "fr-FR");
  const StagingResult result = DeployStaging::stageAndroid(project, selection);
  ASSERT_TRUE(result.stageDir);
  EXPECT_FALSE(fs::exists(*result.stageDir / "fr-FR"));
  result.cleanup();
}

TEST(DeployStagingHelpers, WideningAndItsWarning) {
  const std::vector<std::string> files{"a.png", "b.png", "c.png", "d.png", "e.png"};
  EXPECT_FALSE(DeployStaging::widen(files, std::nullopt).files);
  EXPECT_EQ(DeployStaging::widen(files, std::vector<std::string>{}).files, std::vector<std::string>{});
  EXPECT_EQ(DeployStaging::widen(files, files).files, files);
  const auto widened = DeployStaging::widen(files, std::vector<std::string>{"a.png"});
  EXPECT_FALSE(widened.files);
  EXPECT_EQ(widened.added.size(), 4u);
  EXPECT_NE(DeployStaging::wideningWarning("en-US", "phoneScreenshots", widened.added, "r").find("(b.png, c.png, d.png, \u2026)"),
            std::string::npos);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::writeText;

struct IosStagingFixture : ::testing::Test {
  testsupport::TempDir temp{"tw-ios-staging"};
  fs::path project = temp.path / "app";
  fs::path shots = project / "ios/fastlane/screenshots";
  fs::path metadata = project / "ios/fastlane/metadata";
  IosMetadataDefaults defaults{"https://support.example", "https://example.com", "Example Ltd", "", "", "", ""};
};

TEST_F(IosStagingFixture, AFullUploadFlattensScreenshotsAndDropsIpad129BesideIpad13) {
  for (const char* name : {"3.png", "hero.png", "100.png"}) writeText(shots / "en-US/iphone69" / name, "png");
  writeText(shots / "en-US/ipad13/1.png", "png");
  writeText(shots / "en-US/ipadpro3gen129/7.jpeg", "png");
  writeText(shots / "de-DE/ipadpro3gen129/7.jpeg", "png");
  writeText(metadata / "en-US/name.txt", "Tide");

  const StagingResult result = DeployStaging::stageIos(std::nullopt, project, defaults, nullptr);
  ASSERT_TRUE(result.stageDir);
  const fs::path mirror = *result.stageDir / "screenshots";
  EXPECT_TRUE(fs::exists(mirror / "en-US/iphone69_03.png"));
  EXPECT_TRUE(fs::exists(mirror / "en-US/iphone69_hero.png"));
  EXPECT_TRUE(fs::exists(mirror / "en-US/iphone69_100.png"));
  EXPECT_TRUE(fs::exists(mirror / "en-US/ipad13_01.png"));
  EXPECT_FALSE(fs::exists(mirror / "en-US/ipadpro3gen129_07.jpeg"));
  EXPECT_TRUE(fs::exists(mirror / "de-DE/ipadpro3gen129_07.jpeg"));
  EXPECT_EQ(result.summary, "full upload (screenshots\u00d75 staged)");
  EXPECT_EQ(result.envFlags.at("DELIVER_OVERWRITE_SCREENSHOTS"), "true");
  EXPECT_EQ(result.envFlags.at("TOVRIK_SCREENSHOTS_PATH"), mirror.string());
  EXPECT_FALSE(result.envFlags.count("TOVRIK_METADATA_PATH"));
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0].rfind("screenshots: en-US/ipad129Screenshots \u2014 1 iPad 12.9\" file(s) not uploaded", 0), 0u);
  // The project gets its default files even for an upload that stages no metadata.
  EXPECT_EQ(testsupport::readText(metadata / "en-US/support_url.txt"), "https://support.example");
  EXPECT_EQ(testsupport::readText(metadata / "copyright.txt"), "Example Ltd");
  result.cleanup();
}

TEST_F(IosStagingFixture, DemoCredentialsStayOutAndATextSubsetStagesOnlyItsFiles) {
  writeText(metadata / "en-US/name.txt", "Tide");
  writeText(metadata / "en-US/subtitle.txt", "Waves");
  writeText(metadata / "review_information/demo_account_required.txt", "  False \n");
  writeText(metadata / "review_information/demo_user.txt", "demo");
  writeText(metadata / "review_information/demo_password.txt", "hunter2");
  writeText(metadata / "review_information/notes.txt", "notes");

  UploadSelection selection;
  selection.iosScreenshots = false;
  LocaleIosTextSelection nameOnly{true, false, false, false, false, false, false, false, false};
  selection.iosText = std::map<std::string, LocaleIosTextSelection>{{"en-US", nameOnly}};
  const StagingResult result = DeployStaging::stageIos(selection, project, defaults, nullptr);
  ASSERT_TRUE(result.stageDir);
  const fs::path mirror = *result.stageDir / "metadata";
  EXPECT_TRUE(fs::exists(mirror / "en-US/name.txt"));
  EXPECT_FALSE(fs::exists(mirror / "en-US/subtitle.txt"));
  EXPECT_TRUE(fs::exists(mirror / "review_information/notes.txt"));
  EXPECT_FALSE(fs::exists(mirror / "review_information/demo_user.txt"));
  EXPECT_FALSE(fs::exists(mirror / "review_information/demo_password.txt"));
  EXPECT_EQ(*(*result.selectionSummary["reviewInfo"])["demo_account_required"], JSONValue(false));
  EXPECT_EQ(result.envFlags.at("TOVRIK_SKIP_UPLOAD_SCREENSHOTS"), "1");
  EXPECT_EQ(result.envFlags.at("TOVRIK_SKIP_UPLOAD_PRIVACY_URL"), "1");
  EXPECT_EQ(result.summary, "subset: metadata, text\u00d71");
  result.cleanup();
}

}  // namespace
}  // namespace tw
