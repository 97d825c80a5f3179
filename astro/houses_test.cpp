#include "astro/houses.h"

#include <gtest/gtest.h>
#include <swephexp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "astro/chart_record.h"
#include "astro/coordinates.h"
#include "util/angles.h"

namespace ormi {
namespace {

double Arc(double a, double b) { return std::fabs(SignedArc(a, b)); }

THouseCusps At(int system, double theta, double eps, double phi, THouseInputs inputs = {}) {
  return HouseCuspsAt(system, theta, eps, phi, inputs);
}

// theta 100, eps 23.44, phi 45: the published figures of the house formulas.
TEST(HouseCusps, ReferenceFiguresAtTheta100Phi45) {
  constexpr double Asc = 187.6006, Mc = 99.1895;
  for (int system :
       {TopocentricHouses, PlacidusHouses, RegiomontanusHouses, CampanusHouses, KochHouses}) {
    SCOPED_TRACE(HouseSystemName(system));
    THouseCusps c = At(system, 100, 23.44, 45);
    // Placidus finds its semi-arcs to the search step, 0.0005 degree.
    double tolerance = system == PlacidusHouses ? 1e-3 : 1e-4;
    EXPECT_NEAR(Arc(c[0], Asc), 0, tolerance);
    EXPECT_NEAR(Arc(c[9], Mc), 0, tolerance);
    EXPECT_NEAR(Arc(c[6], Asc + 180), 0, tolerance);
    EXPECT_NEAR(Arc(c[3], Mc + 180), 0, tolerance);
  }
  THouseCusps koch = At(KochHouses, 100, 23.44, 45);
  EXPECT_NEAR(koch[10], 129.5189, 1e-4);
  EXPECT_NEAR(koch[11], 158.4387, 1e-4);
  THouseCusps placidus = At(PlacidusHouses, 100, 23.44, 45);
  EXPECT_NEAR(placidus[10], 133.392, 1e-3);
  EXPECT_NEAR(placidus[11], 163.127, 1e-3);
  THouseCusps equal = At(EqualAscHouses, 100, 23.44, 45);
  EXPECT_NEAR(equal[0], Asc, 1e-4);
  EXPECT_NEAR(equal[11], Asc + 330, 1e-4);  // not reduced
  THouseCusps equalMc = At(EqualMcHouses, 100, 23.44, 45);
  EXPECT_NEAR(equalMc[9], Mc, 1e-4);
  EXPECT_NEAR(equalMc[0], Mc + 90, 1e-4);
}

TEST(HouseCusps, QuadrantSystemsAgreeAtTheEquator) {
  for (double theta : {0.0, 37.5, 100.0, 211.0, 333.3}) {
    THouseCusps regio = At(RegiomontanusHouses, theta, 23.44, 0);
    for (int system : {TopocentricHouses, PlacidusHouses, CampanusHouses}) {
      THouseCusps c = At(system, theta, 23.44, 0);
      for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(Arc(c[k], regio[k]), 0, 1e-3) << HouseSystemName(system) << " cusp " << k + 1;
      }
    }
  }
}

TEST(HouseCusps, WholeSignCuspsAreUnreducedSigns) {
  // With eps = 0 and phi = 0 the Ascendant is theta + 90: 95.3.
  THouseCusps c = At(WholeSignHouses, 5.3, 0, 0);
  for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(c[k], 90 + 30 * k);
}

TEST(HouseCusps, DayEastPointsAreOneTwelfthOfASiderealDayApart) {
  THouseInputs in;
  in.BirthMoment = 0.87;
  in.BirthLongitude = -74;
  THouseCusps c = At(DayEastPointsHouses, 0, 23.44, 40, in);
  bool allExact = true;
  for (int k = 0; k < 12; ++k) {
    double step = ModReal(360, c[(k + 1) % 12] - c[k]);
    EXPECT_NEAR(step, 30, 3) << k;
    allExact = allExact && std::fabs(step - 30) < 1e-6;
    EXPECT_GE(c[k], 0);
    EXPECT_LT(c[k], 360);
  }
  EXPECT_FALSE(allExact);
  // Cusp 1 is the East Point of the birth moment itself, as system 8's.
  EXPECT_NEAR(At(EastPoint30Houses, 0, 23.44, 40, in)[0], c[0], 1e-9);
}

TEST(HouseCusps, SolarHousesStartAtTheSun) {
  THouseInputs in;
  in.SunLon = 280.5;
  THouseCusps c = At(SolarHouses, 10, 23.44, 50, in);
  EXPECT_DOUBLE_EQ(c[0], 280.5);
  EXPECT_DOUBLE_EQ(c[11], 280.5 + 330);
}

TEST(HouseCusps, UnknownSystemGivesNoCusps) {
  for (double c : At(12, 10, 23.44, 50)) EXPECT_EQ(c, NoValue);
  EXPECT_TRUE(HouseSystemName(12).empty());
  EXPECT_EQ(HouseSystemName(9), "1 DAY - 12 EP");
}

TEST(HouseCusps, KochBeyondItsLimitIsAnError) {
  // tan 70 tan 23.44 sin 90 = 1.19: the Midheaven's ascensional difference does not exist.
  try {
    At(KochHouses, 90, 23.44, 70);
    FAIL() << "no error";
  } catch (const std::domain_error& e) {
    EXPECT_NE(std::string(e.what()).find("Koch"), std::string::npos) << e.what();
  }
  // Where sin theta is small the same latitude still works.
  EXPECT_NO_THROW(At(KochHouses, 5, 23.44, 70));
}

TEST(HouseCusps, PlacidusWithoutSemiArcEnds) {
  // Beyond the polar circle some semi-arcs have no solution: those cusps are
  // missing, the search stops, and the Midheaven is still there.
  THouseCusps c = At(PlacidusHouses, 90, 23.44, 80);
  int missing = 0;
  for (double v : c) missing += v == NoValue;
  EXPECT_GT(missing, 0);
  EXPECT_NE(c[9], NoValue);
  EXPECT_EQ(HouseOfCusps(c, 10.0), 0);
}

TEST(HouseCusps, HighLatitudeRule) {
  struct TCase {
    int System, Rule;
    double Latitude;
    int Expected;
  } cases[] = {
      {PlacidusHouses, 1, 66.30, DayEastPointsHouses}, {PlacidusHouses, 1, -66.01, 9},
      {PlacidusHouses, 1, 66.00, PlacidusHouses},      {KochHouses, 0, 70.0, 9},
      {PlacidusHouses, 2, 66.30, PlacidusHouses},      {EqualAscHouses, 1, 80.0, EqualAscHouses},
      {MorinusHouses, 1, 89.0, MorinusHouses},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(EffectiveHouseSystem(c.System, c.Rule, c.Latitude), c.Expected)
        << c.System << " " << c.Rule << " " << c.Latitude;
  }

  // Through the chart: system 9 is computed, the context keeps Placidus.
  TCalcContext ctx;
  ctx.HouseSystem = PlacidusHouses;
  ctx.PolarHouseRule = 1;
  TChartRecord chart;
  chart.Year = 1990, chart.Month = 6, chart.Day = 21, chart.LocalTime = 12.0;
  chart.Latitude = 66.30;
  chart.Longitude = 25.00;
  TMoment t = BirthMomentUT(chart);
  THouseCusps got = HouseCusps(ctx, chart, LatitudeOfChart(chart), 25, t);
  THouseInputs in;
  in.BirthMoment = t;
  in.BirthLongitude = 25;
  THouseCusps want = At(DayEastPointsHouses, 0, TrueObliquity(t), 66.5, in);
  for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(got[k], want[k]);
  EXPECT_EQ(ctx.HouseSystem, PlacidusHouses);
}

TEST(HouseCusps, AscendantAtIsTheEqualHousesFirstCusp) {
  TCalcContext ctx;
  ctx.HouseSystem = EqualAscHouses;
  TChartRecord chart;
  for (double t : {-0.5, 0.3, 1.07}) {
    for (double phi : {-45.0, 0.0, 52.5}) {
      double asc = AscendantAt(-74, phi, t);
      EXPECT_NEAR(Arc(asc, HouseCusps(ctx, chart, phi, -74, t)[0]), 0, 1e-9);
      EXPECT_GE(asc, 0);
      EXPECT_LT(asc, 360);
    }
  }
}

// The house formulas against Swiss Ephemeris, fed the same sidereal angle
// and obliquity so that only the house math is compared.
TEST(HouseCusps, AgreeWithSwissEphemeris) {
  struct TSystem {
    int Code;
    int Letter;
    double Tolerance;  // degrees
  } systems[] = {
      {PlacidusHouses, 'P', 1e-3},      {KochHouses, 'K', 1e-9},
      {RegiomontanusHouses, 'R', 1e-9}, {CampanusHouses, 'C', 1e-9},
      {TopocentricHouses, 'T', 1e-9},   {EqualAscHouses, 'A', 1e-9},
      {WholeSignHouses, 'W', 1e-9},     {MorinusHouses, 'M', 1e-9},
  };
  for (const TSystem& s : systems) {
    double maxError = 0;
    for (double phi = -60; phi <= 60; phi += 5) {
      for (double armc = 0; armc < 360; armc += 7.5) {
        for (double eps : {23.44, 23.0}) {
          double ours[12];
          THouseCusps c = At(s.Code, armc, eps, phi);
          for (int k = 0; k < 12; ++k) ours[k] = c[k];
          double cusps[13], ascmc[10];
          swe_houses_armc(armc, phi, eps, s.Letter, cusps, ascmc);
          for (int k = 0; k < 12; ++k) {
            double e = Arc(ours[k], cusps[k + 1]);
            if (e > maxError) maxError = e;
            ASSERT_LE(e, s.Tolerance) << HouseSystemName(s.Code) << " phi " << phi << " armc "
                                      << armc << " cusp " << k + 1;
          }
        }
      }
    }
    std::printf("%-16s max deviation from Swiss Ephemeris %.3g deg\n",
                std::string(HouseSystemName(s.Code)).c_str(), maxError);
  }
}

// Whole charts: our mean sidereal time and obliquity of date against the
// oracle's own (true sidereal time, its obliquity), within what those differ.
TEST(HouseCusps, PlacidusChartsAgreeWithSwissEphemeris) {
  swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR));
  TCalcContext ctx;
  TChartRecord chart;
  double maxError = 0;
  for (TMoment t = -0.6; t <= 1.2; t += 0.0913) {
    for (double phi : {-58.0, -33.9, 0.5, 40.7, 59.9}) {
      for (double lon : {-122.4, 2.35, 139.7}) {
        THouseCusps c = HouseCusps(ctx, chart, phi, lon, t);
        double cusps[13], ascmc[10];
        swe_houses(t * 36525 + 2415020.0, phi, lon, 'P', cusps, ascmc);
        for (int k = 0; k < 12; ++k) {
          double e = Arc(c[k], cusps[k + 1]);
          if (e > maxError) maxError = e;
          ASSERT_LE(e, 0.02) << "t " << t << " phi " << phi << " cusp " << k + 1;
        }
      }
    }
  }
  std::printf("Placidus charts: max deviation from Swiss Ephemeris %.3g deg\n", maxError);
}

