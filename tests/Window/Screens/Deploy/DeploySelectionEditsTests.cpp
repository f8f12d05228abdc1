#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Deploy/DeploySelectionEdits.hpp"

namespace tw {
namespace {

namespace E = DeploySelectionEdits;
using E::LocaleInventory;
using DeployInventoryBuilder::ImageFileInfo;
using Names = std::vector<std::string>;

LocaleInventory localeWithFiles(const std::string& code, int phones = 3) {
  LocaleInventory made;
  made.locale = code;
  made.changelogs = {"1", "2"};
  DeployInventoryBuilder::LocaleImagesInventory images;
  for (int i = 1; i <= phones; ++i) images.phoneScreenshots.push_back({std::to_string(i) + ".png", 1080, 1920});
  images.tenInchScreenshots.push_back({"t.png", 1600, 2560});
  made.images = images;
  return made;
}

TEST(DeploySelectionEdits, TheFirstWriteCreatesOnlyTheMapItConcernsAndOtherLocalesStayFull) {
  UploadSelection selection;  // absent maps: everything
  const auto de = localeWithFiles("de-DE");
  E::setChangelog(selection, de, "1", false);
  ASSERT_TRUE(selection.text);
  EXPECT_FALSE(selection.images);
  EXPECT_EQ(selection.text->size(), 1U);
  EXPECT_EQ(E::effectiveText(selection, "de-DE").changelogs, Names{"2"});
  EXPECT_EQ(E::effectiveText(selection, "en-US"), LocaleTextSelection{});
  EXPECT_EQ(E::androidLocaleSummary(selection, localeWithFiles("en-US")), "text 5/5 · icon ✓ · feat ✓ · shots 4/4");

  E::setScreenshot(selection, de, "phoneScreenshots", "2.png", false);
  ASSERT_TRUE(selection.images);
  EXPECT_EQ(E::effectiveImages(selection, "de-DE").phoneScreenshots, (Names{"1.png", "3.png"}));
  EXPECT_EQ(E::screenshotCount(selection, de, "phoneScreenshots"), std::make_pair(2, 3));
  EXPECT_EQ(E::screenshotCount(selection, de, "tenInchScreenshots"), std::make_pair(1, 1));
}

TEST(DeploySelectionEdits, TickingAppendsOnceAndUntickingRemovesEveryCopy) {
  struct Case {
    FileNameList stored;
    std::string name;
    bool on;
    Names expected;
  };
  const Names everything{"a", "b", "c"};
  const std::vector<Case> cases{
      {Names{"a", "b"}, "a", true, Names{"a", "b"}},
      {Names{"b"}, "a", true, Names{"b", "a"}},
      {Names{"a", "b", "a"}, "a", false, Names{"b"}},
      {std::nullopt, "b", false, Names{"a", "c"}},
      {Names{}, "c", true, Names{"c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(E::toggledName(c.stored, everything, c.name, c.on), c.expected) << c.name;
}

TEST(DeploySelectionEdits, ClearAndSelectAllStoreExplicitListsAndTheTextHeaderKeepsChangelogs) {
  UploadSelection selection;
  const auto de = localeWithFiles("de-DE");
  E::setAll(selection, de, false);
  EXPECT_EQ(E::androidLocaleSummary(selection, de), "text 0/5 · icon ✗ · feat ✗ · shots 0/4");
  EXPECT_EQ(E::effectiveText(selection, "de-DE").changelogs, Names{});
  EXPECT_EQ(E::effectiveImages(selection, "de-DE").sevenInchScreenshots, Names{});

  E::setAll(selection, de, true);
  EXPECT_EQ(E::effectiveImages(selection, "de-DE").phoneScreenshots, (Names{"1.png", "2.png", "3.png"}));
  EXPECT_EQ(E::effectiveText(selection, "de-DE").changelogs, (Names{"1", "2"}));

  E::setAllText(selection, "de-DE", false);
  EXPECT_EQ(E::effectiveText(selection, "de-DE").changelogs, (Names{"1", "2"}));
  EXPECT_FALSE(E::effectiveText(selection, "de-DE").privacyUrl);
  E::setTextFlag(selection, "de-DE", "privacy_url", true);
  EXPECT_EQ(E::androidLocaleSummary(selection, de), "text 1/5 · icon ✓ · feat ✓ · shots 4/4");

  E::setAllImages(selection, de, false);
  E::setFiles(selection, "de-DE", {"x"}, "bogus");
  EXPECT_EQ(E::androidLocaleSummary(selection, de), "text 1/5 · icon ✗ · feat ✗ · shots 0/4");
}

TEST(DeploySelectionEdits, AnEmptyMapOrAMissingLocaleReadsAsTheFullEntry) {
  UploadSelection selection;
  selection.images.emplace();
  EXPECT_EQ(E::effectiveImages(selection, "fr-FR"), LocaleImagesSelection{});
  (*selection.images)["de-DE"] = LocaleImagesSelection{false, false, Names{}, Names{}, Names{}};
  EXPECT_EQ(E::effectiveImages(selection, "fr-FR"), LocaleImagesSelection{});
  EXPECT_FALSE(E::effectiveImages(selection, "de-DE").icon);
}

}  // namespace
}  // namespace tw
