/*
 * Checks the chart computation in three ways: against Swiss Ephemeris, against formulas worked out
 * again in the tests, and against itself by a second route (one slot alone, places only, two
 * threads, full eclipse scan). BirthChart makes a record with civil fields, which needs mode
 * ChartFromCivil; MomentChart makes one with Moment set, for ComputeChart or mode ChartFromMoment.
 * Tests that compute make their own calculation context, while Swiss Ephemeris keeps its data path
 * globally, so the tests that compare with it set the path first.
 */
#include "astro/chart.h"

#include <gtest/gtest.h>
#include <swephexp.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "astro/chart_eclipse.h"
#include "astro/coordinates.h"
#include "astro/ephemeris.h"
#include "astro/houses.h"
#include "util/angles.h"

namespace ormi {
namespace {

// The size of the arc without its sign, measured across 0 Aries: 359.9 and 0.1 lie 0.2 apart.
// Arguments may be unreduced sums such as x + 180.
double Arc(double a, double b) { return std::fabs(SignedArc(a, b)); }

// New York, the page's default place, with the page's birth slots enabled.
TChartRecord BirthChart(int year, int month, int day, double packedTime) {
  // Moment stays NoValue here, so ComputeChart alone would have no instant to work from.
  TChartRecord c;
  c.Year = year, c.Month = month, c.Day = day, c.LocalTime = packedTime;
  // With this zone a packedTime of 1.0 is 06:00 UT, and 13.0 is 18:00 UT.
  c.Zone = -5.0;
  // Packed D.MM: 40.43 means 40 degrees 43 minutes, about 40.717 in decimals.
  c.Latitude = 40.43;
  c.Longitude = -74.00;
  for (int k = 0; k <= 9; ++k) c.Enabled[k] = 1;
  for (int k = 18; k <= 30; ++k) c.Enabled[k] = 1;
  return c;
}

// The civil fields stay zero, which does no harm: ComputeChart does not read them and mode 1
// writes them.
TChartRecord MomentChart(TMoment t, double packedLat = 40.43, double packedLon = -74.0) {
  TChartRecord c;
  c.Moment = t;
  c.Latitude = packedLat;
  c.Longitude = packedLon;
  return c;
}

// Moments count centuries of 36525 days, so t = 1 gives 2451545.0, noon of 2000 January 1.
double JulianDay(TMoment t) { return t * 36525 + 2415020.0; }

TEST(ComputeChart, OnlySunStillFillsMoonNodesAndApogeeUnreduced) {
  TCalcContext ctx;
  // 2030: the node has regressed below 0, so unreduced values show.
  TChartRecord c = MomentChart(DateToMoment(2030, 5, 1, 0));
  c.Enabled[SunSlot] = 1;
  ComputeChart(ctx, c);
  // Slots 1 and 30..33 are filled although only the Sun is enabled; the next line lists slots that
  // must stay missing.
  for (int k : {0, 1, 30, 31, 32, 33}) EXPECT_NE(c.Lon[k], NoValue) << k;
  for (int k : {2, 9, 17, 18, 27, 34, 35, 38, 39}) EXPECT_EQ(c.Lon[k], NoValue) << k;
  // Exact equality holds because slots that were not enabled are stored without reduction to
  // 0..360; a reduced South Node could differ by 360.
  EXPECT_EQ(c.Lon[SouthNodeSlot], c.Lon[NorthNodeSlot] + 180);
  EXPECT_EQ(c.Lon[OppositeApogeeSlot], c.Lon[ApogeeSlot] + 180);
  // At least one value must lie outside 0..360, or the date would not show that reduction was left
  // out.
  EXPECT_TRUE(c.Lon[NorthNodeSlot] < 0 || c.Lon[SouthNodeSlot] >= 360 ||
              c.Lon[OppositeApogeeSlot] >= 360);
  EXPECT_GE(c.Lon[SunSlot], 0);
  EXPECT_LT(c.Lon[SunSlot], 360);
  // The Moon has a place now, but its flag must still be 0: being filled does not enable a slot.
  for (int k = 0; k < SlotCount; ++k) EXPECT_EQ(c.Enabled[k], k == SunSlot) << k;
}

TEST(ComputeChart, NodeEnablesPlanetsForOneComputationOnly) {
  TCalcContext ctx;
  TChartRecord c = MomentChart(DateToMoment(1987, 10, 1, 5));
  c.Enabled[NorthNodeSlot] = 1;
  c.Enabled[12] = 1;  // a reserved minor-body slot: cleared for good
  ComputeChart(ctx, c);
  // The node alone is enabled, yet the planets get places, because its computation switches them
  // on for the time it runs.
  for (int k = 2; k <= 9; ++k) EXPECT_NE(c.Lon[k], NoValue) << k;
  EXPECT_GE(c.Lon[NorthNodeSlot], 0);
  EXPECT_LT(c.Lon[NorthNodeSlot], 360);
  EXPECT_NE(c.HelioLon[NorthNodeSlot], NoValue);  // every planet is there: the barycentre too
  // Covers both rules at once: flags 2..9 are back at 0 after being lent to the node, and flag 12
  // is gone although the caller set it.
  for (int k = 0; k < SlotCount; ++k) EXPECT_EQ(c.Enabled[k], k == NorthNodeSlot) << k;
  // Planets enabled only for that computation get no altitude.
  EXPECT_EQ(c.Altitude[MarsSlot], NoValue);
  EXPECT_EQ(c.Lon[12], NoValue);
}

TEST(ComputeChart, ChartValueKinds) {
  TCalcContext ctx;
  TChartRecord c = BirthChart(1987, 10, 1, 1.0);
  ComputeChartWithSpeeds(ctx, c, ChartFromCivil, 1);
  // Slot 12 is a valid index of the 40-wide arrays but not of the 10-wide Lat, so the answer must
  // come without a read.
  EXPECT_EQ(ChartValue(c, KindLat, 12), NoValue);
  EXPECT_EQ(ChartValue(c, KindHelioLat, MoonSlot), NoValue);
  // Kind 11 is one past the last kind, KindHelioLat.
  EXPECT_EQ(ChartValue(c, 11, SunSlot), NoValue);
  EXPECT_EQ(ChartValue(c, KindLon, 40), NoValue);
  EXPECT_EQ(ChartValue(c, KindLon, -1), NoValue);
  EXPECT_EQ(ChartValue(c, KindHelioLon, MoonSlot), NoValue);
  EXPECT_EQ(ChartValue(c, KindHelioLon, NorthNodeSlot), c.HelioLon[NorthNodeSlot]);
  // Without this, the equality above could pass with NoValue on both sides.
  EXPECT_NE(c.HelioLon[NorthNodeSlot], NoValue);
  EXPECT_EQ(ChartValue(c, KindLon, MidheavenSlot), c.Lon[MidheavenSlot]);
  EXPECT_EQ(ChartValue(c, KindHelioLat, MarsSlot), c.HelioLat[MarsSlot]);
  EXPECT_EQ(ChartValue(c, KindMundane, PlutoSlot), c.MundanePosition[PlutoSlot]);
  EXPECT_EQ(ChartValue(c, KindPhase, VenusSlot), c.Phase[VenusSlot]);
  EXPECT_EQ(ChartValue(c, KindDeclinationLon, AscendantSlot), c.DeclinationLon[AscendantSlot]);
}

TEST(ComputeChart, BarycentreDirectionAgreesWithSwissEphemeris) {
  // The SEFLG_SWIEPH calls below look for their data files here, so the path has to be set before
  // the first of them.
  swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR));
  TCalcContext ctx;
  for (int year : {1950, 1987, 2012, 2040}) {
    TChartRecord c = MomentChart(DateToMoment(year, 3, 1, 0));
    c.Enabled[NorthNodeSlot] = 1;
    ComputeChart(ctx, c);
    // The Sun seen from the barycentre, turned round.
    double xx[6];
    char err[256];
    // SEFLG_BARYCTR with SE_SUN gives the direction from the barycentre to the Sun; SEFLG_TRUEPOS
    // leaves out the light time, giving the geometric direction.
    swe_calc_ut(JulianDay(c.Moment), SE_SUN, SEFLG_SWIEPH | SEFLG_BARYCTR | SEFLG_TRUEPOS, xx, err);
    // Adding 180 turns that into the barycentre as seen from the Sun, which is what HelioLon of
    // slot 30 holds. The sum may pass 360; Arc allows for it.
    EXPECT_LT(Arc(c.HelioLon[NorthNodeSlot], xx[0] + 180), 1.0) << year;
  }
}

