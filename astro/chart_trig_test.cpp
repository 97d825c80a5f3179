#include "astro/chart_trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace ormi {
namespace {

// Within three ulps of the extended-precision functions at the same double
// radian argument, on and between the quarter turns, for angles of either
// sign and of many turns.
TEST(ChartTrig, WithinThreeUlpsOfTheExtendedFunctions) {
  auto ulps3 = [](long double v) {
    const double a = std::fabs(static_cast<double>(v));
    return 3 * (std::nextafter(a, std::numeric_limits<double>::infinity()) - a);
  };
  auto check = [&](long double deg) {
    const long double x = static_cast<double>(deg * chart_trig::DegToRadL);
    const long double s = std::sin(x), c = std::cos(x);
    ASSERT_LE(std::fabs(chart_trig::Sin(deg) - s), ulps3(s)) << static_cast<double>(deg);
    ASSERT_LE(std::fabs(chart_trig::Cos(deg) - c), ulps3(c)) << static_cast<double>(deg);
    const chart_trig::TSinCos sc = chart_trig::SinCos(deg);
    ASSERT_EQ(sc.Sin, chart_trig::Sin(deg));
    ASSERT_EQ(sc.Cos, chart_trig::Cos(deg));
  };
  std::mt19937_64 random(90);
  std::uniform_real_distribution<long double> unit(-1, 1);
  for (int i = 0; i < 200000; ++i) check(unit(random) * (i % 2 ? 400 : 1e7));
  for (int k = -12; k <= 12; ++k) {
    const long double eighth = 45.0L * k;
    check(eighth);
    check(std::nextafter(eighth, 1e9L));
    check(std::nextafter(eighth, -1e9L));
  }
}

TEST(ChartTrig, QuarterTurnsAndFaults) {
  EXPECT_EQ(chart_trig::Sin(0), 0);
  EXPECT_EQ(chart_trig::Cos(0), 1);
  EXPECT_EQ(chart_trig::Sin(90), 1);
  EXPECT_EQ(chart_trig::Cos(-180), -1);
  // Near a quarter turn, what the library gives at the same double argument.
  EXPECT_DOUBLE_EQ(chart_trig::Cos(90), std::cos(static_cast<double>(90 * chart_trig::DegToRadL)));
  EXPECT_TRUE(std::isnan(chart_trig::Sin(std::numeric_limits<long double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(chart_trig::Cos(std::numeric_limits<long double>::infinity())));
  // Beyond the quick reduction the library functions answer.
  EXPECT_EQ(chart_trig::Sin(1e9L), std::sin(static_cast<double>(1e9L * chart_trig::DegToRadL)));
}

}  // namespace
}  // namespace ormi
