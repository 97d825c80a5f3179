#include "astro/series_math.h"

#include <cmath>

#include <gtest/gtest.h>

namespace ormi::series {
namespace {

TEST(SeriesMath, CisOfReducesByQuarterTurnsWithoutLosingDigits) {
  const Real halfPi = std::numbers::pi_v<long double> / 2;
  std::vector<Real> args = {0, 1e-30L, -1e-30L, 12345.678L, -98765.4321L};
  for (int q = -9; q <= 9; ++q) {
    for (const Real e : {-1e-12L, 0.0L, 1e-12L, 0.3L, 0.7853981L}) args.push_back(q * halfPi + e);
  }
  for (const Real x : args) {
    const TCis z = CisOf(x);
    // The quarter count carries the extended rounding of x * 2/pi: a few
    // 1e-20 rad per radian of argument.
    const double tolerance = 1e-15 * (1 + std::fabs(static_cast<double>(x)) / 1000);
    EXPECT_NEAR(static_cast<double>(z.C), static_cast<double>(std::cos(x)), tolerance) << double(x);
    EXPECT_NEAR(static_cast<double>(z.S), static_cast<double>(std::sin(x)), tolerance) << double(x);
  }
  EXPECT_FALSE(std::isfinite(CisOf(NAN).C));
  EXPECT_FALSE(std::isfinite(CisOf(INFINITY).S));
}

TEST(SeriesMath, RevFracIsInTheUnitInterval) {
  struct {
    Real X, Expected;
  } const cases[] = {{0.25L, 0.25L}, {-0.25L, 0.75L},     {3.0L, 0.0L},
                     {-3.0L, 0.0L},  {1e5L + 0.5L, 0.5L}, {-2.5L, 0.5L}};
  for (const auto& c : cases) EXPECT_EQ(RevFrac(c.X), c.Expected) << double(c.X);
  // Within a double's rounding of an integer the result still lies in [0, 1).
  for (const Real x : {1 - 1e-18L, -1e-18L, 7 + 1e-18L, -7 - 1e-18L}) {
    const Real f = RevFrac(x);
    EXPECT_GE(f, 0) << double(x);
    EXPECT_LT(f, 1) << double(x);
  }
}

}  // namespace
}  // namespace ormi::series