TEST(ComputeChart, CuspsAreReducedAndHaveTheirPointValues) {
  TCalcContext ctx;
  TChartRecord c = BirthChart(1987, 10, 1, 1.0);
  // These three points are not in BirthChart's slots and are checked after the cusps.
  c.Enabled[EastPointSlot] = c.Enabled[VertexSlot] = c.Enabled[FortuneSlot] = 1;
  ComputeChartAt(ctx, c, ChartFromCivil);
  for (int k = FirstCuspSlot; k <= LastCuspSlot; ++k) {
    EXPECT_GE(c.Lon[k], 0);
    EXPECT_LT(c.Lon[k], 360);
    // Follows CuspHelioMode = 1: the tenth cusp, slot 27, holds (27 - 18) * 30 = 270. Another mode
    // would change this expectation.
    EXPECT_EQ(c.HelioLon[k], (k - FirstCuspSlot) * 30.0);
    // A cusp lies on the ecliptic, so sin(declination) = sin(obliquity) * sin(longitude): 0 at
    // longitude 0, the full obliquity at 90.
    EXPECT_NEAR(
        c.Declination[k],
        std::asin(std::sin(TrueObliquity(c.Moment) * DegToRad) * std::sin(c.Lon[k] * DegToRad)) *
            RadToDeg,
        1e-9);
  }
  // AscendantAt takes decimal degrees, so the packed place goes through LongitudeOfChart and
  // LatitudeOfChart first.
  EXPECT_NEAR(
      Arc(c.Lon[AscendantSlot], AscendantAt(LongitudeOfChart(c), LatitudeOfChart(c), c.Moment)), 0,
      1e-3);
  for (int k : {EastPointSlot, VertexSlot, FortuneSlot}) {
    EXPECT_GE(c.Lon[k], 0) << k;
    EXPECT_LT(c.Lon[k], 360) << k;
    EXPECT_NE(c.Declination[k], NoValue) << k;
  }
  // The East Point is the Ascendant of the equator.
  EXPECT_NEAR(Arc(c.Lon[EastPointSlot], AscendantAt(LongitudeOfChart(c), 0, c.Moment)), 0, 1e-9);
}

