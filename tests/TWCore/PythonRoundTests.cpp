#include "TWCore/PythonRound.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using tw::PythonRound::round;

TEST(PythonRound, RoundsTheExactBinaryValueTiesToEven) {
  struct Case {
    double x;
    int decimals;
    double expected;
  };
  for (const Case& c : {Case{2.675, 2, 2.67},  // stored just below the half
                        Case{0.125, 2, 0.12}, Case{0.375, 2, 0.38}, Case{1234.56789, 1, 1234.6},
                        Case{1.0, 4, 1.0}, Case{2.5, 0, 2.0}, Case{3.5, 0, 4.0},
                        Case{-1.005, 2, -1.0}, Case{0.1 + 0.2, 4, 0.3}, Case{1e300, 2, 1e300},
                        Case{123.456, 40, 123.456}, Case{7.25, 5000, 7.25},
                        Case{2.5, -3, 2.0}}) {
    EXPECT_EQ(round(c.x, c.decimals), c.expected) << c.x << " to " << c.decimals;
  }
}

TEST(PythonRound, KeepsNonFiniteValuesAndTheSignOfZero) {
  EXPECT_EQ(round(INFINITY, 2), INFINITY);
  EXPECT_EQ(round(-INFINITY, 2), -INFINITY);
  EXPECT_TRUE(std::isnan(round(std::numeric_limits<double>::quiet_NaN(), 2)));
  const double negativeZero = round(-0.004, 2);
  EXPECT_EQ(negativeZero, 0.0);
  EXPECT_TRUE(std::signbit(negativeZero));
}

TEST(PythonRound, IgnoresTheGermanLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  EXPECT_EQ(round(1234.56789, 2), 1234.57);
  EXPECT_EQ(round(0.375, 2), 0.38);
  std::setlocale(LC_ALL, saved.c_str());
}
