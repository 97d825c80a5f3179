/*
 * Checks the rounding and truncating conversions in two ways: against fixed cases for ties, signs,
 * NaN and range limits, and against the C library over a growing series of long doubles. Several
 * inputs need the 64-bit significand of long double, as a double would lose their fraction or last
 * digits. The library comparison also relies on the default round-to-nearest mode, in which both
 * sides send ties to even.
 */
#include "util/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ormi {
namespace {

TEST(Rounding, HalvesGoToEven) {
  struct TCase {
    long double x;
    long double rounded;
  };
  // 1e18 + 0.5 is a true tie: just below 2^60 a long double still has steps of 1/16, so the half
  // survives and goes to the even 1e18.
  const TCase cases[] = {
      {0.5L, 0},   {1.5L, 2},    {2.5L, 2},    {-0.5L, 0},     {-1.5L, -2},
      {-2.5L, -2}, {2.4999L, 2}, {2.5001L, 3}, {-2.5001L, -3}, {1e18L + 0.5L, 1e18L},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.x), c.rounded) << static_cast<double>(c.x);
    EXPECT_EQ(RoundInt(c.x), static_cast<std::int64_t>(c.rounded)) << static_cast<double>(c.x);
  }
}

TEST(Rounding, TruncAndFracTowardZero) {
  EXPECT_EQ(Trunc(2.9L), 2);
  EXPECT_EQ(Trunc(-2.9L), -2);
  EXPECT_EQ(IntPart(-2.9L), -2);
  EXPECT_NEAR(static_cast<double>(Frac(-2.75L)), -0.75, 1e-18);
  EXPECT_NEAR(static_cast<double>(Frac(2.75L)), 0.75, 1e-18);
}

TEST(Rounding, IntegerConversionsAreTotal) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double inf = std::numeric_limits<long double>::infinity();
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(Trunc(nan), 0);
  EXPECT_EQ(RoundInt(nan), 0);
  EXPECT_EQ(Trunc(inf), max);
  EXPECT_EQ(Trunc(-inf), min);
  EXPECT_EQ(RoundInt(1e30L), max);
  EXPECT_EQ(RoundInt(-1e30L), min);
  // Infinity minus its integral part would be NaN, so Frac returns 0 before it subtracts.
  EXPECT_EQ(Frac(inf), 0);
  // The largest values of the integer range convert exactly.
  EXPECT_EQ(Trunc(9223372036854775807.0L), max);
  EXPECT_EQ(Trunc(-9223372036854775808.0L), min);
  EXPECT_EQ(Trunc(9223372036854775000.5L), 9223372036854775000);
  EXPECT_EQ(RoundInt(-9007199254740993.5L), -9007199254740994);  // beyond a double's digits
}

// Truncation and rounding agree with the C library on long doubles with more
// digits than a double, across every magnitude.
TEST(Rounding, AgreesWithTheLibraryOnLongDoubles) {
  long double x = 0.3L;
  // x grows by about 1.2% a step and ends beyond 2^63, so the last rounds also cover the branch
  // that returns its argument unchanged.
  for (int i = 0; i < 4000; ++i) {
    for (long double v : {x, -x, x + 0.5L, -x - 0.5L}) {
      ASSERT_EQ(IntPart(v), std::trunc(v)) << static_cast<double>(v);
      ASSERT_EQ(FloorReal(v), std::floor(v)) << static_cast<double>(v);
      ASSERT_EQ(RoundHalfEven(v), std::nearbyint(v)) << static_cast<double>(v);
      ASSERT_EQ(Frac(v), v - std::trunc(v)) << static_cast<double>(v);
      // The plain cast is undefined outside the 64-bit range, so this check stops at 9e18, a
      // little below 2^63 (about 9.22e18).
      if (std::fabs(v) < 9e18L) {
        ASSERT_EQ(Trunc(v), static_cast<std::int64_t>(v)) << static_cast<double>(v);
      }
    }
    x = x * 1.0123456789L + 1e-3L;
  }
}

}  // namespace
}  // namespace ormi