TEST(ComputeChart, LotsReverseByNight) {
  TCalcContext ctx;
  for (double time : {13.0, 1.0}) {  // local afternoon and night in New York
    TChartRecord c = BirthChart(1987, 10, 1, time);
    c.Enabled[FortuneSlot] = c.Enabled[SecondLotSlot] = 1;
    ComputeChartAt(ctx, c, ChartFromCivil);
    bool day = IsDayChart(c);
    EXPECT_EQ(day, time == 13.0);
    // Two separate routes to the same answer: the house of the Sun, read from the cusps, and its
    // computed altitude.
    EXPECT_EQ(day, c.Altitude[SunSlot] > 0);
    double asc = c.Lon[AscendantSlot], sun = c.Lon[SunSlot], moon = c.Lon[MoonSlot];
    double mars = c.Lon[MarsSlot], saturn = c.Lon[SaturnSlot];
    // Day and night swap the signs of Moon and Sun. With Ascendant 10, Moon 20 and Sun 350, day
    // gives -320, reduced to 40, and night gives 340.
    double fortune = day ? asc + moon - sun : asc - moon + sun;
    double second = day ? asc + mars - saturn : asc - mars + saturn;
    EXPECT_NEAR(c.Lon[FortuneSlot], ModReal(360, fortune), 1e-9);
    EXPECT_NEAR(c.Lon[SecondLotSlot], ModReal(360, second), 1e-9);
  }
  // 18:00 UT is the same afternoon instant as 13:00 above, so the Sun is up; the answer is false
  // only because no cusps were computed.
  TChartRecord noCusps = MomentChart(DateToMoment(1987, 10, 1, 18));
  noCusps.Enabled[SunSlot] = 1;
  ComputeChart(ctx, noCusps);
  EXPECT_FALSE(IsDayChart(noCusps));
}

TEST(ComputeChart, VertexAtTheEquatorUsesTheReducedFormula) {
  TCalcContext ctx;
  // The 0.05 is packed, 5 minutes of arc or about 0.083 degrees: so close to the equator the exact
  // West Point is still expected, on both sides.
  for (double lat : {0.0, 0.05, -0.05}) {
    TChartRecord c = MomentChart(DateToMoment(2001, 4, 4, 7), lat, 12.0);
    c.Enabled[VertexSlot] = 1;
    ComputeChart(ctx, c);
    // The first run has the Vertex alone enabled, so it must not depend on the East Point slot
    // being switched on.
    ASSERT_NE(c.Lon[VertexSlot], NoValue);
    // At the equator the Vertex is the West Point: the East Point opposite.
    c.Enabled[EastPointSlot] = 1;
    ComputeChart(ctx, c);
    EXPECT_NEAR(Arc(c.Lon[VertexSlot], c.Lon[EastPointSlot] + 180), 0, 1e-9) << lat;
  }
}

TEST(ComputeChart, KochFaultIsAnErrorAndKeepsEnabled) {
  TCalcContext ctx;
  ctx.HouseSystem = KochHouses;
  ctx.PolarHouseRule = 2;  // keep the quadrant system beyond the limit
  TChartRecord c = MomentChart(DateToMoment(1987, 10, 1, 5), 75.0, 0.0);
  c.Enabled[NorthNodeSlot] = 1;
  c.Enabled[AscendantSlot] = 1;
  bool thrown = false;
  // Koch cusps divide the Midheaven's diurnal arc, which does not exist while that point never
  // rises or sets. At latitude 75 that is when its declination is beyond 90 - 75 = 15 degrees, so
  // only for part of a day; the sweep by hours finds such a moment and stops there.
  for (double hour = 0; hour < 24 && !thrown; hour += 1) {
    c.Moment = DateToMoment(1987, 10, 1, hour);
    try {
      ComputeChart(ctx, c);
    } catch (const std::domain_error&) {
      thrown = true;
    }
  }
  EXPECT_TRUE(thrown);
  // The node had planets 2..9 switched on when the exception left ComputeChart, so the caller's
  // flags must be restored on that path too.
  for (int k = 0; k < SlotCount; ++k) EXPECT_EQ(c.Enabled[k], k == 30 || k == 18) << k;
}

