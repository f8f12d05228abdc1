#include "TWCore/Localization.hpp"

#include <gtest/gtest.h>

TEST(Localization, EnglishTextIsTheFallbackAndNumbersAreInterpolated) {
  EXPECT_EQ(tw::localized("invalid app id: "), "invalid app id: ");
  EXPECT_EQ(tw::localizedFormat("%lld of %lld", {3, 12}), "3 of 12");
  EXPECT_EQ(tw::localizedFormat("no numbers", {}), "no numbers");
}
