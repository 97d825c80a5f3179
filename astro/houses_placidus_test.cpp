#include "astro/houses_placidus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "util/moment.h"

namespace ormi {
namespace {

// The quick search must end exactly where the stepping search ends, for every
// factor, over the whole circle of sidereal angles, at latitudes up to and
// beyond the polar circle (|A| up to 1, where it hands over to the stepping).
TEST(PlacidusSemiArc, EndsExactlyWhereTheSteppingSearchEnds) {
  const long double factors[] = {-1, -2 / 3.0L, -1 / 3.0L, 1 / 3.0L, 2 / 3.0L};
  std::mt19937_64 random(20061);
  std::uniform_real_distribution<double> unit(0, 1);
  int compared = 0, found = 0;
  for (long double f : factors) {
    for (int i = 0; i < 4000; ++i) {
      // Latitudes -89..89 and obliquities 22..24.5 degrees.
      const long double phi = -89 + 178 * unit(random), eps = 22 + 2.5 * unit(random);
      const long double a =
          std::tan(phi * 0.0174532925199433L) * std::tan(eps * 0.0174532925199433L);
      const long double theta = -360 + 1080 * unit(random);
      const long double expected = PlacidusSemiArcByStepping(a, f, theta);
      ASSERT_EQ(PlacidusSemiArc(a, f, theta), expected)
          << "a " << static_cast<double>(a) << " f " << static_cast<double>(f) << " theta "
          << static_cast<double>(theta);
      ++compared;
      found += expected != NoValue;
    }
  }
  EXPECT_GT(found, compared / 2);
}

// Sidereal angles whose semi-arc falls on a multiple of 10 degrees or on the
// grid itself, where the bracket's ends decide.
TEST(PlacidusSemiArc, ZeroOnAGridPoint) {
  for (long double a : {0.0L, 0.25L, -0.4L, 0.7L}) {
    for (long double theta : {0.0L, 90.0L, 180.0L, 270.0L, 45.0L}) {
      for (long double f : {-1.0L, -2 / 3.0L, -1 / 3.0L, 1 / 3.0L, 2 / 3.0L}) {
        EXPECT_EQ(PlacidusSemiArc(a, f, theta), PlacidusSemiArcByStepping(a, f, theta))
            << static_cast<double>(a) << " " << static_cast<double>(theta);
      }
    }
  }
}

}  // namespace
}  // namespace ormi