TEST(ComputeChart, TopocentricMoonIsAlwaysKept) {
  TCalcContext geo, topo;
  topo.TopocentricPositions = 1;
  TChartRecord a = BirthChart(1987, 10, 1, 1.0), b = a;
  ComputeChartAt(geo, a, ChartFromCivil);
  ComputeChartAt(topo, b, ChartFromCivil);
  // With the topocentric option the chart's Moon is the topocentric one, so both fields must hold
  // the same bits.
  EXPECT_EQ(b.MoonTopoLon, b.Lon[MoonSlot]);
  EXPECT_EQ(b.MoonTopoLat, b.Lat[MoonSlot]);
  // The geocentric chart keeps the topocentric Moon as well, beside its own Lon.
  EXPECT_NEAR(a.MoonTopoLon, b.MoonTopoLon, 1e-12);
  double shift = Arc(a.Lon[MoonSlot], b.Lon[MoonSlot]);
  // The Moon's parallax reaches about one degree. The lower bound shows that the option changed
  // something; the Sun, some 400 times farther away, may shift only about 0.0025 degrees.
  EXPECT_GT(shift, 0.05);
  EXPECT_LT(shift, 1.1);
  EXPECT_LT(Arc(a.Lon[SunSlot], b.Lon[SunSlot]), 0.00244277 / 0.98);
  EXPECT_EQ(a.RightAscension[MoonSlot], b.RightAscension[MoonSlot]);  // stays geocentric
}

TEST(ComputeChartWithSpeeds, SpeedsAgreeWithSwissEphemeris) {
  swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR));
  TCalcContext ctx;
  TChartRecord c = BirthChart(1987, 10, 1, 1.0);
  ComputeChartWithSpeeds(ctx, c, ChartFromCivil, 1);
  // Indexed by body slot, so the order must match SunSlot..PlutoSlot.
  constexpr int Bodies[] = {SE_SUN,     SE_MOON,   SE_MERCURY, SE_VENUS,   SE_MARS,
                            SE_JUPITER, SE_SATURN, SE_URANUS,  SE_NEPTUNE, SE_PLUTO};
  for (int k = 0; k <= 9; ++k) {
    double xx[6];
    char err[256];
    swe_calc_ut(JulianDay(c.Moment), Bodies[k], SEFLG_SWIEPH | SEFLG_SPEED, xx, err);
    // xx[3] is the daily motion in longitude, filled because of SEFLG_SPEED. The Moon, at 12 to 15
    // degrees a day, gets ten times the tolerance of the others.
    EXPECT_NEAR(c.Speed[k], xx[3], k == MoonSlot ? 0.02 : 0.002) << BodyNames[k];
    // SpeedStep / DayInCenturies is 40 seconds in days, about 0.000463, so a body moving 1 degree
    // a day advances by 0.000463 degrees between the two arrays.
    EXPECT_NEAR(SignedArc(c.Lon[k], c.LonNext[k]), c.Speed[k] * SpeedStep / DayInCenturies, 1e-9);
    EXPECT_NE(c.PhaseNext[k], NoValue);
    EXPECT_NE(c.DeclinationNext[k], NoValue);
  }
  EXPECT_NE(c.DeclinationLonNext[AscendantSlot], NoValue);
  // The second computation runs SpeedStep later, but Moment must end at the chart's own instant.
  EXPECT_EQ(c.Moment, BirthMomentUT(c));
}

