#include "astro/coordinates.h"

#include <swephexp.h>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "util/angles.h"

namespace ormi {
namespace {

constexpr double Pi = std::numbers::pi;

TEST(DegreeTrigonometry, Atan2DegQuadrantsAndOrigin) {
  struct {
    double Y, X, Expected;
  } const cases[] = {
      {0, 0, 0},    {1, -1, 135}, {-1, -1, -135}, {0, -1, 180}, {1, 0, 90},
      {-1, 0, -90}, {0, 1, 0},    {1, 1, 45},     {-1, 1, -45}, {1e-300, -1, 180},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(Atan2Deg(c.Y, c.X), c.Expected, 1e-12) << c.Y << ", " << c.X;
  }
  // Everywhere else it is the library's atan2 in degrees.
  for (double a = -179.5; a < 180; a += 7.3) {
    const double y = 2.5 * std::sin(a * Pi / 180), x = 2.5 * std::cos(a * Pi / 180);
    EXPECT_NEAR(Atan2Deg(y, x), std::atan2(y, x) * 180 / Pi, 1e-11) << a;
  }
}

TEST(DegreeTrigonometry, ArcFunctionsExactEndsAndDomain) {
  EXPECT_EQ(ArcSinRad(1), Pi / 2);
  EXPECT_EQ(ArcSinRad(-1), -Pi / 2);
  EXPECT_EQ(ArcCosRad(0), Pi / 2);
  EXPECT_NEAR(ArcSinRad(0.5), Pi / 6, 1e-15);
  EXPECT_NEAR(ArcCosRad(-1), Pi, 1e-15);
  // Outside -1..1 the fault shows as a non-finite value, never as a trap.
  EXPECT_FALSE(std::isfinite(ArcSinRad(1.0000001)));
  EXPECT_FALSE(std::isfinite(ArcCosRad(-2)));
  EXPECT_NEAR(SinDeg(30), 0.5, 1e-15);
  EXPECT_NEAR(CosDeg(60), 0.5, 1e-15);
}

TEST(TrueObliquity, QuotedValueAtJ2000) {
  // Mean part 23.43928, main nutation term -0.00147.
  EXPECT_NEAR(TrueObliquity(1), 23.43781, 5e-6);
  EXPECT_NEAR(TrueObliquity(0), 23.452294 + 9.21 / 3600 * std::cos(259.1833 * Pi / 180), 1e-12);
}

TEST(SiderealTime, NoonOfTheEpochAndEastLongitudes) {
  EXPECT_NEAR(SiderealTime(0, 0), 18.6460659, 1e-9);
  // 15 degrees east is one hour later; the result stays within [0, 24).
  for (const TMoment T : {-1.3, 0.0, 0.5, 1.00123, 2.7}) {
    const double g = SiderealTime(0, T);
    EXPECT_NEAR(ModReal(24, SiderealTime(15, T) - g - 1 + 24), 0, 1e-9) << T;
    const double h = SiderealTime(-170.25, T);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 24);
  }
}

TEST(SiderealTime, AgreesWithTheReferenceSiderealTime) {
  // The reference gives apparent sidereal time; the equation of the equinoxes
  // stays below 1.2 s.
  for (double jd = 2415020.5 + 0.37; jd < 2488070; jd += 1234.567) {
    const TMoment T = (jd - 2415020) / 36525;
    const double diff = ModReal(24, SiderealTime(0, T) - swe_sidtime(jd) + 12) - 12;
    EXPECT_LT(std::fabs(diff) * 3600, 1.5) << jd;
  }
}

TEST(PolarCoordinates, PoleAndRoundTrip) {
  const TPolar pole = ToPolar({0, 0, 1});
  EXPECT_EQ(pole.Radius, 1);
  EXPECT_EQ(pole.Latitude, 90);
  EXPECT_EQ(pole.Longitude, 0);
  for (double lon = 0; lon < 360; lon += 37.5) {
    for (const double lat : {-89.9, -45.0, 0.0, 12.5, 89.0}) {
      const TPolar p = ToPolar(ToCartesian(2.5, lat, lon));
      EXPECT_NEAR(p.Radius, 2.5, 1e-14);
      EXPECT_NEAR(p.Latitude, lat, 1e-11);
      EXPECT_NEAR(p.Longitude, lon, 1e-10);
    }
  }
}

TEST(PositionVelocity, VelocityIsTheDerivativeOfThePosition) {
  // Rates: dL, dB in 1e-4 rad/day, dR in 1e-4 AU/day.
  const double L = 123.4, B = -3.2, R = 1.7, dL = 170, dB = -12, dR = 25;
  const TPositionVelocity pv = PositionVelocity(L, B, R, dL, dB, dR);
  const TVector3 p0 = ToCartesian(R, B, L);
  EXPECT_DOUBLE_EQ(pv.Position.X, p0.X);
  EXPECT_DOUBLE_EQ(pv.Position.Z, p0.Z);
  const double h = 1e-3;  // days
  const double toDeg = 180 / Pi * 1e-4;
  const auto at = [&](double t) {
    return ToCartesian(R + dR * 1e-4 * t, B + dB * toDeg * t, L + dL * toDeg * t);
  };
  const TVector3 p1 = at(h), pm = at(-h);
  EXPECT_NEAR(pv.Velocity.X * 1e-4, (p1.X - pm.X) / (2 * h), 1e-11);
  EXPECT_NEAR(pv.Velocity.Y * 1e-4, (p1.Y - pm.Y) / (2 * h), 1e-11);
  EXPECT_NEAR(pv.Velocity.Z * 1e-4, (p1.Z - pm.Z) / (2 * h), 1e-11);
}

double AngleArcsec(const TVector3& a, const TVector3& b) {
  const double dot = a.X * b.X + a.Y * b.Y + a.Z * b.Z;
  const double cx = a.Y * b.Z - a.Z * b.Y, cy = a.Z * b.X - a.X * b.Z, cz = a.X * b.Y - a.Y * b.X;
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot) * 180 / Pi * 3600;
}

