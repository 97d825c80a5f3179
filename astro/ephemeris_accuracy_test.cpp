// Accuracy of the ephemeris against an independent one (Swiss Ephemeris
// files). Both sides are compared at the same ephemeris time, so the two
// Delta T models do not mix in. Geometric places (no light time, no
// aberration) of the true equinox of date: our chain nutates the places, and
// so does the reference without SEFLG_NONUT. The series themselves are
// compared before nutation, in the mean ecliptic and equinox of date.
//
// Each case prints its largest and RMS errors in arcseconds.

#include <swephexp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "astro/calc_context.h"
#include "astro/ephemeris.h"
#include "astro/swe_oracle_test_util.h"
#include "util/angles.h"
#include "util/moment.h"

namespace ormi {
namespace {

constexpr double Jd1900 = testing::SweJd1900;
constexpr std::int32_t Geometric = testing::SweGeometric;

class Oracle : public testing::SweOracle {};

std::vector<TMoment> Moments(int from, int to, int count) {
  return testing::SpreadMoments(from, to, count, 12345);
}

struct TErrorStats {
  double MaxLon = 0, MaxLat = 0, SumLon2 = 0, SumLat2 = 0;
  int Count = 0;

  void Add(double lon, double lat, double refLon, double refLat) {
    const double dLon = SignedArc(refLon, lon) * 3600;
    const double dLat = (lat - refLat) * 3600;
    MaxLon = std::max(MaxLon, std::fabs(dLon));
    MaxLat = std::max(MaxLat, std::fabs(dLat));
    SumLon2 += dLon * dLon;
    SumLat2 += dLat * dLat;
    ++Count;
  }
  double RmsLon() const { return std::sqrt(SumLon2 / Count); }
  double RmsLat() const { return std::sqrt(SumLat2 / Count); }
  void Print(const char* what) const {
    std::printf("%-28s lon max %7.2f\" rms %6.2f\"   lat max %6.2f\" rms %6.2f\"\n", what, MaxLon,
                RmsLon(), MaxLat, RmsLat());
  }
};

struct TBodyCase {
  const char* Name;
  int Slot;  // 0 Sun, 1 Moon, 2..9 Mercury .. Pluto
  int SweBody;
  int FromYear, ToYear;
  double MaxLon, MaxLat;  // bounds, arcseconds
};

// Geocentric places of date, geometric (ApparentPositions 0) and apparent
// (1: light time and aberration; the reference's default apparent place).
// The bounds sit a little above what was measured (see the printed
// figures); seen from the Earth a heliocentric error grows by up to the
// ratio of the distances. The latitudes carry the chain's own frame noise:
// the obliquity of the final conversion has only the main nutation term.
struct TGeocentricCase {
  TBodyCase Body;
  double MaxApparentLon, MaxApparentLat;
};

const TGeocentricCase GeocentricCases[] = {
    {{"Sun", 0, SE_SUN, 1800, 2200, 3.6, 0.9}, 4.0, 0.9},
    {{"Moon", 1, SE_MOON, 1800, 2200, 9.0, 2.5}, 9.8, 2.5},
    {{"Mercury", 2, SE_MERCURY, 1800, 2200, 6.5, 1.3}, 6.5, 1.3},
    {{"Venus", 3, SE_VENUS, 1800, 2200, 9.5, 4.7}, 9.5, 4.7},
    {{"Mars", 4, SE_MARS, 1800, 2200, 12.5, 2.8}, 12.5, 2.8},
    {{"Jupiter", 5, SE_JUPITER, 1800, 2200, 9.0, 2.2}, 10.0, 2.2},
    {{"Saturn", 6, SE_SATURN, 1800, 2200, 11.0, 3.2}, 11.0, 3.2},
    {{"Uranus", 7, SE_URANUS, 1800, 2200, 8.5, 2.4}, 8.5, 2.4},
    {{"Neptune", 8, SE_NEPTUNE, 1800, 2200, 40.0, 2.6}, 40.0, 2.6},
    {{"Pluto", 9, SE_PLUTO, 1890, 2100, 13.5, 2.3}, 14.0, 2.6},
};

TEST_F(Oracle, GeocentricPlacesOfDate) {
  for (const TGeocentricCase& gc : GeocentricCases) {
    const TBodyCase& c = gc.Body;
    for (const std::uint8_t apparent : {0, 1}) {
      TErrorStats stats;
      for (const TMoment T : Moments(c.FromYear, c.ToYear, 400)) {
        TCalcContext ctx;
        ctx.ApparentPositions = apparent;
        TBodyPosition p;
        if (c.Slot == 0) {
          p = SunPosition(ctx, T);
        } else if (c.Slot == 1) {
          p = MoonPosition(ctx, T);
        } else {
          SunPosition(ctx, T);
          p = PlanetPosition(ctx, c.Slot, T);
        }
        const std::vector<double> ref = Reference(ToEphemerisTime(T, TDeltaTRule::Classic),
                                                  c.SweBody, apparent ? 0 : Geometric);
        stats.Add(p.Lon, p.Lat, ref[0], ref[1]);
      }
      stats.Print((std::string(apparent ? "apparent " : "geometric ") + c.Name).c_str());
      EXPECT_LE(stats.MaxLon, apparent ? gc.MaxApparentLon : c.MaxLon) << c.Name;
      EXPECT_LE(stats.MaxLat, apparent ? gc.MaxApparentLat : c.MaxLat) << c.Name;
    }
  }
}

// The series alone, before the coordinate chain: heliocentric planets and the
// geocentric Sun and Moon, geometric, mean ecliptic and equinox of date.
// These are the figures the published series are known for.
struct TSeriesCase {
  TBodyCase Body;
  double MaxRadius;  // AU (the Moon: km)
};

const TSeriesCase SeriesCases[] = {
    {{"Sun", 0, SE_SUN, 1800, 2200, 3.6, 0.2}, 3e-6},
    {{"Moon", 1, SE_MOON, 1800, 2200, 9.0, 2.1}, 16},
    {{"Mercury", 2, SE_MERCURY, 1800, 2200, 3.2, 1.8}, 3e-6},
    {{"Venus", 3, SE_VENUS, 1800, 2200, 2.0, 2.6}, 3e-6},
    {{"Mars", 4, SE_MARS, 1800, 2200, 5.2, 1.0}, 2e-5},
    {{"Jupiter", 5, SE_JUPITER, 1800, 2200, 8.0, 1.7}, 7e-5},
    {{"Saturn", 6, SE_SATURN, 1800, 2200, 9.6, 2.8}, 1.4e-4},
    {{"Uranus", 7, SE_URANUS, 1800, 2200, 8.3, 2.0}, 2.6e-4},
    {{"Neptune", 8, SE_NEPTUNE, 1800, 2200, 39.0, 2.1}, 1e-3},
    {{"Pluto", 9, SE_PLUTO, 1890, 2100, 13.5, 1.8}, 8.5e-4},
};

TEST_F(Oracle, SeriesMeanOfDate) {
  constexpr double KmPerAu = 149597870.7, KmPerEarthRadius = 6378.14;
  for (const TSeriesCase& sc : SeriesCases) {
    const TBodyCase& c = sc.Body;
    TErrorStats stats;
    double maxRadius = 0;
    for (const TMoment T : Moments(c.FromYear, c.ToYear, 400)) {
      const double Tet = ToEphemerisTime(T, TDeltaTRule::Classic);
      const double tau = Tet - 1;
      const TEclipticPlace p = c.Slot == 0   ? SunSeries(tau)
                               : c.Slot == 1 ? MoonSeries(tau)
                                             : PlanetSeries(c.Slot, tau);
      const std::int32_t frame = c.Slot <= 1 ? SEFLG_NONUT : SEFLG_NONUT | SEFLG_HELCTR;
      const std::vector<double> ref = Reference(Tet, c.SweBody, Geometric | frame);
      stats.Add(p.Lon, p.Lat, ref[0], ref[1]);
      const double dr =
          c.Slot == 1 ? p.Radius * KmPerEarthRadius - ref[2] * KmPerAu : p.Radius - ref[2];
      maxRadius = std::max(maxRadius, std::fabs(dr));
    }
    stats.Print((std::string("series ") + c.Name).c_str());
    std::printf("%-28s radius max %.2g %s\n", "", maxRadius, c.Slot == 1 ? "km" : "AU");
    EXPECT_LE(maxRadius, sc.MaxRadius) << c.Name;
    EXPECT_LE(stats.MaxLon, c.MaxLon) << c.Name;
    EXPECT_LE(stats.MaxLat, c.MaxLat) << c.Name;
  }
}

// Uranus and Neptune before 1600 come from mean elements: against the
// reference's analytical ephemeris for those centuries (its data files start
// in 1800), apparent places.
TEST_F(Oracle, EarlyUranusAndNeptune) {
  for (const int slot : {7, 8}) {
    double largest = 0;
    for (const TMoment T : Moments(1000, 1599, 300)) {
      TCalcContext ctx;
      const TBodyPosition p = PlanetPosition(ctx, slot, T);
      double xx[6] = {};
      char err[256] = {};
      swe_calc(ToEphemerisTime(T, TDeltaTRule::Classic) * 36525 + Jd1900,
               slot == 7 ? SE_URANUS : SE_NEPTUNE, SEFLG_MOSEPH, xx, err);
      largest = std::max(largest, std::fabs(SignedArc(xx[0], p.Lon)));
    }
    std::printf("early %s: largest longitude error %.2f'\n", slot == 7 ? "Uranus" : "Neptune",
                largest * 60);
    EXPECT_LT(largest * 60, slot == 7 ? 2.2 : 3.4);  // measured 1.86' and 3.14'
  }
}

// The node: the mean node against the reference's mean node, the node with
// the one-term true-node correction against its osculating true node. Our
// node takes universal time, so the reference does too.
TEST_F(Oracle, LunarNodes) {
  double maxMean = 0, maxTrue = 0, sumTrue2 = 0;
  int count = 0;
  for (const TMoment T : Moments(1800, 2200, 400)) {
    TCalcContext ctx;
    double xx[6] = {};
    char err[256] = {};
    const double jd = T * 36525 + Jd1900;
    ctx.MeanNode = 1;
    swe_calc_ut(jd, SE_MEAN_NODE, SEFLG_SWIEPH, xx, err);
    maxMean = std::max(maxMean, std::fabs(SignedArc(xx[0], ModReal(360, LunarNode(ctx, T)))));
    ctx.MeanNode = 0;
    swe_calc_ut(jd, SE_TRUE_NODE, SEFLG_SWIEPH, xx, err);
    const double d = SignedArc(xx[0], ModReal(360, LunarNode(ctx, T)));
    maxTrue = std::max(maxTrue, std::fabs(d));
    sumTrue2 += d * d;
    ++count;
  }
  std::printf("mean node max %.2f\"; true node max %.3f deg rms %.3f deg\n", maxMean * 3600,
              maxTrue, std::sqrt(sumTrue2 / count));
  // Measured: 19.2" and 0.586 degrees; the osculating node has further
  // terms of up to half a degree that the one-term correction leaves out.
  EXPECT_LT(maxMean * 3600, 22);
  EXPECT_LT(maxTrue, 0.62);
}

// New Moons: the reference's Sun and Moon at the returned moment (read as
// universal time) have nearly the same longitude.
TEST_F(Oracle, MeanNewMoonIsAConjunction) {
  double largestMinutes = 0;
  TMoment T = DateToMoment(1800, 1, 1, 0);
  for (int k = 0; k < 400; ++k) {
    const TMoment nm = MeanNewMoon(0, T);
    double sun[6] = {}, moon[6] = {};
    char err[256] = {};
    const double jd = nm * 36525 + Jd1900;
    swe_calc_ut(jd, SE_SUN, SEFLG_SWIEPH | SEFLG_SPEED, sun, err);
    swe_calc_ut(jd, SE_MOON, SEFLG_SWIEPH | SEFLG_SPEED, moon, err);
    const double minutes = SignedArc(sun[0], moon[0]) / (moon[3] - sun[3]) * 1440;
    largestMinutes = std::max(largestMinutes, std::fabs(minutes));
    T = nm + (295 + k % 7) * DayInCenturies;  // about ten lunations on
  }
  std::printf("mean new moon: largest time error %.1f min\n", largestMinutes);
  EXPECT_LT(largestMinutes, 5);  // measured 4.0
}

// The topocentric shift of the Moon against the reference's topocentric
// minus geocentric place (the reference's Earth is an ellipsoid, ours a
// sphere, which differs by up to 0.3 per cent of the parallax in size and by
// the 11.5' between geographic and geocentric latitude in direction; the
// observer is at sea level).
TEST_F(Oracle, TopocentricMoonShift) {
  struct {
    double Lon, Lat;
  } const observers[] = {{0, 0}, {13.4, 52.5}, {-74, 40.7}, {151.2, -33.9}, {25, 66.5}};
  double largest = 0;
  for (const auto& o : observers) {
    swe_set_topo(o.Lon, o.Lat, 0);
    for (const TMoment T : Moments(1950, 2050, 60)) {
      TCalcContext ctx;
      const TBodyPosition moon = MoonPosition(ctx, T);
      const TLonLat topo =
          TopocentricShift(moon.Lon, moon.Lat, moon.Equatorial.Distance, T, o.Lon, o.Lat);
      const double Tet = ToEphemerisTime(T, TDeltaTRule::Classic);
      const std::vector<double> geo = Reference(Tet, SE_MOON, Geometric);
      const std::vector<double> top = Reference(Tet, SE_MOON, Geometric | SEFLG_TOPOCTR);
      const double dLon = SignedArc(moon.Lon, topo.Lon) - SignedArc(geo[0], top[0]);
      const double dLat = (topo.Lat - moon.Lat) - (top[1] - geo[1]);
      largest = std::max(largest, std::hypot(dLon * std::cos(moon.Lat * M_PI / 180), dLat));
    }
  }
  std::printf("topocentric Moon shift: largest difference %.1f\"\n", largest * 3600);
  EXPECT_LT(largest * 3600, 25);  // measured 22.9"
}

}  // namespace
}  // namespace ormi
