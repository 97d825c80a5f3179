#include "util/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

namespace ormi {
namespace {

TEST(ModReal, ReducesIntoRange) {
  struct TCase {
    std::uint16_t m;
    long double x;
    double expected;
  };
  const TCase cases[] = {
      {360, -10.5L, 349.5}, {360, -360, 0},  {360, -720, 0},         {360, 720.25L, 0.25},
      {30, 45, 15},         {360, 0, 0},     {360, 359.75L, 359.75}, {360, 360, 0},
      {12, -0.25L, 11.75},  {24, 1e10L, 16},  // NoValue reduces too
  };
  for (const TCase& c : cases) {
    EXPECT_DOUBLE_EQ(ModReal(c.m, c.x), c.expected) << c.m << " " << static_cast<double>(c.x);
  }
  // Exact negative multiples give +0; a tiny negative value stays inside [0, m).
  EXPECT_FALSE(std::signbit(ModReal(360, -360)));
  double tiny = ModReal(360, -1e-17L);
  EXPECT_GE(tiny, 0);
  EXPECT_LT(tiny, 360);
  EXPECT_EQ(ModReal(0, 5), 0);
}

// The reduction is exact: it matches the library remainder on the same value,
// for magnitudes from tiny to beyond the quick path and next to multiples of m.
TEST(ModReal, MatchesTheExactRemainder) {
  auto reference = [](std::uint16_t m, long double x) {
    long double r = std::fmod(x, static_cast<long double>(m));
    if (r < 0) r += m;
    double d = static_cast<double>(r);
    return d >= m || d == 0 ? 0.0 : d;
  };
  std::mt19937_64 random(360);
  std::uniform_real_distribution<long double> unit(-1, 1);
  for (std::uint16_t m : {1, 7, 12, 24, 30, 360, 65535}) {
    for (int i = 0; i < 20000; ++i) {
      const long double scale = std::ldexp(1.0L, static_cast<int>(random() % 140) - 70);
      long double x = unit(random) * scale;
      if (i % 4 == 1) x = std::nearbyint(x / m) * m;                        // a multiple of m
      if (i % 4 == 2) x = std::nextafter(std::nearbyint(x / m) * m, 0.0L);  // just inside one
      ASSERT_EQ(ModReal(m, x), reference(m, x)) << m << " " << static_cast<double>(x);
    }
  }
  for (long double x : {0x1p52L, -0x1p52L, 0x1p52L - 0.5L, 1e300L, -1e-300L, -0.0L}) {
    EXPECT_EQ(ModReal(360, x), reference(360, x)) << static_cast<double>(x);
  }
}

TEST(ModReal, FloorAndFraction) {
  EXPECT_EQ(FloorInt(-0.5L), -1);
  EXPECT_EQ(FloorInt(2.5L), 2);
  EXPECT_NEAR(static_cast<double>(PosFrac(-0.25L)), 0.75, 1e-18);
}

TEST(Arcs, DistanceAndSignedArc) {
  EXPECT_EQ(ArcDistance(190), 170);
  EXPECT_EQ(ArcDistance(-190), 170);
  EXPECT_EQ(ArcDistance(180), 180);
  struct TCase {
    double from, to, arc;
  };
  const TCase cases[] = {
      {350, 10, 20},          {10, 350, -20}, {0, 180, 180}, {180, 0, 180},
      {0, 180.001, -179.999}, {-30, 30, 60},  {720, 721, 1},
  };
  for (const TCase& c : cases) {
    EXPECT_NEAR(SignedArc(c.from, c.to), c.arc, 1e-9) << c.from << " -> " << c.to;
  }
  EXPECT_TRUE(IsAhead(10, 350));
  EXPECT_FALSE(IsAhead(350, 10));
  EXPECT_TRUE(IsAhead(180, 0));
}

TEST(Arcs, InArcIncludesBothEnds) {
  struct TCase {
    double a, x, b;
    bool inside;
  };
  const TCase cases[] = {
      {350, 0, 10, true},    {10, 0, 350, true},  {0, 180, 180, true},  {0, 0, 180, true},
      {350, 350, 10, true},  {350, 10, 10, true}, {350, 11, 10, false}, {350, 349, 10, false},
      {10, 180, 350, false},  // the shorter arc is meant
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(InArc(c.a, c.x, c.b), c.inside) << c.a << " " << c.x << " " << c.b;
  }
}

TEST(CycleStep, WrapsBothWays) {
  EXPECT_EQ(CycleStep(12, 12, CycleForward), 1);
  EXPECT_EQ(CycleStep(5, 12, CycleForward), 6);
  EXPECT_EQ(CycleStep(1, 12, CycleBackward), 12);
  EXPECT_EQ(CycleStep(5, 12, CycleBackward), 4);
  EXPECT_EQ(CycleStep(5, 12, 0), 5);
  EXPECT_EQ(CycleStep(5, 12, 7), 5);
}

TEST(Interpolation, LineAndArcWithFallbacks) {
  EXPECT_DOUBLE_EQ(LinearInterp(10, 20, 0, 1, 0.25L), 12.5);
  EXPECT_DOUBLE_EQ(LinearInterp(10, 20, 0, 1, 2), 30);  // extrapolates
  EXPECT_EQ(LinearInterp(10, 20, 3, 3, 5), 10);         // no divisor
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  EXPECT_EQ(LinearInterp(10, nan, 0, 1, 0.5L), 10);
  EXPECT_EQ(LinearInterp(10, 1e4000L, 0, 1e-4000L, 1), 10);  // beyond a double
  // Angles across 0: 0 lies halfway on the 20 degrees from 350 to 10.
  EXPECT_DOUBLE_EQ(ArcInterp(0, 1, 350, 10, 0), 0.5);
  EXPECT_DOUBLE_EQ(ArcInterp(0, 1, 10, 350, 0), 0.5);
  EXPECT_EQ(ArcInterp(7, 1, 20, 20, 0), 7);
}

TEST(PolarAngle, AgreesWithAtan2InEveryQuadrant) {
  constexpr double twoPi = 2 * std::numbers::pi;
  for (double deg = 0; deg < 360; deg += 7.5) {
    double r = deg * std::numbers::pi / 180;
    for (double radius : {0.5, 3.0}) {
      double y = radius * std::sin(r), x = radius * std::cos(r);
      double expected = std::fmod(std::atan2(y, x) + twoPi, twoPi);
      double got = PolarAngle(y, x);
      EXPECT_NEAR(std::remainder(got - expected, twoPi), 0, 1e-12) << deg;
      EXPECT_GE(got, 0);
      EXPECT_LT(got, twoPi);
    }
  }
  EXPECT_DOUBLE_EQ(PolarAngle(1, 0), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(PolarAngle(-1, 0), 3 * std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(PolarAngle(0, -1), std::numbers::pi);
}

TEST(SplitDms, TruncatesEveryPart) {
  TDms d = SplitDms(5.1234);  // 5°07'24.24"
  EXPECT_EQ(d.Degrees, 5);
  EXPECT_EQ(d.Minutes, 7);
  EXPECT_EQ(d.Seconds, 24);
  EXPECT_NEAR(d.Hundredths, 24, 1);
  TDms n = SplitDms(-12.5);
  EXPECT_EQ(n.Degrees, -12);
  EXPECT_EQ(n.Minutes, 30);
  TDms small = SplitDms(-0.5);  // the sign is lost below one degree
  EXPECT_EQ(small.Degrees, 0);
  EXPECT_EQ(small.Minutes, 30);
}

TEST(Signs, SignOfLongitude) {
  struct TCase {
    double lon;
    int sign;
  };
  const TCase cases[] = {{0, 1},   {29.999, 1}, {30, 2},   {359.999, 12},
                         {360, 1}, {75.12, 3},  {-15, 12}, {400, 2}};
  for (const TCase& c : cases) EXPECT_EQ(SignOf(c.lon), c.sign) << c.lon;
  // The last double below every sign's cusp still belongs to the sign before.
  for (int k = 1; k <= 12; ++k) {
    EXPECT_EQ(SignOf(std::nextafter(30.0 * k, 0.0)), k) << k;
    EXPECT_EQ(SignOf(30.0 * k), k % 12 + 1) << k;
  }
  EXPECT_EQ(SignOf(std::nan("")), 1);
  // 1950: offset 23.159, so tropical 30 (Taurus 0) is sidereal Aries.
  EXPECT_EQ(SiderealSignOf(0.5, 30), 1);
  EXPECT_EQ(SiderealSignOf(0.5, 54), 2);
}

// Cusps of unequal houses crossing 0: house 1 at 340.
std::array<double, 40> SampleChart() {
  std::array<double, 40> lon{};
  const double cusps[12] = {340, 10, 40, 70, 100, 130, 160, 190, 220, 250, 280, 310};
  for (int k = 0; k < 12; ++k) lon[HouseCuspSlot + k] = cusps[k];
  return lon;
}

// A stored sample real: converts to double like the search's samples.
struct TStoredReal {
  float value;
  operator double() const { return value; }
};
// One without a conversion, read through an accessor.
struct TPackedReal {
  float value;
};

TEST(HouseOf, BetweenCuspsForEveryKindOfPositions) {
  const std::array<double, 40> lon = SampleChart();
  struct TChart {
    double Lon[40];
  } chart;
  std::memcpy(chart.Lon, lon.data(), sizeof chart.Lon);
  std::vector<TStoredReal> stored;
  std::array<TPackedReal, 40> packed;
  for (std::size_t i = 0; i < 40; ++i) {
    stored.push_back({static_cast<float>(lon[i])});
    packed[i].value = static_cast<float>(lon[i]);
  }
  auto readPacked = [&packed](std::size_t slot) { return double{packed[slot].value}; };

  struct TCase {
    double lon;
    int house;
  };
  const TCase cases[] = {
      {350, 1}, {0, 1},    {340, 1},  // a cusp belongs to the house it begins
      {10, 1},                        // ... and to the one before: the first match wins
      {11, 2},  {339, 12}, {700, 1},  // 700 reduces to 340
      {189, 7}, {-25, 12},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(HouseOf(lon, c.lon), c.house) << c.lon;
    EXPECT_EQ(HouseOf(chart, c.lon), c.house) << c.lon;
    EXPECT_EQ(HouseOf(stored, c.lon), c.house) << c.lon;
    EXPECT_EQ(HouseOf(readPacked, c.lon), c.house) << c.lon;
    EXPECT_EQ(HouseOf(std::span<const double, 40>(lon), c.lon), c.house) << c.lon;
  }
}

TEST(HouseOf, MissingCuspsAndSignMode) {
  std::array<double, 40> lon = SampleChart();
  lon[HouseCuspSlot + 11] = NoValue;
  EXPECT_EQ(HouseOf(lon, 100), 0);

  std::array<double, 12> cusps;
  const std::array<double, 40> chart = SampleChart();
  for (int k = 0; k < 12; ++k) cusps[k] = chart[HouseCuspSlot + k];
  EXPECT_EQ(HouseOfCusps(cusps, 45, 1), 3);   // Taurus: cusp 3 at 40
  EXPECT_EQ(HouseOfCusps(cusps, 350, 1), 1);  // Pisces: cusp 1 at 340
  cusps[2] = 62;
  EXPECT_EQ(HouseOfCusps(cusps, 35, 1), 0);  // no cusp left in Taurus
  EXPECT_EQ(HouseOfCusps(cusps, 35, 7), 0);  // unknown mode
}

}  // namespace
}  // namespace ormi
