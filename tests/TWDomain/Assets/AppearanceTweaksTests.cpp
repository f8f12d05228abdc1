// Colour texts and list densities of the window's appearance settings.
#include <gtest/gtest.h>

#include "TWDomain/Assets/AppearanceTweaks.hpp"

namespace tw {
namespace {

TEST(AppearanceTweaksTest, ReadsHashAndSixHexDigits) {
  const AppearanceTweaks::RGB olive{184 / 255.0, 198 / 255.0, 106 / 255.0};
  EXPECT_EQ(AppearanceTweaks::rgbFromHex("#b8c66a"), olive);
  EXPECT_EQ(AppearanceTweaks::rgbFromHex(" \t#B8C66A\t "), olive);
  EXPECT_EQ(AppearanceTweaks::rgbFromHex("#000000"), (AppearanceTweaks::RGB{0, 0, 0}));
  EXPECT_EQ(AppearanceTweaks::rgbFromHex("#ffFFff"), (AppearanceTweaks::RGB{1, 1, 1}));
  for (std::string_view preset : AppearanceTweaks::accentPresets)
    EXPECT_TRUE(AppearanceTweaks::rgbFromHex(preset)) << preset;

  for (const char* bad : {"b8c66a", "#b8c66", "#b8c66a0", "#b8c6g6a", "#b8 c66", "", "#", "##b8c66", "#+8c66a",
                          "#b8c66a\n", "0xb8c66a"})
    EXPECT_FALSE(AppearanceTweaks::rgbFromHex(bad)) << bad;
}

TEST(AppearanceTweaksTest, DensitiesByRawTextWithDenseAsTheFallback) {
  EXPECT_EQ(AppearanceTweaks::listRowHeight(AppearanceTweaks::Density::tight), 20);
  EXPECT_EQ(AppearanceTweaks::listRowHeight(AppearanceTweaks::Density::dense), 24);
  EXPECT_EQ(AppearanceTweaks::listRowHeight(AppearanceTweaks::Density::comfy), 32);
  for (auto density : AppearanceTweaks::allDensities)
    EXPECT_EQ(AppearanceTweaks::densityFromString(AppearanceTweaks::toString(density)), density);
  EXPECT_FALSE(AppearanceTweaks::densityFromString("roomy"));
  EXPECT_FALSE(AppearanceTweaks::densityFromString("Dense"));
}

}  // namespace
}  // namespace tw
