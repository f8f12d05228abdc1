// A competitor change as one line of the card, and the card's loading placeholder.
#include <gtest/gtest.h>

#include <algorithm>

#include "Tidewell/Window/Screens/Competitors/CompetitorChangeLine.hpp"
#include "Tidewell/Window/Screens/Competitors/CompetitorsSkeleton.hpp"

namespace tw::testing {
namespace {

using Type = CompetitorChangeType;

CompetitorChange change(Type type, std::optional<std::string> from, std::optional<std::string> to,
                        std::optional<std::string> summary = std::nullopt, bool lowSignal = false) {
  CompetitorChange made;
  made.name = "Rival";
  made.changeType = type;
  made.fromValue = std::move(from);
  made.toValue = std::move(to);
  made.summary = std::move(summary);
  made.lowSignal = lowSignal;
  return made;
}

std::string repeat(const std::string& unit, std::size_t times) {
  std::string made;
  for (std::size_t index = 0; index < times; ++index) made += unit;
  return made;
}

TEST(CompetitorChangeLineTest, EachKindReadsAsOneLine) {
  struct Case {
    CompetitorChange change;
    std::string expected;
  };
  const Case cases[] = {
      {change(Type::ratingDelta, "4.5", "4.6"), "rating 4.5 → 4.6"},
      {change(Type::ratingDelta, std::nullopt, "4.6"), "rating ? → 4.6"},
      {change(Type::ratingDelta, std::nullopt, std::nullopt), "rating ? → ?"},
      {change(Type::newVersion, std::nullopt, "2.3.0"), "new version ? → 2.3.0"},
      {change(Type::screenshotsChanged, "5", "8"), "screenshots 5 → 8"},
      {change(Type::releaseNotes, "old", std::nullopt), "release notes: "},
      {change(Type::releaseNotes, std::nullopt, " Bug fixes", "ignored"), "release notes:  Bug fixes"},
      {change(Type::descriptionChanged, "a", "b"), "listing: updated"},
      {change(Type::descriptionChanged, std::nullopt, std::nullopt, "New tagline"), "listing: New tagline"},
      {change(Type::descriptionChanged, std::nullopt, std::nullopt, "New tagline", true), "listing: New tagline"},
  };
  for (const auto& c : cases) EXPECT_EQ(competitorChangeLine(c.change), c.expected);
}

TEST(CompetitorChangeLineTest, LongTextsAreCutByCharactersAndTrimmedOfSpacesAndTabs) {
  const std::string exact = repeat("a", 120);
  EXPECT_EQ(competitorChangeLine(change(Type::releaseNotes, std::nullopt, exact)), "release notes: " + exact);
  EXPECT_EQ(competitorChangeLine(change(Type::releaseNotes, std::nullopt, exact + "b")), "release notes: " + exact + "…");
  // The 120th character a space: it goes with the tab before it, and so do leading spaces.
  const std::string spaced = "  " + repeat("x", 116) + "\t " + "tail";
  EXPECT_EQ(competitorChangeLine(change(Type::releaseNotes, std::nullopt, spaced)), "release notes: " + repeat("x", 116) + "…");
  // Line breaks are not trimmed.
  const std::string broken = repeat("y", 119) + "\nmore";
  EXPECT_EQ(competitorCutText(broken, 120), repeat("y", 119) + "\n…");
  // An emoji and an accented letter count once each.
  const std::string wide = repeat("👍🏽", 120) + "e\u0301";
  EXPECT_EQ(competitorCutText(wide, 120), repeat("👍🏽", 120) + "…");
  EXPECT_EQ(competitorCutText(repeat("é", 160), 160), repeat("é", 160));

  const std::string summary = repeat("s", 200);
  EXPECT_EQ(competitorChangeLine(change(Type::descriptionChanged, std::nullopt, std::nullopt, summary)),
            "listing: " + repeat("s", 160) + "…");
}

TEST(CompetitorsSkeletonTest, ThreeListingRowsAndThreeChangeRowsOfFixedShares) {
  const double width = 600;
  const auto pieces = CompetitorsSkeleton::pieces(width);
  std::vector<double> nameBars, changeBars;
  for (const auto& piece : pieces) {
    if (piece.rect.height() == 9 && piece.rect.x() < width / 2 && piece.rect.x() > 34) {
      // A name bar stands right of a listing badge (x = 48); a change bar right of a change badge (x = 40).
      (piece.rect.x() > 45 ? nameBars : changeBars).push_back(piece.rect.width());
    }
  }
  EXPECT_EQ(nameBars, (std::vector<double>{90, 116, 142}));
  const double line = width - 34 - 6;
  ASSERT_EQ(changeBars.size(), 3u);
  EXPECT_DOUBLE_EQ(changeBars[0], line * 0.74);
  EXPECT_DOUBLE_EQ(changeBars[1], line * 0.55);
  EXPECT_DOUBLE_EQ(changeBars[2], line * 0.68);
  // Stat value bars alternate 44 and 58 along a row and from row to row; the row fills sit at 35 %.
  const auto backgrounds = std::count_if(pieces.begin(), pieces.end(), [](const auto& piece) { return piece.opacity == 0.35; });
  EXPECT_EQ(backgrounds, 3);
  std::vector<double> values;
  for (const auto& piece : pieces)
    if (piece.rect.height() == 11) values.push_back(piece.rect.width());
  // Laid out from the trailing edge: stats 2, 1, 0 of each row.
  EXPECT_EQ(values, (std::vector<double>{44, 58, 44, 58, 44, 58, 44, 58, 44}));
  for (const auto& piece : pieces) EXPECT_LE(piece.rect.right(), width + 1e-9);
}

}  // namespace
}  // namespace tw::testing