TEST(ComputeChartWithSpeeds, MoonSpeedAcrossZeroAries) {
  TCalcContext ctx;
  // Find a moment some seconds before the Moon enters Aries.
  TChartRecord scratch;
  // hi moves on in steps of 6 hours until the Moon stands between 0 and 1 degree. It covers more
  // than 3 degrees in a step, so a passage can be jumped over and a later month found instead.
  TMoment lo = DateToMoment(2024, 1, 1, 0), hi = lo;
  while (SinglePosition(ctx, scratch, MoonSlot, KindLon, hi, 0, 0) > 1) hi += DayInCenturies / 4;
  lo = hi - DayInCenturies / 4;  // Moon in late Pisces at lo, early Aries at hi
  // Bisection keeps lo before the ingress (longitude above 180) and hi after it; 60 halvings of 6
  // hours go down to the resolution of a double.
  for (int i = 0; i < 60; ++i) {
    TMoment mid = (lo + hi) / 2;
    (SinglePosition(ctx, scratch, MoonSlot, KindLon, mid, 0, 0) > 180 ? lo : hi) = mid;
  }
  // Half a step early: the chart falls 20 seconds before the ingress and its second computation 20
  // seconds after, so the two longitudes lie on either side of 0.
  TChartRecord c = MomentChart(lo - SpeedStep / 2);
  for (int k = 0; k <= 9; ++k) c.Enabled[k] = 1;
  ComputeChartWithSpeeds(ctx, c, ChartFromMoment, 1);
  EXPECT_GT(c.Lon[MoonSlot], 359.9);
  EXPECT_LT(c.LonNext[MoonSlot], 0.1);
  // The longitudes are near 359.997 and 0.003. Their plain difference over 40 seconds would give
  // about -777,600 degrees a day, so the speed has to come from the short arc.
  EXPECT_GT(c.Speed[MoonSlot], 11.5);
  EXPECT_LT(c.Speed[MoonSlot], 15.5);
}

TEST(ComputeChartWithSpeeds, WithoutSpeedsEveryNextIsMissing) {
  TCalcContext ctx;
  TChartRecord c = BirthChart(1987, 10, 1, 1.0);
  // Fills the speeds and the ...Next arrays first, so that the second call has old values to
  // clear.
  ComputeChartWithSpeeds(ctx, c, ChartFromCivil, 1);
  c.Moment = DateToMoment(2006, 10, 1, 5);
  ComputeChartWithSpeeds(ctx, c, ChartFromMoment, 0);
  for (const TSlotValues* a : {&c.LonNext, &c.SiderealLonNext, &c.NodalLonNext,
                               &c.DeclinationLonNext, &c.DeclinationNext}) {
    for (double v : *a) EXPECT_EQ(v, NoValue);
  }
  for (int k = 0; k <= 9; ++k) {
    EXPECT_EQ(c.PhaseNext[k], NoValue);
    // Phase belongs to the chart itself and stays; only its ...Next partner goes.
    EXPECT_NE(c.Phase[k], NoValue);
    EXPECT_EQ(c.Speed[k], NoValue);
  }
  // Mode 1 wrote the civil fields: 2006-10-01 00:00 local at zone -5.
  EXPECT_EQ(c.Year, 2006);
  EXPECT_EQ(c.Month, 10);
  EXPECT_EQ(c.Day, 1);
  EXPECT_NEAR(c.LocalTime, 0.0, 1e-9);
}

TEST(ComputeChartAt, MissingMomentGivesCivilDateOneOneOne) {
  TCalcContext ctx;
  TChartRecord c = MomentChart(NoValue);
  // Five and a half hours, which would show up in LocalTime if the zone were added to a missing
  // moment.
  c.Zone = 5.30;
  c.Enabled[SunSlot] = 1;
  ComputeChartAt(ctx, c, ChartFromMoment);
  EXPECT_EQ(c.Year, 1);
  EXPECT_EQ(c.Month, 1);
  EXPECT_EQ(c.Day, 1);
  EXPECT_EQ(c.LocalTime, 0);
}

TEST(ComputeChartAt, SinglePositionIsTheChartsValue) {
  TCalcContext ctx;
  TChartRecord scratch, c = MomentChart(DateToMoment(2006, 10, 15, 3), 51.3, -0.1);
  c.Enabled[MarsSlot] = 1;
  ComputeChartAt(ctx, c, ChartFromMoment);
  // The same place in two notations: packed 51.3 is 51 degrees 30 minutes, or 51.5, and packed
  // -0.1 is -10 minutes, or -1/6.
  EXPECT_EQ(SinglePosition(ctx, scratch, MarsSlot, KindLon, c.Moment, -1.0 / 6, 51.5), c.Lon[4]);
  // Asked at another place and still equal, since this declination is geocentric; the chart filled
  // the Moon with only Mars enabled.
  EXPECT_EQ(SinglePosition(ctx, scratch, MoonSlot, KindDeclination, c.Moment, 0, 0),
            c.Declination[MoonSlot]);
  // Mars was enabled in scratch by the call before, so each call must clear the flags left by the
  // last one.
  for (int k = 0; k < SlotCount; ++k) EXPECT_EQ(scratch.Enabled[k], k == MoonSlot);
}