TEST(GeocentricPlace, ModesAndPlanetNumbers) {
  const double tau = 0.2;
  // The Sun alone: the geometric vector is the Sun's; aberration moves it by
  // about 20.5 arcseconds, against the Earth's motion.
  const TGeocentricPlace sun0 = GeocentricPlace(0, 0, 0, 0, 0, 100, 0, 0.99, tau);
  const TGeocentricPlace sun2 = GeocentricPlace(0, 2, 0, 0, 0, 100, 0, 0.99, tau);
  const TVector3 s = ToCartesian(0.99, 0, 100);
  EXPECT_NEAR(sun0.Position.X, s.X, 1e-15);
  EXPECT_NEAR(sun0.Distance, 0.99, 1e-15);
  EXPECT_NEAR(AngleArcsec(sun0.Position, sun2.Position), 20.5, 0.8);
  EXPECT_LT(ToPolar(sun2.Position).Longitude, 100);
  // Mode 1 corrects for the planet's own motion only: nothing for the Sun.
  const TGeocentricPlace sun1 = GeocentricPlace(0, 1, 0, 0, 0, 100, 0, 0.99, tau);
  EXPECT_EQ(sun1.Position.X, sun0.Position.X);
  // The Earth's own place is zero; unknown numbers have no rates.
  const TGeocentricPlace earth = GeocentricPlace(3, 2, 100, 0, 0.99, 280, 0, 0.99, tau);
  EXPECT_EQ(earth.Distance, 0);
  EXPECT_EQ(earth.Position.X, 0);
  const TGeocentricPlace none0 = GeocentricPlace(12, 0, 30, 1, 5, 280, 0, 0.99, tau);
  const TGeocentricPlace none1 = GeocentricPlace(12, 1, 30, 1, 5, 280, 0, 0.99, tau);
  EXPECT_EQ(none0.Position.Y, none1.Position.Y);
  // Mars light time: about 0.00578 days per AU times its motion.
  const TGeocentricPlace mars0 = GeocentricPlace(4, 0, 30, 1, 1.5, 280, 0, 0.99, tau);
  const TGeocentricPlace mars1 = GeocentricPlace(4, 1, 30, 1, 1.5, 280, 0, 0.99, tau);
  EXPECT_GT(AngleArcsec(mars0.Position, mars1.Position), 1);
  EXPECT_LT(AngleArcsec(mars0.Position, mars1.Position), 60);
}

TEST(EquatorialToEcliptic, QuotedPointsAndTheReferenceRotation) {
  const TMoment T = 1.1;
  const double eps = TrueObliquity(T);
  TLonLat p = EquatorialToEcliptic(0, 0, T);
  EXPECT_NEAR(p.Lon, 0, 1e-12);
  EXPECT_NEAR(p.Lat, 0, 1e-12);
  p = EquatorialToEcliptic(90, eps, T);
  EXPECT_NEAR(p.Lon, 90, 1e-10);
  EXPECT_NEAR(p.Lat, 0, 1e-10);
  // At the ecliptic poles the latitude is exactly +-90, not a fault.
  EXPECT_EQ(EquatorialToEcliptic(270, 90 - eps, T).Lat, 90);
  EXPECT_EQ(EquatorialToEcliptic(90, eps - 90, T).Lat, -90);
  for (double ra = 3; ra < 360; ra += 29) {
    for (const double dec : {-80.0, -20.0, 0.0, 35.0, 89.5}) {
      double in[3] = {ra, dec, 1}, out[3];
      swe_cotrans(in, out, eps);  // positive: equator to ecliptic
      p = EquatorialToEcliptic(ra, dec, T);
      EXPECT_NEAR(p.Lon, out[0], 1e-9) << ra << " " << dec;
      EXPECT_NEAR(p.Lat, out[1], 1e-9) << ra << " " << dec;
    }
  }
}

