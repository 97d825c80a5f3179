#include "astro/series_math.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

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

TEST(SeriesMath, CisOfTurnsMatchesTheLibraryInEveryQuadrant) {
  // Quarter-turn boundaries from both sides, negative and many turns, and
  // the largest arguments before the fallback.
  std::vector<double> turns = {0, 1e-300, -1e-300, 0.1, -0.3, 12345.678, -98765.4321, 4e13};
  for (int q = -9; q <= 9; ++q) {
    for (const double e : {-1e-13, 0.0, 1e-13, 0.062, 0.1249999, 0.125, 0.1250001}) {
      turns.push_back(q / 4.0 + e);
    }
  }
  for (const double t : turns) {
    const TCisD z = CisOfTurns(t);
    // Against the extended-precision sine of the reduced angle: the
    // polynomials are good to about one unit of the last place.
    const Real phi = TwoPi * RevFrac(t);
    EXPECT_NEAR(z.C, static_cast<double>(std::cos(phi)), 3e-16) << t;
    EXPECT_NEAR(z.S, static_cast<double>(std::sin(phi)), 3e-16) << t;
  }
  EXPECT_EQ(CisOfTurns(0.25).C, 0);
  EXPECT_EQ(CisOfTurns(-0.5).S, 0);
  EXPECT_EQ(CisOfTurns(3).C, 1);
  EXPECT_NEAR(CisOfDeg(30).S, 0.5, 1e-16);
  EXPECT_NEAR(CisOfRad(std::numbers::pi / 3).C, 0.5, 2e-16);
  // Beyond the exact reduction and for faults the library decides.
  EXPECT_FALSE(std::isfinite(CisOfTurns(NAN).C));
  EXPECT_FALSE(std::isfinite(CisOfTurns(INFINITY).S));
  EXPECT_LE(std::fabs(CisOfTurns(1e300).S), 1);
}

TEST(SeriesMath, CisOfManyTurnsIsCisOfEachArgument) {
  const std::array<double, 7> turns = {0.3, -2.75, 1e300, 12345.678, NAN, 0.125, -1e-300};
  std::array<TCisD, 7> many;
  CisOfTurns(turns, many);
  for (std::size_t i = 0; i < turns.size(); ++i) {
    const TCisD one = CisOfTurns(turns[i]);
    if (std::isnan(turns[i])) {
      EXPECT_TRUE(std::isnan(many[i].C) && std::isnan(many[i].S));
      continue;
    }
    EXPECT_EQ(many[i].C, one.C) << turns[i];
    EXPECT_EQ(many[i].S, one.S) << turns[i];
  }
}

TEST(SeriesMath, RevFracIsInTheUnitInterval) {
  struct {
    Real X, Expected;
  } const cases[] = {{0.25L, 0.25L}, {-0.25L, 0.75L},     {3.0L, 0.0L},
                     {-3.0L, 0.0L},  {1e5L + 0.5L, 0.5L}, {-2.5L, 0.5L}};
  for (const auto& c : cases) {
    EXPECT_EQ(RevFrac(c.X), c.Expected) << double(c.X);
    EXPECT_EQ(Frac(static_cast<double>(c.X)), static_cast<double>(c.Expected)) << double(c.X);
  }
  EXPECT_EQ(Frac(-1e-20), 0);  // rounds to 1 before the correction
  // Within a double's rounding of an integer the result still lies in [0, 1).
  for (const Real x : {1 - 1e-18L, -1e-18L, 7 + 1e-18L, -7 - 1e-18L}) {
    const Real f = RevFrac(x);
    EXPECT_GE(f, 0) << double(x);
    EXPECT_LT(f, 1) << double(x);
  }
}

}  // namespace
}  // namespace ormi::series
