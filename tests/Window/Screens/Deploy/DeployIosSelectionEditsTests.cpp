#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Deploy/DeployIosSelectionEdits.hpp"

namespace tw {
namespace {

namespace E = DeploySelectionEdits;
using DeployInventoryBuilder::ImageFileInfo;
using Names = std::vector<std::string>;

// 3, 2, 4 and 0 files for the 6.9" iPhone, 13" iPad, 6.5" iPhone and 12.9" iPad sets.
E::LocaleInventory iosEditLocale(const std::string& code) {
  E::LocaleInventory made;
  made.locale = code;
  made.text = {{"name", true}, {"subtitle", false}};
  DeployInventoryBuilder::LocaleIosImagesInventory images;
  images.appStoreIcon1024 = ImageFileInfo{"icon.png", 1024, 1024};
  for (const char* name : {"a.png", "b.png", "c.png"}) images.iphone69Screenshots.push_back({name, 1290, 2796});
  for (const char* name : {"p.png", "q.png"}) images.ipad13Screenshots.push_back({name, 2048, 2732});
  for (const char* name : {"w.png", "x.png", "y.png", "z.png"}) images.iphone65Screenshots.push_back({name, 1242, 2688});
  made.iosImages = images;
  return made;
}

TEST(DeployIosSelectionEdits, GlobalAndReviewFieldsBecomeExplicitAtTheFirstEditAndStaySo) {
  UploadSelection selection;
  EXPECT_TRUE(E::copyrightTicked(selection));
  E::setCopyright(selection, false);
  E::setCopyright(selection, true);
  ASSERT_TRUE(selection.iosGlobal);
  EXPECT_TRUE(selection.iosGlobal->copyright);

  for (const auto& key : E::iosReviewKeys()) EXPECT_TRUE(E::reviewFlag(selection, key)) << key;
  EXPECT_FALSE(selection.iosReviewInfo);
  E::setReviewFlag(selection, "notes", false);
  IosReviewInfoSelection expected;
  expected.notes = false;
  EXPECT_EQ(selection.iosReviewInfo, expected);

  E::setAllReviewInfo(selection, false);
  E::setReviewFlag(selection, "demo_password", true);
  for (const auto& key : E::iosReviewKeys()) EXPECT_EQ(E::reviewFlag(selection, key), key == "demo_password") << key;
  E::setAllReviewInfo(selection, true);
  EXPECT_EQ(selection.iosReviewInfo, IosReviewInfoSelection{});
}

TEST(DeployIosSelectionEdits, TheLocaleSummaryFollowsDefaultsClearAndSelectAll) {
  UploadSelection selection;
  const auto de = iosEditLocale("de-DE");
  // By default the 6.9" and 13" sets are ticked, the 6.5" and 12.9" sets are not.
  EXPECT_EQ(E::iosLocaleSummary(selection, de), "text 9/9 · shots 5/9");
  EXPECT_EQ(E::iosScreenshotCount(selection, de, "iphone65Screenshots"), std::make_pair(0, 4));

  E::setAllIos(selection, de, false);
  EXPECT_EQ(E::iosLocaleSummary(selection, de), "text 0/9 · shots 0/9");
  EXPECT_FALSE(E::effectiveIosImages(selection, "de-DE").appStoreIcon1024);
  E::setAllIos(selection, de, true);
  EXPECT_EQ(E::iosLocaleSummary(selection, de), "text 9/9 · shots 9/9");
  // Select all stores explicit lists, so a file added later stays unticked.
  EXPECT_EQ(E::effectiveIosImages(selection, "de-DE").iphone69Screenshots, (Names{"a.png", "b.png", "c.png"}));

  // A list naming a file no longer on disk counts it.
  E::setIosFiles(selection, "de-DE", {"a.png", "gone.png", "b.png", "c.png"}, "iphone69Screenshots");
  EXPECT_EQ(E::iosLocaleSummary(selection, de), "text 9/9 · shots 10/9");
}

TEST(DeployIosSelectionEdits, OneEditStoresTheLocaleExplicitlyAndLeavesOtherLocalesAbsent) {
  UploadSelection selection;
  E::setIosTextFlag(selection, "de-DE", "keywords", false);
  ASSERT_TRUE(selection.iosText);
  EXPECT_EQ(selection.iosText->size(), 1U);
  LocaleIosTextSelection expected;
  expected.keywords = false;
  EXPECT_EQ(selection.iosText->at("de-DE"), expected);
  EXPECT_FALSE(selection.iosImages);

  // The text header's None leaves the images alone.
  E::setAllIosText(selection, "de-DE", false);
  EXPECT_FALSE(selection.iosImages);
  EXPECT_EQ(E::iosLocaleSummary(selection, iosEditLocale("de-DE")), "text 0/9 · shots 5/9");

  // Ticking one 6.5" file keeps every other member at its default, now stored.
  E::setIosScreenshot(selection, iosEditLocale("de-DE"), "iphone65Screenshots", "x.png", true);
  const AppStoreImagesSelection stored = selection.iosImages->at("de-DE");
  EXPECT_TRUE(stored.appStoreIcon1024);
  EXPECT_FALSE(stored.iphone69Screenshots);
  EXPECT_FALSE(stored.ipad13Screenshots);
  EXPECT_EQ(stored.iphone65Screenshots, Names{"x.png"});
  EXPECT_EQ(stored.ipad129Screenshots, Names{});

  // Unticking and ticking a 6.9" file again moves it to the end.
  E::setIosScreenshot(selection, iosEditLocale("de-DE"), "iphone69Screenshots", "a.png", false);
  E::setIosScreenshot(selection, iosEditLocale("de-DE"), "iphone69Screenshots", "a.png", true);
  EXPECT_EQ(selection.iosImages->at("de-DE").iphone69Screenshots, (Names{"b.png", "c.png", "a.png"}));

  E::setAppStoreIcon(selection, "en-US", false);
  EXPECT_FALSE(selection.iosImages->at("en-US").appStoreIcon1024);
  EXPECT_FALSE(selection.iosImages->at("en-US").iphone69Screenshots);
  EXPECT_EQ(selection.iosText->count("en-US"), 0U);

  const UploadSelection before = selection;
  E::setIosFiles(selection, "de-DE", {"a.png"}, "phoneScreenshots");
  EXPECT_EQ(selection, before);
}

TEST(DeployIosSelectionEdits, TheUploadCategoriesRewriteEveryInventoryLocale) {
  DeployInventoryBuilder::DeployInventory inventory;
  inventory.locales = {iosEditLocale("de-DE"), iosEditLocale("en-US")};
  UploadSelection selection;
  E::setAppStoreIcon(selection, "de-DE", false);
  E::setIosFiles(selection, "ja", {"x.png"}, "iphone69Screenshots");  // not in the inventory: kept as is

  E::applyScreenshotsCategory(selection, inventory, false);
  for (const char* code : {"de-DE", "en-US"}) {
    const auto entry = selection.iosImages->at(code);
    EXPECT_EQ(entry.appStoreIcon1024, std::string(code) == "en-US") << code;
    for (const auto& kind : E::iosScreenshotKinds()) EXPECT_EQ(entry.files(kind), Names{}) << code << kind;
  }
  E::applyScreenshotsCategory(selection, inventory, true);
  for (const auto& kind : E::iosScreenshotKinds()) EXPECT_FALSE(selection.iosImages->at("en-US").files(kind)) << kind;
  EXPECT_EQ(selection.iosImages->at("ja").iphone69Screenshots, Names{"x.png"});

  E::applyMetadataCategory(selection, inventory, false);
  EXPECT_EQ(E::iosLocaleSummary(selection, iosEditLocale("de-DE")).substr(0, 8), "text 0/9");
  EXPECT_FALSE(E::copyrightTicked(selection));
  EXPECT_FALSE(E::reviewFlag(selection, "notes"));
  // Back on, each text flag follows the inventory: only "name" holds text on disk here.
  E::applyMetadataCategory(selection, inventory, true);
  LocaleIosTextSelection onlyName = {true, false, false, false, false, false, false, false, false};
  EXPECT_EQ(selection.iosText->at("en-US"), onlyName);
  EXPECT_EQ(selection.iosReviewInfo, IosReviewInfoSelection{});
  EXPECT_TRUE(E::copyrightTicked(selection));
}

TEST(DeployIosSelectionEdits, ThumbnailBoxesKeepTheLongSideAtFortyPoints) {
  struct Case {
    long long width;
    long long height;
    std::pair<int, int> box;
  };
  for (const Case& c : {Case{1290, 2796, {18, 40}}, Case{2048, 2732, {30, 40}}, Case{1024, 1024, {40, 40}},
                        Case{4000, 100, {40, 8}}, Case{0, 500, {40, 40}}, Case{500, 0, {40, 40}}})
    EXPECT_EQ(E::thumbnailBox(c.width, c.height), c.box) << c.width << "x" << c.height;
}

}  // namespace
}  // namespace tw
