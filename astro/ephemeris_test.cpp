/*
 * Checks the classic ephemeris operations against published values, against each other and against
 * the equations they solve, with no reference library. The tests share one pattern: a TCalcContext
 * carries the options and the last Sun, SunPosition fills that Sun, and PlanetPosition reads it or
 * replaces it when moment or mode differ. Where two paths must run the same arithmetic the
 * comparison is exact; tolerances appear where a value is rounded or comes from another method.
 * The final test repeats whole calculations in parallel threads, one context each.
 */
#include "astro/ephemeris.h"

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "astro/calc_context.h"
#include "util/angles.h"
#include "util/moment.h"

namespace ormi {
namespace {

// The ecliptic longitude of a position's right ascension and declination.
double EclipticOfEquatorial(const TBodyPosition& p, TMoment T) {
  // Goes through ephemeris time because the obliquity must be that of the moment the place was
  // computed for. It recovers a longitude from the equatorial pair, which for early Uranus and
  // Neptune comes from another method than Lon.
  return EquatorialToEcliptic(p.Equatorial.RightAscension, p.Equatorial.Declination,
                              ToEphemerisTime(T, TDeltaTRule::Classic))
      .Lon;
}

// Centuries from 1900 of a Julian day.
TMoment FromJd(double jd) { return (jd - 2415020.0) / 36525; }

TEST(EarlyOuterPlanet, CheckValuesOfTheElementsMethod) {
  // T (ephemeris time), the Sun's longitude and distance, and the expected
  // geocentric longitudes of Uranus and Neptune (published check values).
  struct {
    // T is in centuries of 36525 days from JD 2415020: -8.99965777 gives JD 2086307.5, midnight at
    // the start of 1000 January 1 in the Julian calendar.
    double T, SunLon, SunR, Uranus, Neptune;
  } const cases[] = {
      {-8.99965777, 285.77550, 0.9838436, 333.17435, 265.79961},  // 1000-01-01
      {-6.49468857, 105.40687, 1.0164452, 334.60630, 97.93298},   // 1250-07-01
      {-3.99965777, 289.43262, 0.9836853, 324.07314, 284.85392},  // 1500-01-01
      {-3.00579055, 69.78687, 1.0150647, 29.49352, 143.18555},    // 1599-06-01
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(EarlyOuterPlanet(7, c.T, c.SunLon, c.SunR), c.Uranus, 1e-4) << c.T;
    EXPECT_NEAR(EarlyOuterPlanet(8, c.T, c.SunLon, c.SunR), c.Neptune, 1e-4) << c.T;
  }
  // Slot 6 has no elements here, so the answer is NoValue rather than a longitude.
  EXPECT_EQ(EarlyOuterPlanet(6, -4, 0, 1), NoValue);
}

TEST(SolveKepler, SolvesTheEquationAndStopsOnBadEccentricity) {
  for (const double e : {0.0, 0.05, 0.3, 0.9}) {
    for (double m = 0; m < 360; m += 45) {
      const double E = SolveKepler(m, e);
      // Puts E back into the equation; 57.29577951308232 (180/pi) turns e sin E into degrees. An
      // error of 1e-5 degree in E shifts the left side by at most 1.9e-5 at e = 0.9, well inside
      // 1e-4.
      EXPECT_NEAR(E - e * 57.29577951308232 * std::sin(E * M_PI / 180), m, 1e-4) << m << " " << e;
    }
  }
  // Eccentricity above 1 does not converge: the iteration still ends.
  EXPECT_NO_FATAL_FAILURE(SolveKepler(100, 5));
}

TEST(PlanetPosition, UranusSwitchesToTheElementsBefore1600) {
  for (const int slot : {7, 8}) {
    TCalcContext ctx;
    const TMoment in1599 = DateToMoment(1599, 6, 1, 0);
    // Fills ctx.LastSun for this moment, which the expected value below reads directly.
    SunPosition(ctx, in1599);
    const TBodyPosition early = PlanetPosition(ctx, slot, in1599);
    // Exact equality holds only if PlanetPosition passes on the same ephemeris time, Lon and
    // Radius of the last Sun, not the series values.
    EXPECT_EQ(early.Lon, EarlyOuterPlanet(slot, ToEphemerisTime(in1599, TDeltaTRule::Classic),
                                          ctx.LastSun.Lon, ctx.LastSun.Radius));
    // The other results stay those of the series chain, which lies close by.
    EXPECT_LT(std::fabs(SignedArc(early.Lon, EclipticOfEquatorial(early, in1599))), 0.2);

    const TMoment in1601 = DateToMoment(1601, 6, 1, 0);
    SunPosition(ctx, in1601);
    const TBodyPosition late = PlanetPosition(ctx, slot, in1601);
    const double elements = EarlyOuterPlanet(slot, ToEphemerisTime(in1601, TDeltaTRule::Classic),
                                             ctx.LastSun.Lon, ctx.LastSun.Radius);
    // The two methods lie less than 0.1 degree apart here, so only an exact inequality shows that
    // the elements are no longer in use.
    EXPECT_NE(late.Lon, elements);
    // Both methods agree to a few arcminutes here.
    EXPECT_LT(std::fabs(SignedArc(late.Lon, elements)), 0.1) << slot;
  }
}

TEST(PlanetPosition, UsesTheSunOfItsOwnMomentAndMode) {
  const TMoment T = 1.0723;
  TCalcContext fresh;
  SunPosition(fresh, T);
  const TBodyPosition expected = PlanetPosition(fresh, 4, T);

  TCalcContext none;  // no Sun yet
  EXPECT_EQ(PlanetPosition(none, 4, T).Lon, expected.Lon);
  TCalcContext stale;  // the Sun of another moment
  // 0.01 century is 365.25 days, after which the Sun is back at nearly the same longitude. A loose
  // tolerance below could miss a reused Sun; exact equality does not.
  SunPosition(stale, T - 0.01);
  EXPECT_EQ(PlanetPosition(stale, 4, T).Lon, expected.Lon);
  // The Sun computed on demand also replaces the stale one in the context.
  EXPECT_EQ(stale.LastSun.Moment, T);
  TCalcContext otherMode;  // the Sun computed before the option changed
  // Moment stays equal here, so only the recorded mode can reveal that the stored Sun is unusable.
  // The comparison relies on the default ApparentPositions, used by fresh, being 1.
  otherMode.ApparentPositions = 0;
  SunPosition(otherMode, T);
  otherMode.ApparentPositions = 1;
  EXPECT_EQ(PlanetPosition(otherMode, 4, T).Lon, expected.Lon);

  const TBodyPosition bad = PlanetPosition(fresh, 10, T);
  EXPECT_EQ(bad.Lon, NoValue);
  EXPECT_EQ(bad.Equatorial.Distance, NoValue);
}

TEST(SunPosition, StoresTheLastSun) {
  TCalcContext ctx;
  const TBodyPosition sun = SunPosition(ctx, 0.95);
  EXPECT_EQ(ctx.LastSun.Moment, 0.95);
  EXPECT_EQ(ctx.LastSun.SeriesLon, sun.Series.Lon);
  EXPECT_EQ(ctx.LastSun.SeriesRadius, sun.Series.Radius);
  EXPECT_EQ(ctx.LastSun.Lon, sun.Lon);
  EXPECT_EQ(ctx.LastSun.Radius, sun.Equatorial.Distance);
  EXPECT_EQ(sun.Equatorial.Distance, sun.Series.Radius);
}

TEST(LuminaryDistance, SunAndMoonInAu) {
  TCalcContext ctx;
  // The step is about 267 days, so successive samples fall in different seasons and cover the
  // Sun's near and far distances.
  for (double T = 0.9; T < 1.1; T += 0.00731) {
    const double sun = LuminaryDistance(ctx, 0, T);
    const double moon = LuminaryDistance(ctx, 1, T);
    EXPECT_GT(sun, 0.983);
    EXPECT_LT(sun, 1.0168);
    // The limits are kilometres divided by the kilometres in one AU, about 0.00238 to 0.00272; a
    // distance left in Earth radii would be near 60 and fail.
    EXPECT_GT(moon, 356000 / 149597870.7);
    EXPECT_LT(moon, 407000 / 149597870.7);
    EXPECT_EQ(moon, MoonPosition(ctx, T).Equatorial.Distance);
  }
}

TEST(MoonPosition, MeanApogeeReduced) {
  TCalcContext ctx;
  for (const TMoment T : {-3.0, 0.0, 1.0, 2.5}) {
    const TBodyPosition moon = MoonPosition(ctx, T);
    EXPECT_GE(moon.MeanApogee, 0);
    EXPECT_LT(moon.MeanApogee, 360);
    // Adding 180 turns the perigee into the apogee. At T = -3 the sum is about -11692.8, which
    // ModReal must lift to about 187.2, so negative input is covered too.
    EXPECT_NEAR(
        moon.MeanApogee,
        ModReal(360, 334.329555 + 4069.03503 * ToEphemerisTime(T, TDeltaTRule::Classic) + 180),
        1e-9);
  }
}

TEST(LunarNode, MeanRateAndTrueOscillation) {
  TCalcContext mean, truth;
  mean.MeanNode = 1;
  // A plain difference works because the node is not reduced: it moves about -19.3 degrees in 0.01
  // century, with no jump at 360.
  const double rate = (LunarNode(mean, 1.01) - LunarNode(mean, 1.0)) / 0.01;
  EXPECT_NEAR(rate, -1934.136, 0.01);
  double largest = 0;
  for (double T = 0.5; T < 1.5; T += 0.000913) {
    const double d = LunarNode(truth, T) - LunarNode(mean, T);
    largest = std::max(largest, std::fabs(d));
  }
  // The correction swings by 1.6 degrees, with 1e-12 for rounding; the lower bound next proves
  // that it is applied and that the samples come close to its peak.
  EXPECT_LE(largest, 1.6 + 1e-12);
  EXPECT_GT(largest, 1.59);
  // Not reduced: a century before 2000 lies well above 360.
  EXPECT_GT(LunarNode(mean, 0), 360);
}

TEST(MeanNewMoon, NextAndPreviousAroundAKnownNewMoon) {
  // New Moon of 2000 January 6, 18:14 UT (JD 2451550.26); the next one is
  // 2000 February 5, 13:03 UT (JD 2451580.04).
  const TMoment dayAfter = FromJd(2451551.0);
  // The tolerance is 0.01 day, or 14.4 minutes.
  EXPECT_NEAR(MeanNewMoon(0, dayAfter), FromJd(2451580.04), 0.01 / 36525);
  EXPECT_NEAR(MeanNewMoon(-1, dayAfter), FromJd(2451550.26), 0.01 / 36525);
  // Before 1900 the lunation count rounds the other way.
  const TMoment old = DateToMoment(1850, 3, 1, 0);
  const TMoment next = MeanNewMoon(0, old), previous = MeanNewMoon(-1, old);
  EXPECT_GT(next, old);
  EXPECT_LT(previous, old);
  EXPECT_NEAR((next - previous) * 36525, 29.53, 0.6);
}

TEST(Ephemeris, ExtremeMomentsGiveValuesWithoutFaults) {
  // Far outside the fitted centuries the series still return numbers.
  for (const TMoment T : {-40.0, -12.0, 25.0, 60.0}) {
    TCalcContext ctx;
    const TBodyPosition sun = SunPosition(ctx, T);
    EXPECT_TRUE(std::isfinite(sun.Lon)) << T;
    EXPECT_TRUE(std::isfinite(MoonPosition(ctx, T).Lon)) << T;
    for (int slot = 2; slot <= 9; ++slot) {
      const TBodyPosition p = PlanetPosition(ctx, slot, T);
      // A NaN also fails here, since comparisons with it are false. At -40 and -12, long before
      // 1600, slots 7 and 8 take the elements path.
      EXPECT_GE(p.Lon, 0) << slot << " " << T;
      EXPECT_LT(p.Lon, 360) << slot << " " << T;
    }
    EXPECT_TRUE(std::isfinite(LunarNode(ctx, T)));
    EXPECT_TRUE(std::isfinite(MeanNewMoon(0, T)));
  }
}

// Each calculation owns its context: calculations with different options run
// side by side and get exactly what they get alone.
TEST(Ephemeris, ContextsRunSideBySide) {
  struct TOptions {
    std::uint8_t Apparent, MeanNode;
  };
  const TOptions options[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const auto run = [](const TOptions& o) {
    std::vector<double> out;
    TCalcContext ctx;
    ctx.ApparentPositions = o.Apparent;
    ctx.MeanNode = o.MeanNode;
    for (double T = 0.9; T < 1.2; T += 0.0061) {
      out.push_back(SunPosition(ctx, T).Lon);
      out.push_back(MoonPosition(ctx, T).Lon);
      for (int slot = 2; slot <= 9; ++slot) out.push_back(PlanetPosition(ctx, slot, T).Lon);
      out.push_back(LunarNode(ctx, T));
    }
    return out;
  };
  // together gets its full size before any thread starts, so each thread writes its own element
  // and nothing reallocates; no lock is needed.
  std::vector<std::vector<double>> alone, together(std::size(options));
  for (const TOptions& o : options) alone.push_back(run(o));
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < std::size(options); ++k) {
    // k is captured by value because the loop changes it while earlier threads may still be
    // running.
    threads.emplace_back([&, k] { together[k] = run(options[k]); });
  }
  // Joining must precede the comparison, and destroying a joinable std::thread would end the
  // program.
  for (std::thread& t : threads) t.join();
  for (std::size_t k = 0; k < std::size(options); ++k) EXPECT_EQ(together[k], alone[k]) << k;
  // Guards against options without effect, which would let the equality above pass trivially: set
  // 1 changes only Apparent, set 2 only MeanNode.
  EXPECT_NE(alone[0], alone[1]);
  EXPECT_NE(alone[0], alone[2]);
}

}  // namespace
}  // namespace ormi
