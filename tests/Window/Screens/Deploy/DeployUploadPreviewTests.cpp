#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Deploy/DeployUploadPreview.hpp"

namespace tw {
namespace {

using DeployInventoryBuilder::ImageFileInfo;
using DeployInventoryBuilder::LocaleInventory;
using Names = std::vector<std::string>;

// Title and full on disk (short and video empty), two changelogs, an icon, 2 phone, 3 seven-inch
// and 4 ten-inch screenshots.
LocaleInventory previewLocale(const std::string& code) {
  LocaleInventory made;
  made.locale = code;
  made.text = {{"title", true}, {"short", false}, {"full", true}, {"video", false}, {"privacy_url", false}};
  made.changelogs = {"41", "42"};
  DeployInventoryBuilder::LocaleImagesInventory images;
  images.icon = ImageFileInfo{"icon.png", 512, 512};
  images.phoneScreenshots = {{"p1.png", 1, 1}, {"p2.png", 1, 1}};
  images.sevenInchScreenshots = {{"s1.png", 1, 1}, {"s2.png", 1, 1}, {"s3.png", 1, 1}};
  images.tenInchScreenshots = {{"t1.png", 1, 1}, {"t2.png", 1, 1}, {"t3.png", 1, 1}, {"t4.png", 1, 1}};
  made.images = images;
  return made;
}

DeployUploadPreview makePreview(std::vector<LocaleInventory> locales, UploadSelection selection = {}) {
  DeployUploadPreview made;
  made.laneID = "internal";
  made.selection = std::move(selection);
  made.inventory.locales = std::move(locales);
  return made;
}

TEST(DeployUploadPreview, TrackLinesByLane) {
  struct Case {
    std::string lane;
    std::optional<int> rollout;
    std::string line;
  };
  for (const Case& c : {Case{"production", 20, "Track: production · Rollout: 20%"}, Case{"beta", {}, "Track: beta"},
                        Case{"metadata_only", {}, "Track: listing only (no track)"},
                        Case{"internal", {}, "Track: internal"}, Case{"somewhere", {}, "Track: production"}}) {
    DeployUploadPreview made;
    made.laneID = c.lane;
    made.rolloutPct = c.rollout;
    EXPECT_EQ(made.trackLine(), c.line) << c.lane;
  }
}

TEST(DeployUploadPreview, AFullSelectionListsWhatIsOnDiskOnly) {
  const auto made = makePreview({previewLocale("de-DE")});
  // Short and video are ticked but empty on disk; the privacy URL is not set.
  EXPECT_EQ(made.localeSummary(previewLocale("de-DE")), "title, full · cl×2 · icon · shots×9");
}

TEST(DeployUploadPreview, PartlyTickedSetsCountWhatStagingUploads) {
  UploadSelection selection;
  selection.text.emplace();
  LocaleTextSelection text;
  text.changelogs = Names{"41"};
  (*selection.text)["de-DE"] = text;
  (*selection.text)["en-US"] = LocaleTextSelection{true, true, true, true, true, Names{}};
  selection.images.emplace();
  LocaleImagesSelection images;
  images.phoneScreenshots = Names{"p1.png"};  // one of two: the set uploads whole
  images.sevenInchScreenshots = Names{};
  (*selection.images)["de-DE"] = images;
  (*selection.images)["en-US"] = LocaleImagesSelection{false, false, Names{}, Names{}, Names{}};

  const auto made = makePreview({previewLocale("de-DE"), previewLocale("en-US")}, selection);
  const auto rows = made.localeRows();
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].summary, "title, full · cl×2 (+1 unticked) · icon · shots×6 (+1 unticked)");
  // en-US ticks no changelog, but release notes go up for every locale once one does.
  EXPECT_EQ(rows[1].summary, "title, full · cl×2 (+2 unticked)");
}

TEST(DeployUploadPreview, LocalesThatUploadNothingHaveNoRow) {
  UploadSelection selection;
  selection.text.emplace();
  (*selection.text)["de-DE"] = LocaleTextSelection{false, false, false, false, false, Names{}};
  selection.images.emplace();
  (*selection.images)["de-DE"] = LocaleImagesSelection{false, false, Names{}, Names{}, Names{}};
  EXPECT_EQ(makePreview({previewLocale("de-DE")}, selection).localeSummary(previewLocale("de-DE")), std::nullopt);

  // A locale missing from present maps uploads what the deploy gives it: its privacy URL only.
  auto withUrl = previewLocale("fr-FR");
  withUrl.text["privacy_url"] = true;
  EXPECT_EQ(makePreview({previewLocale("de-DE"), withUrl}, selection).localeSummary(withUrl), "privacy_url");
  EXPECT_TRUE(makePreview({}, selection).localeRows().empty());
}

}  // namespace
}  // namespace tw