// In the precise ephemeris the chart takes the apparent sidereal time and the
// true obliquity of IAU 2006/2000B, as the oracle does: the Ascendant and the
// Midheaven agree to a fraction of an arcsecond (over 1851-2049, where the
// oracle's sidereal time is the same IAU 2006 expression).
TEST(HouseCusps, PreciseAnglesAgreeWithSwissEphemeris) {
  swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR));
  TChartRecord chart;
  double maxAsc = 0, maxMc = 0;
  for (TMoment t = -0.49; t <= 1.49; t += 0.0413) {
    TCalcContext ctx;
    ctx.Ephemeris = TEphemerisMode::Precise;
    for (double phi : {-58.0, -33.9, 0.5, 40.7, 59.9}) {
      for (double lon : {-122.4, 2.35, 139.7}) {
        ctx.HouseSystem = PlacidusHouses;  // its tenth cusp is the Midheaven
        const THouseCusps placidus = HouseCusps(ctx, chart, phi, lon, t);
        ctx.HouseSystem = EqualAscHouses;  // its first cusp is the Ascendant
        const THouseCusps equal = HouseCusps(ctx, chart, phi, lon, t);
        double cusps[13], ascmc[10];
        swe_houses(t * 36525 + 2415020.0, phi, lon, 'P', cusps, ascmc);
        maxAsc = std::max(maxAsc, Arc(equal[0], ascmc[0]) * 3600);
        maxMc = std::max(maxMc, Arc(placidus[9], ascmc[1]) * 3600);
      }
    }
  }
  std::printf("precise angles: Ascendant within %.4f\", Midheaven within %.4f\"\n", maxAsc, maxMc);
  EXPECT_LT(maxAsc, 0.05);
  EXPECT_LT(maxMc, 0.05);
}