TEST(ReferToEquatorAndNutation, RotationsKeepLengths) {
  const TVector3 v{0.3, -1.2, 0.4};
  const auto norm2 = [](const TVector3& w) { return w.X * w.X + w.Y * w.Y + w.Z * w.Z; };
  EXPECT_NEAR(norm2(ReferToEquator(v, 0.3)), norm2(v), 1e-14);
  // Nutation is applied to first order: lengths change by the square of the
  // angles (below 1e-8), directions by up to 17 arcseconds.
  const TVector3 n = NutateEquatorial(v, 0.3);
  EXPECT_NEAR(norm2(n), norm2(v), 1e-8 * norm2(v));
  EXPECT_GT(AngleArcsec(v, n), 1);
  EXPECT_LT(AngleArcsec(v, n), 20);
  // The ecliptic pole goes to the mean obliquity of J2000 from the equator's.
  const TPolar pole = ToPolar(ReferToEquator({0, 0, 1}, 0));
  EXPECT_NEAR(90 - pole.Latitude, 23.43929111, 1e-9);
}

// The frame of a moment does in one matrix what the chain does step by
// step: refer to the equator, nutate, polar, back to the ecliptic of date.
TEST(MomentFrame, PlacesAreThoseOfTheChainStepByStep) {
  for (const TMoment T : {-4.3, 0.0, 1.07, 2.9}) {
    const TMomentFrame frame = MomentFrame(T, TDeltaTRule::Classic);
    EXPECT_EQ(frame.Tet, ToEphemerisTime(T, TDeltaTRule::Classic));
    EXPECT_EQ(frame.Tau, frame.Tet - 1);
    EXPECT_FALSE(frame.HasSun);
    for (double lon = 5; lon < 360; lon += 41) {
      for (const double lat : {-70.0, -5.0, 0.0, 3.5, 88.0}) {
        const TVector3 v = ToCartesian(1.7, lat, lon);
        const TPolar q = ToPolar(NutateEquatorial(ReferToEquator(v, frame.Tau), frame.Tau));
        const TLonLat e = EquatorialToEcliptic(q.Longitude, q.Latitude, frame.Tet);
        const TPlacesOfDate p = PlacesOfDate(v, frame);
        EXPECT_NEAR(ArcDistance(p.Equatorial.Longitude - q.Longitude), 0, 1e-12) << lon;
        EXPECT_NEAR(p.Equatorial.Latitude, q.Latitude, 1e-12) << lon << " " << lat;
        EXPECT_NEAR(p.Equatorial.Radius, q.Radius, 1e-14);
        EXPECT_NEAR(ArcDistance(p.Ecliptic.Lon - e.Lon), 0, 1e-11) << lon << " " << lat;
        EXPECT_NEAR(p.Ecliptic.Lat, e.Lat, 1e-11) << lon << " " << lat;
        EXPECT_GE(p.Ecliptic.Lon, 0);
        EXPECT_LT(p.Ecliptic.Lon, 360);
      }
    }
    // With the Sun attached, the frame's GeocentricPlace is the one with
    // the Sun's series triple.
    TMomentFrame withSun = frame;
    SetFrameSun(withSun, 280.5, 0.0002, 0.9833);
    for (const int mode : {0, 1, 2}) {
      const TGeocentricPlace a = GeocentricPlace(5, mode, 30, 1, 5.2, withSun);
      const TGeocentricPlace b =
          GeocentricPlace(5, mode, 30, 1, 5.2, 280.5, 0.0002, 0.9833, frame.Tau);
      EXPECT_EQ(a.Position.X, b.Position.X);
      EXPECT_EQ(a.Position.Z, b.Position.Z);
      EXPECT_EQ(a.Distance, b.Distance);
    }
  }
}

TEST(TopocentricShift, MoonAndSunParallaxSizes) {
  const TMoment T = 1.05;
  // Observer on the equator with the body on the horizon: the full parallax.
  const double theta = SiderealTime(0, T) * 15;
  const double lon = ModReal(360, theta + 90);  // near the horizon in the east
  const TLonLat moon = TopocentricShift(lon, 0, 0.00257, T, 0, 0);
  const double shift = std::hypot(SignedArc(lon, moon.Lon), moon.Lat);
  EXPECT_GT(shift, 0.8);
  EXPECT_LT(shift, 0.00244277 / 0.00257 + 1e-6);
  for (double l = 0; l < 360; l += 15) {
    for (const double phi : {-60.0, 0.0, 45.0}) {
      const TLonLat sun = TopocentricShift(l, 0, 0.98, T, 10, phi);
      EXPECT_LE(std::hypot(SignedArc(l, sun.Lon), sun.Lat), 0.00244277 / 0.98 + 1e-9);
    }
  }
}

}  // namespace
}  // namespace ormi