// The places-only chart is the chart less its derived values, with every
// point and a topocentric Moon: the places agree bit for bit.
TEST(ComputeChartAt, PlacesOnlyChartHasTheSamePlaces) {
  TCalcContext ctx;
  ctx.TopocentricPositions = 1;
  // Moments in centuries from 1900: about 1870, 1987 and late 2006.
  for (TMoment t : {-0.3, 0.87, 1.0675}) {
    TChartRecord full = MomentChart(t, -33.52, 151.13);
    // Leaving out slots 15 and 16 spares the eclipse searches.
    for (int k = 0; k < SlotCount; ++k) full.Enabled[k] = IsAllowedSlot(k) && k != 15 && k != 16;
    // Copied before either computation, so both start from the same input.
    TChartRecord places = full;
    ComputeChartAt(ctx, full, ChartFromMoment);
    ComputeChartPlacesAt(ctx, places, ChartFromMoment);
    EXPECT_EQ(places.Lon, full.Lon);
    EXPECT_EQ(places.HelioLon, full.HelioLon);
    EXPECT_EQ(places.Declination, full.Declination);
    EXPECT_EQ(places.Lat, full.Lat);
    EXPECT_EQ(places.RightAscension, full.RightAscension);
    EXPECT_EQ(places.Distance, full.Distance);
    EXPECT_EQ(places.HelioLat, full.HelioLat);
    EXPECT_EQ(places.HelioDistance, full.HelioDistance);
    EXPECT_EQ(places.MoonTopoLon, full.MoonTopoLon);
    EXPECT_EQ(places.NegAyanamsa, full.NegAyanamsa);
    EXPECT_EQ(places.Enabled, full.Enabled);
    EXPECT_EQ(places.Year, full.Year);
    for (int k = 0; k < SlotCount; ++k) {
      EXPECT_EQ(places.SiderealLon[k], NoValue);
      EXPECT_EQ(places.NodalLon[k], NoValue);
      EXPECT_EQ(places.DeclinationLon[k], NoValue);
    }
    for (int k = 0; k < BodySlotCount; ++k) {
      EXPECT_EQ(places.Altitude[k], NoValue);
      EXPECT_EQ(places.MundanePosition[k], NoValue);
      EXPECT_EQ(places.Phase[k], NoValue);
      // Shows that the full chart has values where the other has none, so the difference is real.
      EXPECT_NE(full.MundanePosition[k], NoValue);
    }
  }
}

// A chart is a pure function of its record and options: two threads with
// their own contexts give what one thread gives.
TEST(ComputeChart, ParallelChartsMatchSequentialOnes) {
  // The record comes in by value and the context is local, so runs share no state through either
  // of them.
  auto run = [](TChartRecord c, int houseSystem, int apparent) {
    TCalcContext ctx;
    ctx.HouseSystem = houseSystem;
    ctx.ApparentPositions = static_cast<std::uint8_t>(apparent);
    ComputeChartWithSpeeds(ctx, c, ChartFromCivil, 1);
    return c;
  };
  TChartRecord a = BirthChart(1987, 10, 1, 1.0), b = BirthChart(1955, 2, 24, 19.15);
  b.Latitude = -33.52, b.Longitude = 151.13, b.Zone = 10;
  // The two charts differ in house system and in apparent places, so an option or intermediate
  // value leaking between the threads would alter a result.
  TChartRecord seqA = run(a, PlacidusHouses, 1), seqB = run(b, KochHouses, 0);
  TChartRecord parA, parB;
  for (int round = 0; round < 20; ++round) {
    std::thread ta([&] { parA = run(a, PlacidusHouses, 1); });
    std::thread tb([&] { parB = run(b, KochHouses, 0); });
    ta.join();
    tb.join();
    // Compares bits, which is stricter than ==: 0.0 and -0.0 would count as different.
    ASSERT_EQ(std::memcmp(&parA.Lon, &seqA.Lon, sizeof seqA.Lon), 0);
    ASSERT_EQ(std::memcmp(&parB.Lon, &seqB.Lon, sizeof seqB.Lon), 0);
    ASSERT_EQ(parA.Speed, seqA.Speed);
    ASSERT_EQ(parB.Speed, seqB.Speed);
    ASSERT_EQ(parA.DeclinationLonNext, seqA.DeclinationLonNext);
    ASSERT_EQ(parB.Phase, seqB.Phase);
  }
}