// A chart of the page's slots at moment t and a decimal latitude and longitude.
TChartRecord PlaceChart(TMoment t, double latDeg, double lonDeg) {
  TChartRecord c;
  c.Moment = t;
  c.Latitude = static_cast<double>(DecimalToPacked(latDeg));
  c.Longitude = static_cast<double>(DecimalToPacked(lonDeg));
  for (int k = 0; k <= 9; ++k) c.Enabled[k] = 1;
  for (int k = FirstCuspSlot; k <= LastCuspSlot; ++k) c.Enabled[k] = 1;
  return c;
}

// Inside and near the polar circles the chart's Ascendant and Midheaven are
// the oracle's for the same sidereal angle and obliquity (its own sidereal
// time is the apparent one, up to 1.2 s away, which moves a polar Ascendant
// by far more than the tolerance), whatever system supplies the cusps.
TEST(HouseAngles, PolarAnglesAgreeWithSwissEphemeris) {
  struct TSystem {
    int Code;
    std::uint8_t Rule;
  };
  // Rule 1 turns every quadrant system into system 9; rule 2 keeps them.
  const TSystem systems[] = {{PlacidusHouses, 1},  {EqualAscHouses, 1},      {EqualMcHouses, 1},
                             {SolarHouses, 1},     {EastPoint30Houses, 1},   {MorinusHouses, 1},
                             {WholeSignHouses, 1}, {RegiomontanusHouses, 2}, {CampanusHouses, 2},
                             {PlacidusHouses, 2}};
  double maxAsc = 0, maxMc = 0;
  int flipped = 0;  // hours where the plain Ascendant formula gives the western point
  for (double lat : {66.3, 66.6, 69.6, 78.2, 82.5}) {
    for (double sign : {1.0, -1.0}) {
      const double phi = sign * lat;
      for (double lon : {18.95, -62.3}) {
        for (TMoment day : {DateToMoment(1985, 1, 15, 0), DateToMoment(1985, 6, 15, 0)}) {
          for (int hour = 0; hour < 24; ++hour) {
            const TMoment t = day + hour * HourInCenturies;
            const TChartRecord place = PlaceChart(t, phi, lon);
            const double theta = static_cast<double>(
                ModReal(360, HouseSiderealAngle(TCalcContext{}, LongitudeOfChart(place), t)));
            const double eps = TrueObliquity(t);
            double cusps[13], ascmc[10];
            swe_houses_armc(theta, LatitudeOfChart(place), eps, 'E', cusps, ascmc);
            if (Arc(AscendantAt(LongitudeOfChart(place), LatitudeOfChart(place), t), ascmc[0]) >
                90) {
              ++flipped;
            }
            for (const TSystem& s : systems) {
              TCalcContext ctx;
              ctx.HouseSystem = s.Code;
              ctx.PolarHouseRule = s.Rule;
              TChartRecord c = place;
              ComputeChartAt(ctx, c, ChartFromMoment);
              const double asc = Arc(c.Ascendant, ascmc[0]), mc = Arc(c.Midheaven, ascmc[1]);
              maxAsc = std::max(maxAsc, asc);
              maxMc = std::max(maxMc, mc);
              ASSERT_LE(asc, 1e-3) << HouseSystemName(s.Code) << " rule " << int(s.Rule) << " phi "
                                   << phi << " lon " << lon << " hour " << hour;
              ASSERT_LE(mc, 1e-3) << HouseSystemName(s.Code) << " rule " << int(s.Rule) << " phi "
                                  << phi << " lon " << lon << " hour " << hour;
              ASSERT_GE(c.Ascendant, 0);
              ASSERT_LT(c.Ascendant, 360);
            }
          }
        }
      }
    }
  }
  // The case this guards: without the choice of the eastern point the
  // Ascendant would be wrong in some of these hours.
  EXPECT_GT(flipped, 0);
  std::printf(
      "Polar angles: max deviation from Swiss Ephemeris Asc %.3g MC %.3g deg; "
      "%d hours with the western point from the plain formula\n",
      maxAsc, maxMc, flipped);
}

