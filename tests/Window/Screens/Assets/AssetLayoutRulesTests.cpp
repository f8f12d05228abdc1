// The Assets tab's pure rules: slot words, counts and sizes, seat placement, placeholder cells,
// the size badge, seat drops and the folders of the reveal buttons.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "TWDomain/Assets/AssetsFlow.hpp"
#include "Tidewell/Window/Screens/Assets/AssetLayoutRules.hpp"
#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"

namespace tw {
namespace {

AssetFile file(const std::string& name, std::int64_t width = 540, std::int64_t height = 960) {
  AssetFile asset;
  asset.filename = name;
  asset.width = width;
  asset.height = height;
  return asset;
}

std::map<std::int64_t, std::string> seatNames(const SeatAssignment& assignment) {
  std::map<std::int64_t, std::string> names;
  for (const auto& [seat, asset] : assignment.seats) names[seat] = asset.filename;
  return names;
}

TEST(AssetSlotLabelsTest, CountsSizesAndSlotWordsReadTheSameEverywhere) {
  EXPECT_EQ(fileCountLabel(0), "0 files");
  EXPECT_EQ(fileCountLabel(1), "1 file");
  EXPECT_EQ(fileCountLabel(2), "2 files");
  for (const auto& [bytes, text] : std::vector<std::pair<std::int64_t, std::string>>{{0, "0 B"},
                                                                                     {1023, "1023 B"},
                                                                                     {1024, "1 KB"},
                                                                                     {1535, "1 KB"},
                                                                                     {1536, "2 KB"},
                                                                                     {1048575, "1024 KB"},
                                                                                     {1048576, "1.0 MB"},
                                                                                     {5 * 1048576 + 524288, "5.5 MB"}}) {
    EXPECT_EQ(sizeLabel(bytes), text) << bytes;
  }
  EXPECT_EQ(slotDisplayName("sevenInchScreenshots"), "7\u2033 tablet screenshots");
  EXPECT_EQ(std::string(slotSymbolName("iphone65Screenshots")), "iphone.gen1");
  EXPECT_EQ(slotTintName("featureGraphic"), "purple");
  // Unknown names, also a known one in other letter case, pass through unchanged.
  EXPECT_EQ(slotDisplayName("Icon"), "Icon");
  EXPECT_EQ(std::string(slotSymbolName("Icon")), "photo.on.rectangle");
  EXPECT_EQ(slotTintName("Icon"), "gray");
}

TEST(AssetLayoutRulesTest, SeatsTakeNumberedFilesFirstAndTheRestFillFreeSeatsThenOverflow) {
  auto result = AssetLayout::assignSeats({file("1.png"), file("3.png"), file("title.png")}, 8);
  EXPECT_EQ(seatNames(result), (std::map<std::int64_t, std::string>{{1, "1.png"}, {2, "title.png"}, {3, "3.png"}}));
  EXPECT_TRUE(result.extras.empty());

  // The first of two files numbered 2 keeps the seat; the second takes the lowest free one.
  result = AssetLayout::assignSeats({file("2.jpg"), file("2.png")}, 8);
  EXPECT_EQ(seatNames(result), (std::map<std::int64_t, std::string>{{1, "2.png"}, {2, "2.jpg"}}));

  std::vector<AssetFile> full;
  for (int i = 1; i <= 8; ++i) full.push_back(file(std::to_string(i) + ".png"));
  full.push_back(file("9.png"));
  result = AssetLayout::assignSeats(full, 8);
  ASSERT_EQ(result.extras.size(), 1u);
  EXPECT_EQ(result.extras.front().filename, "9.png");

  std::vector<AssetFile> unnumbered;
  for (char c = 'a'; c < 'a' + 11; ++c) unnumbered.push_back(file(std::string(1, c) + ".png"));
  result = AssetLayout::assignSeats(unnumbered, 10);
  EXPECT_EQ(result.seats.at(10).filename, "j.png");
  ASSERT_EQ(result.extras.size(), 1u);
  EXPECT_EQ(result.extras.front().filename, "k.png");
}

TEST(AssetLayoutRulesTest, PlaceholderCellsFollowTheFinalLayout) {
  using Cell = AssetGridCell;
  const auto phone = AssetSlots::spec(Platform::android, "phoneScreenshots");
  const auto icon = AssetSlots::spec(Platform::android, "icon");
  const auto iphone = AssetSlots::spec(Platform::ios, "iphone69Screenshots");
  // Before the listing: maxFiles cards of the exact aspect (the default one without).
  EXPECT_EQ(AssetLayout::sourceSkeletonCells(phone, "phoneScreenshots", {}, false),
            std::vector<Cell>(8, Cell::card(defaultAssetAspect)));
  EXPECT_EQ(AssetLayout::sourceSkeletonCells(iphone, "iphone69Screenshots", {}, false),
            std::vector<Cell>(10, Cell::card(1320.0 / 2868.0)));
  // Loaded: filled seats as cards, empty seats, then extras.
  const auto cells = AssetLayout::sourceSkeletonCells(phone, "phoneScreenshots", {file("2.png", 100, 200)}, true);
  ASSERT_EQ(cells.size(), 8u);
  EXPECT_EQ(cells[0], Cell::emptySeat());
  EXPECT_EQ(cells[1], Cell::card(0.5));
  // Single-file slots: a drop zone once loaded and empty; the wide slot is wider.
  EXPECT_EQ(AssetLayout::sourceSkeletonCells(icon, "icon", {}, true), std::vector<Cell>{Cell::dropzone(180)});
  EXPECT_EQ(AssetLayout::sourceSkeletonCells(AssetSlots::spec(Platform::android, "featureGraphic"), "featureGraphic", {},
                                             true),
            std::vector<Cell>{Cell::dropzone(320)});
  EXPECT_EQ(AssetLayout::sourceSkeletonCells(icon, "icon", {file("x.png", 0, 0)}, true),
            std::vector<Cell>{Cell::card(defaultAssetAspect)});

  EXPECT_EQ(AssetLayout::publishedSkeletonCells(icon, {}, false), std::vector<Cell>{Cell::card(1.0)});
  EXPECT_EQ(AssetLayout::publishedSkeletonCells(std::nullopt, {}, false), std::vector<Cell>{Cell::card(defaultAssetAspect)});
  EXPECT_TRUE(AssetLayout::publishedSkeletonCells(phone, {}, true).empty());
  EXPECT_DOUBLE_EQ(AssetLayout::skeletonNameFraction(7), AssetLayout::skeletonNameFraction(0));
}

TEST(AssetLayoutRulesTest, GridColumnsStayBetween140And200WithTheirGapsInsideTheWidth) {
  using Columns = AssetLayout::GridColumns;
  for (const auto& [width, columns] : std::vector<std::pair<int, Columns>>{
           {100, {1, 92}}, {147, {1, 139}}, {148, {1, 140}}, {300, {2, 142}}, {1000, {6, 158}}, {207, {1, 199}},
           {400, {2, 192}}, {2000, {13, 145}}}) {
    EXPECT_EQ(AssetLayout::gridColumns(width), columns) << width;
    // Every cell owns the gap after it, and the cells of a line never pass the width.
    EXPECT_LE(columns.count * (columns.width + 8), width) << width;
  }
  EXPECT_EQ(AssetLayout::gridColumns(290), (Columns{1, 200}));  // one column never grows past 200
}

TEST(AssetLayoutRulesTest, TitleDetailsGainTheirCountOnceLoaded) {
  const auto phone = AssetSlots::spec(Platform::android, "phoneScreenshots");
  const auto iphone = AssetSlots::spec(Platform::ios, "iphone69Screenshots");
  const auto rule = AssetsFlow::sizeRuleText(*phone);
  EXPECT_EQ(AssetLayout::sourceDetailText(phone, 3, false), rule);
  EXPECT_EQ(AssetLayout::sourceDetailText(phone, 3, true), rule + " \u00B7 3/8 files");
  EXPECT_EQ(AssetLayout::sourceDetailText(iphone, 3, true), "1320\u00D72868 \u00B7 3/10 files");
  EXPECT_EQ(AssetLayout::publishedDetailText(iphone, 1, true), "1320\u00D72868 \u00B7 1 file");
  EXPECT_EQ(AssetLayout::sourceDetailText(std::nullopt, 3, true), std::nullopt);
}

TEST(AssetLayoutRulesTest, TheSizeBadgeCountsWrongSizesOfTheActiveLocaleOnly) {
  std::map<std::string, std::vector<AssetFile>> source;
  EXPECT_FALSE(AssetLayout::sizeBadge(Platform::android, source, "en-US"));
  source["phoneScreenshots"] = {file("1.png"), file("2.png"), file("3.png", 100, 100), file("1_de-DE.png", 10, 10)};
  source["icon"] = {file("icon.png", 512, 512), file("other.png", 500, 500)};
  auto badge = AssetLayout::sizeBadge(Platform::android, source, "en-US");
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->text, "2 of 5 source images are the wrong size");
  source["phoneScreenshots"].erase(source["phoneScreenshots"].begin() + 2);
  source["icon"].pop_back();
  badge = AssetLayout::sizeBadge(Platform::android, source, "en-US");
  EXPECT_EQ(badge->text, "All 3 source images are the right size");
  EXPECT_EQ(badge->wrong, 0);
}

TEST(AssetLayoutRulesTest, OnlyASeatCardOfTheSameSlotAndAnotherSeatIsAccepted) {
  EXPECT_EQ(AssetLayout::seatDragPayload("phoneScreenshots", 3), "phoneScreenshots#3");
  EXPECT_EQ(AssetLayout::seatDropSource("phoneScreenshots#5", "phoneScreenshots", 2), 5);
  for (const char* refused : {"phoneScreenshots#2", "tenInchScreenshots#5", "phoneScreenshots#x", "phoneScreenshots#",
                              "phoneScreenshots", "", "phoneScreenshots#5 "}) {
    EXPECT_EQ(AssetLayout::seatDropSource(refused, "phoneScreenshots", 2), std::nullopt) << refused;
  }
  // A seat number the slot does not have still asks for the swap; the store refuses it.
  EXPECT_EQ(AssetLayout::seatDropSource("phoneScreenshots#40", "phoneScreenshots", 2), 40);
}

TEST(AssetLayoutRulesTest, RevealClimbsToTheNearestExistingFolderNeverAboveTheProject) {
  EXPECT_EQ(AssetLayout::publishedFolderLabel(Platform::ios, "de-DE"), "ios/fastlane/{screenshots,metadata}/de-DE/");
  EXPECT_EQ(AssetLayout::publishedRevealPath(Platform::ios, "de-DE"), "ios/fastlane/screenshots/de-DE");
  EXPECT_EQ(AssetLayout::publishedFolderLabel(Platform::android, "en-US"), "android/fastlane/metadata/android/en-US/images/");
  EXPECT_EQ(AssetLayout::publishedRevealPath(Platform::android, "en-US"), "android/fastlane/metadata/android/en-US/images");

  const auto root = std::filesystem::temp_directory_path() / ("tw-assets-reveal-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "ios/fastlane");
  EXPECT_EQ(AssetLayout::nearestExistingUnder(root.string(), "ios/fastlane/screenshots/de-DE"),
            (root / "ios/fastlane").string());
  EXPECT_EQ(AssetLayout::nearestExistingUnder(root.string(), "android/x"), root.string());
  std::filesystem::remove_all(root);
  // A project that is gone still reveals no folder above it.
  EXPECT_EQ(AssetLayout::nearestExistingUnder(root.string(), "store-assets"), root.string());
}

}  // namespace
}  // namespace tw