TEST(FormulaPoint, ReadsSlotsNumbersAndYears) {
  TSlotValues p;
  p.fill(NoValue);
  p[0] = 100, p[1] = 250, p[2] = 40, p[5] = 10;
  TMoment y2000 = DateToMoment(2000, 1, 1, 0);
  TMoment tenYears = y2000 + 10 * TropicalYearDays * DayInCenturies;
  // The length is given because the text starts with a zero byte, where a C string would end. The
  // literal is split because \xFE followed by 1 would be read as one longer hex escape.
  std::string withNumber = std::string(
      "\x00\xFE"
      "1.30\xFE",
      7);
  // Slot 5, minus, then 0.30 packed (half a degree) for each year since 2000: the sign set by 251
  // also applies to the number.
  std::string perYear = std::string(
      "\x05\xFB\xFD"
      "0.30\xFD",
      8);
  struct TCase {
    std::string Definition;
    TMoment Moment;
    double Expected;
  } cases[] = {
      {std::string(FormulaDefinition), y2000, 310},  // 100 + 250 - 40
      {withNumber, y2000, 101.5},                    // Sun + 1 deg 30'
      {perYear, tenYears, 5},                        // 10 - 0.5 x 10 years
      {std::string("\x00\xFB\x01", 3), y2000, 210},  // 100 - 250, reduced
      {std::string("\x03", 1), y2000, NoValue},      // a slot without a value
      {std::string("\x2A", 1), y2000, NoValue},      // no such slot
      {std::string("\x00\xFE"
                   "1.3",
                   5),
       y2000, NoValue},  // unterminated number
  };
  for (const TCase& c : cases) {
    double got = FormulaPoint(c.Definition, p, c.Moment);
    // A missing value is compared exactly, as it is a marker and not a result with rounding.
    if (c.Expected == NoValue) {
      EXPECT_EQ(got, NoValue);
    } else {
      EXPECT_NEAR(got, c.Expected, 1e-9);
    }
  }
}

TEST(ComputeChart, FormulaPointEnablesItsSlots) {
  TCalcContext ctx;
  TChartRecord c = MomentChart(DateToMoment(1987, 10, 1, 5));
  c.Enabled[FormulaSlot] = 1;
  ComputeChart(ctx, c);
  // Only slot 34 is enabled; the three slots that its definition names are computed for it, and
  // Mercury's flag must be back at 0 afterwards.
  EXPECT_NEAR(c.Lon[FormulaSlot], ModReal(360, c.Lon[0] + c.Lon[1] - c.Lon[2]), 1e-9);
  EXPECT_EQ(c.HelioLon[FormulaSlot], NoValue);  // the Moon has no heliocentric place
  EXPECT_EQ(c.Enabled[MercurySlot], 0);
}

TEST(DeclinationLongitude, InvertsTheEclipticDeclination) {
  const double t = 1.0, eps = TrueObliquity(t);
  // The 13 longitudes from 0.5 to 356.9 reach all four quadrants. One declination belongs to two
  // longitudes, such as 30 and 150, so the right ascension must pick the side.
  for (double lon = 0.5; lon < 360; lon += 29.7) {
    double ra =
        PolarAngle(std::sin(lon * DegToRad) * std::cos(eps * DegToRad), std::cos(lon * DegToRad)) *
        RadToDeg;
    double dec = std::asin(std::sin(eps * DegToRad) * std::sin(lon * DegToRad)) * RadToDeg;
    EXPECT_NEAR(DeclinationLongitude(dec, ra, t), lon, 1e-9) << lon;
  }
  // Near the solstice the declination hardly changes with longitude, so rounding is magnified on
  // the way back and the tolerance is wider.
  EXPECT_NEAR(DeclinationLongitude(eps, 90, t), 90, 1e-6);  // the solstice itself
  // No ecliptic point has a declination above the obliquity; the excess is folded back, so 1
  // degree over gives the same as 1 degree under.
  EXPECT_NEAR(DeclinationLongitude(eps + 1, 90, t), DeclinationLongitude(eps - 1, 90, t), 1e-9);
  EXPECT_EQ(DeclinationLongitude(NoValue, 123.5, t), 123.5);
}

TEST(PhaseOf, MoonAndSectors) {
  TChartRecord c;
  // A new record holds zeros, which would count as values, so missing ones have to be marked.
  c.Lon.fill(NoValue);
  // 20 - 350 = -330, which reduces to 30.
  c.Lon[SunSlot] = 350, c.Lon[MoonSlot] = 20;
  EXPECT_DOUBLE_EQ(PhaseOf(MoonSlot, c), 30);
  c.HelioDistance.fill(NoValue);
  EXPECT_EQ(PhaseOf(MarsSlot, c), NoValue);
  struct TCase {
    double Angle;
    int Sector;
  } cases[] = {{0, 1}, {44.99, 1}, {45, 2}, {180, 5}, {359.99, 8}, {360, 8}};
  // Sectors include their lower edge: 45 / 45 = 1 gives sector 2. An angle of 360 would give 9 and
  // is held at 8.
  for (const TCase& s : cases) EXPECT_EQ(PhaseSector(s.Angle), s.Sector) << s.Angle;
}