// Up to the polar limit a quadrant system's own cusps 1 and 10 stay the
// angles, bit for bit, so the aspects to them do not move; other systems get
// the angles from the formulas, which there agree with the quadrant cusps.
TEST(HouseAngles, UpToThePolarLimitTheQuadrantCuspsAreTheAngles) {
  for (double packedLat : {0.0, 40.43, -33.52, 59.59, 65.59, 66.0, -66.0}) {
    for (int hour = 0; hour < 24; hour += 5) {
      TChartRecord place = PlaceChart(DateToMoment(1985, 1, 15, hour), 0, 18.57);
      place.Latitude = packedLat;
      TChartRecord placidus = place;
      for (int system = TopocentricHouses; system < HouseSystemCount; ++system) {
        SCOPED_TRACE(HouseSystemName(system));
        TCalcContext ctx;
        ctx.HouseSystem = system;
        TChartRecord c = place;
        ComputeChartAt(ctx, c, ChartFromMoment);
        if (IsQuadrantSystem(system)) {
          EXPECT_EQ(c.Ascendant, c.Lon[AscendantSlot]) << packedLat << " " << hour;
          EXPECT_EQ(c.Midheaven, c.Lon[MidheavenSlot]) << packedLat << " " << hour;
          EXPECT_EQ(NatalPointLon(c, AscendantSlot), c.Lon[AscendantSlot]);
          if (system == PlacidusHouses) placidus = c;
        } else {
          // Placidus finds its semi-arcs to the search step.
          EXPECT_LE(Arc(c.Ascendant, placidus.Lon[AscendantSlot]), 2e-3)
              << packedLat << " " << hour;
          EXPECT_LE(Arc(c.Midheaven, placidus.Lon[MidheavenSlot]), 1e-9)
              << packedLat << " " << hour;
          EXPECT_EQ(NatalPointLon(c, AscendantSlot), c.Ascendant);
        }
      }
    }
  }
}

}  // namespace
}  // namespace ormi
