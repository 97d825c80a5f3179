#include "astro/mundane_position.h"

#include <gtest/gtest.h>
#include <swephexp.h>

#include <cmath>

#include "astro/coordinates.h"
#include "util/angles.h"

namespace ormi {
namespace {

TEST(MundanePosition, MeridiansHorizonAndCircumpolarBodies) {
  struct TCase {
    double Phi, Declination, HourAngle, Expected;
  } cases[] = {
      {45, 10, 0, 270},    // culminating
      {45, 10, 180, 90},   // lower meridian
      {0, 0, 90, 180},     // setting at the equator
      {0, 0, 270, 0},      // rising
      {70, 30, 180, 180},  // never sets: the lower meridian is the middle of its only arc
      {70, 30, 0, 270},   {70, -30, 0, 180},    // never rises
      {70, -30, 180, 90}, {90, 10, 45, 247.5},  // at the pole every body is circumpolar
  };
  for (const TCase& c : cases) {
    double theta = 100, ra = theta - c.HourAngle;
    EXPECT_NEAR(MundanePositionOf(c.Phi, c.Declination, ra, theta), c.Expected, 1e-9)
        << c.Phi << " " << c.Declination << " " << c.HourAngle;
  }
}

// The position divides the semi-arcs as the Placidus houses do, so a
// thirtieth of it is the oracle's Placidus house position less one.
TEST(MundanePosition, IsThePlacidusHousePosition) {
  const double eps = 23.44;
  double maxError = 0;
  for (double phi = -60; phi <= 60; phi += 15) {
    for (double armc = 5; armc < 360; armc += 40) {
      for (double lon = 0; lon < 360; lon += 25) {
        for (double lat : {-5.0, 0.0, 4.0}) {
          double xpin[2] = {lon, lat};
          char err[256];
          double house = swe_house_pos(armc, phi, eps, 'P', xpin, err);
          double ecl[3] = {lon, lat, 1}, equ[3];
          swe_cotrans(ecl, equ, -eps);
          double m = MundanePositionOf(phi, equ[1], equ[0], armc);
          double e = std::fabs(SignedArc(m, (house - 1) * 30));
          maxError = std::fmax(maxError, e);
          ASSERT_LT(e, 1e-6) << phi << " " << armc << " " << lon << " " << lat;
        }
      }
    }
  }
  std::printf("max deviation from the Placidus house position %.3g deg\n", maxError);
}

}  // namespace
}  // namespace ormi