TEST(PhaseOf, InnerPlanetPhaseFollowsElongation) {
  // Venus at greatest elongation shows a phase angle near 90 (or 270).
  TCalcContext ctx;
  TChartRecord c = MomentChart(DateToMoment(2020, 3, 24, 0));  // greatest eastern elongation
  for (int k = 0; k <= 9; ++k) c.Enabled[k] = 1;
  ComputeChart(ctx, c);
  double a = c.Phase[VenusSlot];
  // At greatest elongation the line from Earth touches the orbit of Venus, so the angle at Venus
  // is near 90 degrees; either side of the Sun is accepted.
  EXPECT_LT(std::fmin(Arc(a, 90), Arc(a, 270)), 3) << a;
  for (int k = 1; k <= 9; ++k) {
    EXPECT_GE(c.Phase[k], 0) << k;
    EXPECT_LT(c.Phase[k], 360) << k;
  }
}

TEST(PrenatalNewMoon, PicksTheLastNewMoonOrOneWithinTwoHours) {
  TCalcContext ctx;
  // New Moon of 2000 January 6, 18:14 UT, in Capricorn at 285.8.
  TMoment newMoon = DateToMoment(2000, 1, 6, 18 + 14 / 60.0);
  // Starts 5 hours late, so the refinement has to move the moment well back.
  TMoment refined = RefineConjunction(ctx, newMoon + 5 * DayInCenturies / 24);
  EXPECT_NEAR((refined - newMoon) / DayInCenturies * 1440, 0, 5);  // minutes
  // The Moon gains about half a degree an hour on the Sun, so 0.001 degrees is about 7 seconds.
  EXPECT_LT(Arc(SunPosition(ctx, refined).Lon, MoonPosition(ctx, refined).Lon), 0.001);
  for (double daysAfter : {10.0, 0.5, -1.5 / 24}) {  // the last one: 1.5 hours before
    double lon = PrenatalNewMoon(ctx, newMoon + daysAfter * DayInCenturies);
    EXPECT_NEAR(lon, 285.8, 0.2) << daysAfter;
  }
  // Three hours before, the previous New Moon (December 7, 1999, at 255.3).
  EXPECT_NEAR(PrenatalNewMoon(ctx, newMoon - 3 * DayInCenturies / 24), 255.3, 0.3);
}

// Passing over observers that cannot decide gives the answer of the full
// scan: New Moons of 1990-2012 and moments hours away from them (the search
// tests mean New Moons), coarse and fine grids.
TEST(SurroundingEclipses, PassingOverObserversKeepsTheVerdict) {
  TCalcContext ctx;
  int eclipses = 0;
  for (int k = -150; k <= 150; ++k) {
    // In 7 hours the Moon gains about 3.5 degrees on the Sun, which brings the 2.5-degree stop of
    // the scan into play.
    for (double hours : {0.0, 7.0}) {
      for (int minPercent : {50, 95}) {
        const TMoment t = MeanNewMoon(k, 1.0) + hours * DayInCenturies / 24;
        // The full scan is the reference; only passOver differs between the two calls.
        const bool full = WorldwideSolarEclipse(ctx, t, minPercent, false);
        ASSERT_EQ(WorldwideSolarEclipse(ctx, t, minPercent, true), full)
            << "New Moon " << k << " + " << hours << " h, " << minPercent << "%";
        eclipses += full;
      }
    }
  }
  // Guards against empty agreement, with both scans saying no throughout. One eclipse can count up
  // to four times, for two moments and two percentages.
  EXPECT_GT(eclipses, 20);
}

TEST(SurroundingEclipses, FindsTheNeighbouringSolarEclipses) {
  TCalcContext ctx;
  // 2001 June 21 12:04 UT (total) and 2001 December 14 20:52 UT (annular).
  TChartRecord c = MomentChart(DateToMoment(2001, 9, 1, 0));
  c.Enabled[PrenatalEclipseSlot] = c.Enabled[PostnatalEclipseSlot] = 1;
  ComputeChart(ctx, c);
  // The allowance of 0.05 days is 72 minutes.
  EXPECT_NEAR((c.PrenatalEclipse - DateToMoment(2001, 6, 21, 12.07)) / DayInCenturies, 0, 0.05);
  EXPECT_NEAR((c.PostnatalEclipse - DateToMoment(2001, 12, 14, 20.87)) / DayInCenturies, 0, 0.05);
  EXPECT_NEAR(c.Lon[PrenatalEclipseSlot], 90.0, 0.3);
  EXPECT_NEAR(c.Lon[PostnatalEclipseSlot], 262.9, 0.3);
  // A New Moon far from the nodes is no eclipse; one at the place of a
  // central eclipse is, seen from there.
  EXPECT_FALSE(IsSolarEclipse(ctx, DateToMoment(2001, 9, 17, 10.5), 0, 0));
  // The last argument turns the worldwide test off, so the place itself, in decimal degrees, must
  // see at least 50 percent covered.
  EXPECT_TRUE(IsSolarEclipse(ctx, DateToMoment(2001, 6, 21, 12.07), -11.3, 2.7, 0));
}

}  // namespace
}  // namespace ormi
