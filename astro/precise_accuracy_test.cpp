// Accuracy of the precise ephemeris against an independent one (Swiss
// Ephemeris with its JPL-derived files, DE431: sepl_18.se1 and semo_18.se1
// of swe-basic-data, 1800-2400). Both sides are compared at the same
// ephemeris time and in the same mode: geometric places (no light time,
// deflection or aberration) and apparent places (light time, the Sun's
// deflection of light and aberration), both of the true equinox of date.
//
// Each case prints its largest and RMS errors in arcseconds over 1900-2100
// and over 1800-2200 (Pluto 1890-2100: its series' range), and its largest
// over 1962-2058, where the fits follow JPL's DE405.

#include <swephexp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "astro/calc_context.h"
#include "astro/chebyshev_store.h"
#include "astro/de405_table.h"
#include "astro/ephemeris.h"
#include "astro/full_nutation.h"
#include "astro/precession.h"
#include "astro/precise_ephemeris.h"
#include "astro/swe_oracle_test_util.h"
#include "util/angles.h"
#include "util/moment.h"

namespace ormi {
namespace {

constexpr double Jd1900 = testing::SweJd1900;
constexpr std::int32_t Geometric = testing::SweGeometric;

class PreciseOracle : public testing::SweOracle {};

std::vector<TMoment> Moments(int from, int to, int count) {
  return testing::SpreadMoments(from, to, count, 54321);
}

struct TErrors {
  double MaxLon = 0, MaxLat = 0, SumLon2 = 0;
  int Count = 0;
  void Add(double dLon, double dLat) {
    MaxLon = std::max(MaxLon, std::fabs(dLon));
    MaxLat = std::max(MaxLat, std::fabs(dLat));
    SumLon2 += dLon * dLon;
    ++Count;
  }
  double Rms() const { return Count ? std::sqrt(SumLon2 / Count) : 0; }
};

// Bounds in arcseconds on the longitude over 1900-2100, 1800-2200 and
// 1962-2058 (the latitude is held to the same). Where the ephemeris's own
// difference from the reference is above the aim (Sun 0.1", Moon 0.5",
// Mercury to Saturn 0.3", Uranus and Neptune 0.5", Pluto 1"), the bound
// sits a little above what was measured. Over 1962-2058 the fits follow
// DE405, elsewhere VSOP87, which was fitted to DE200 and whose outer
// planets drift from DE431 by up to a few arcseconds over the four
// centuries; DE405's Neptune drifts too, by 1.1" at 2060. Pluto is Meeus's
// fit throughout, within 0.04" of DE405's Pluto.
struct TCase {
  const char* Name;
  int Slot;  // 0 Sun, 1 Moon, 2..9 Mercury .. Pluto
  int SweBody;
  double Bound200, Bound400, BoundJpl;
};

const TCase Cases[] = {
    {"Sun", 0, SE_SUN, 0.1, 0.3, 0.01},         {"Moon", 1, SE_MOON, 0.5, 1.5, 0.03},
    {"Mercury", 2, SE_MERCURY, 0.3, 0.9, 0.03}, {"Venus", 3, SE_VENUS, 0.3, 0.9, 0.03},
    {"Mars", 4, SE_MARS, 0.3, 1.1, 0.03},       {"Jupiter", 5, SE_JUPITER, 0.45, 0.75, 0.15},
    {"Saturn", 6, SE_SATURN, 0.36, 0.9, 0.2},   {"Uranus", 7, SE_URANUS, 1.35, 2.2, 0.45},
    {"Neptune", 8, SE_NEPTUNE, 2.3, 3.7, 1.2},  {"Pluto", 9, SE_PLUTO, 3.6, 3.6, 1.8},
};

TBodyPosition Place(TCalcContext& ctx, int slot, TMoment T) {
  if (slot == 0) return SunPosition(ctx, T);
  if (slot == 1) return MoonPosition(ctx, T);
  return PlanetPosition(ctx, slot, T);
}

TEST_F(PreciseOracle, GeocentricPlacesOfDate) {
  std::printf("%-18s %-30s %-30s %s\n", "precise", "1900-2100 lon max / rms, lat",
              "1800-2200 lon max / rms, lat", "1962-2058 lon, lat max");
  for (const TCase& c : Cases) {
    for (const std::uint8_t apparent : {0, 1}) {
      const auto difference = [&](TMoment T, TErrors& errors) {
        TCalcContext ctx;
        ctx.Ephemeris = TEphemerisMode::Precise;
        ctx.ApparentPositions = apparent;
        const TBodyPosition p = Place(ctx, c.Slot, T);
        const std::vector<double> ref = Reference(ToEphemerisTime(T, TDeltaTRule::Classic),
                                                  c.SweBody, apparent ? 0 : Geometric);
        const double dLon = SignedArc(ref[0], p.Lon) * 3600, dLat = (p.Lat - ref[1]) * 3600;
        errors.Add(dLon, dLat);
        return std::pair{dLon, dLat};
      };
      TErrors inner, outer, jpl;
      const int from = c.Slot == 9 ? 1890 : 1800, to = c.Slot == 9 ? 2100 : 2200;
      for (const TMoment T : Moments(from, to, 1200)) {
        const auto [dLon, dLat] = difference(T, outer);
        if (T >= 0 && T <= 2) inner.Add(dLon, dLat);
      }
      for (const TMoment T : Moments(1962, 2058, 600)) difference(T, jpl);
      std::printf(
          "%-9s %-8s %6.3f\" / %5.3f\", %5.3f\"         %6.3f\" / %5.3f\", %5.3f\"         "
          "%6.3f\", "
          "%5.3f\"\n",
          apparent ? "apparent" : "geometric", c.Name, inner.MaxLon, inner.Rms(), inner.MaxLat,
          outer.MaxLon, outer.Rms(), outer.MaxLat, jpl.MaxLon, jpl.MaxLat);
      EXPECT_LE(inner.MaxLon, c.Bound200) << c.Name;
      EXPECT_LE(inner.MaxLat, c.Bound200) << c.Name;
      EXPECT_LE(outer.MaxLon, c.Bound400) << c.Name;
      EXPECT_LE(outer.MaxLat, c.Bound400) << c.Name;
      EXPECT_LE(jpl.MaxLon, c.BoundJpl) << c.Name;
      EXPECT_LE(jpl.MaxLat, c.BoundJpl) << c.Name;
    }
  }
}

// Beyond the fits the full series are evaluated term by term: measured over
// 2201-2399 (the end of the reference's files), no target. Pluto comes from
// the classic series there and is left out.
TEST_F(PreciseOracle, BeyondTheFits) {
  std::printf("precise, full series, 2201-2399: lon max / lat max\n");
  for (const TCase& c : Cases) {
    if (c.Slot == 9) continue;
    TErrors e;
    for (const TMoment T : Moments(2201, 2399, 40)) {
      TCalcContext ctx;
      ctx.Ephemeris = TEphemerisMode::Precise;
      const TBodyPosition p = Place(ctx, c.Slot, T);
      const std::vector<double> ref =
          Reference(ToEphemerisTime(T, TDeltaTRule::Classic), c.SweBody, 0);
      e.Add(SignedArc(ref[0], p.Lon) * 3600, (p.Lat - ref[1]) * 3600);
    }
    std::printf("  %-8s %6.3f\" / %5.3f\"\n", c.Name, e.MaxLon, e.MaxLat);
    EXPECT_LT(e.MaxLon, 3 * c.Bound400) << c.Name;  // a gross fault, not a target
  }
}

// The apparent sidereal time against the reference's, at the same universal
// time (both take their nutation at TT; the two Delta T differ by a minute
// or two, which moves the nutation by microarcseconds). Over 1850-2050 the
// reference uses the same IAU 2006 expression; outside it, a long-term
// model of its own, which differs by up to 2".
TEST_F(PreciseOracle, ApparentSiderealTime) {
  TErrors e;
  for (const TMoment T : Moments(1851, 2049, 400)) {
    TCalcContext ctx;
    ctx.Ephemeris = TEphemerisMode::Precise;
    const double ours = SiderealTime(ctx, 0, T) * 15;
    const double ref = swe_sidtime(T * 36525 + Jd1900) * 15;
    e.Add(SignedArc(ref, ours) * 3600, 0);
  }
  std::printf("apparent sidereal time: max %.4f\" rms %.4f\"\n", e.MaxLon, e.Rms());
  EXPECT_LT(e.MaxLon, 0.005);
}

// AU, by TPreciseBody.
constexpr double LeastDistance[] = {0.55, 0.26, 0.26, 0.37, 3.9, 8.0, 17.0, 28.8, 0.00238, 28};

// What the fits were made from: DE405 over its years, the series outside,
// blended between (tools/ephemeris/fit_chebyshev.cpp); Pluto its series.
TVector3 FitSource(const de405::TTable& jpl, TPreciseBody body, double t) {
  const double w = body == TPreciseBody::Pluto ? 0 : de405::BlendWeight(t * 36525);
  const TVector3 series = FullSeriesPosition(body, t);
  if (w == 0) return series;
  const TVector3 d = jpl.Position(body, t);
  return {series.X + w * (d.X - series.X), series.Y + w * (d.Y - series.Y),
          series.Z + w * (d.Z - series.Z)};
}

// The built-in fits: sound, covering 1800-2200, and within their recorded
// error of what they were made from, read again from Debian's DE405 table
// (casacore-data-jpl-de405) through the fitter's own reader; the blend's
// years are sampled densely.
// The nutation from the grid against the series term by term. A Taylor
// polynomial of the third degree at most half a node step h away is off by
// at most (h/2)^4 max|f''''| / 4!, and each term is a sinusoid (amplitude
// linear in t) of the Delaunay arguments' rates: the sum of those bounds
// over the 77 terms must be under 0.35 microarcsecond, and no moment of the
// sweeps may be beyond it.
TEST(PreciseNutation, InterpolationStaysWithinItsBound) {
  constexpr double MicroArcsec = std::numbers::pi / 648000 / 1e6;
  constexpr double Rates[5] = {1717915923.2178, 129596581.0481, 1739527262.8478, 1602961601.2090,
                               -6962890.5431};  // arcsec per century
  const double h = TNutationGrid::NodeDays;
  double bound = 0;  // 0.1 microarcsecond
  for (const full::TNutationTerm& n : full::NutationTerms) {
    const int m[5] = {n.L, n.Lp, n.F, n.D, n.Om};
    double rate = 0;
    for (int k = 0; k < 5; ++k) rate += m[k] * Rates[k];
    const double omega = rate / 1296000 * 2 * std::numbers::pi / 36525;  // radians per day
    // Amplitudes at |t| <= 10 centuries, the sweeps' range.
    const double amp = std::max(std::fabs(n.Ps) + 10 * std::fabs(n.Pst) + std::fabs(n.Pc),
                                std::fabs(n.Ec) + 10 * std::fabs(n.Ect) + std::fabs(n.Es));
    bound += amp * std::pow(omega * h / 2, 4) / 24;
  }
  // The amplitudes' drift adds a thousandth or so.
  bound *= 0.1 * MicroArcsec * 1.01;
  EXPECT_LT(bound, 0.35 * MicroArcsec);

  for (const double startCenturies : {-10.0, -2.0, -0.5, 0.0, 0.26, 1.0, 2.0, 9.9}) {
    TCalcContext ctx;
    double worstPsi = 0, worstEps = 0;
    for (int minute = 0; minute < 35 * 1440; minute += 7) {
      const double t = startCenturies + minute / 1440.0 / 36525;
      double dpsi = 0, deps = 0, directPsi = 0, directEps = 0;
      InterpolatedNutation(ctx, t, dpsi, deps);
      Nutation2000B(t, directPsi, directEps);
      worstPsi = std::max(worstPsi, std::fabs(dpsi - directPsi));
      worstEps = std::max(worstEps, std::fabs(deps - directEps));
    }
    EXPECT_LE(worstPsi, bound) << "from " << startCenturies << " centuries";
    EXPECT_LE(worstEps, bound) << "from " << startCenturies << " centuries";
    std::printf("nutation from %+.2f c: largest error %.3f / %.3f microarcsec (bound %.3f)\n",
                startCenturies, worstPsi / MicroArcsec, worstEps / MicroArcsec,
                bound / MicroArcsec);
  }
}

// A place must not depend on what the context was asked before: the nodes
// are fixed in time, so a context asked backwards, each time after a moment
// years away whose nodes take the same slots, gives the same bits.
TEST(PreciseNutation, DoesNotDependOnWhatWasAskedBefore) {
  std::vector<double> moments;
  for (int k = 0; k < 400; ++k) moments.push_back(0.2 + k * 0.0731 / 36525);
  TCalcContext forward, backward;
  std::vector<std::pair<double, double>> ahead;
  for (const double t : moments) {
    double p = 0, e = 0;
    InterpolatedNutation(forward, t, p, e);
    ahead.emplace_back(p, e);
  }
  const double slotsApart = TNutationGrid::Slots * 1000 * TNutationGrid::NodeDays / 36525;
  for (std::size_t i = moments.size(); i-- > 0;) {
    double p = 0, e = 0;
    InterpolatedNutation(backward, moments[i] + slotsApart, p, e);
    InterpolatedNutation(backward, moments[i], p, e);
    EXPECT_EQ(p, ahead[i].first);
    EXPECT_EQ(e, ahead[i].second);
  }
  // At a node the polynomial is the series itself; not a number stays one.
  TCalcContext ctx;
  double p = 0, e = 0, dp = 0, de = 0;
  const double node = 123 * TNutationGrid::NodeDays / 36525;
  InterpolatedNutation(ctx, node, p, e);
  Nutation2000B(node, dp, de);
  EXPECT_NEAR(p, dp, 1e-18);
  EXPECT_NEAR(e, de, 1e-18);
  InterpolatedNutation(ctx, std::nan(""), p, e);
  EXPECT_TRUE(std::isnan(p) && std::isnan(e));
}

TEST(PreciseFits, CoverTheCenturiesAndFollowTheirSources) {
  const TChebyshevStore& store = BuiltInChebyshev();
  ASSERT_TRUE(store.Valid()) << store.Error();
  const de405::TTable jpl(ORMI_DE405_DIR);
  ASSERT_EQ(jpl.Error(), "");
  EXPECT_LE(store.FirstDay(), DateToMoment(1800, 1, 1, 0) * 36525 - 36525);
  EXPECT_GE(store.EndDay(), DateToMoment(2200, 1, 1, 0) * 36525 - 36525);
  for (int b = 0; b < PreciseBodyCount; ++b) {
    const auto body = static_cast<TPreciseBody>(b);
    const TChebyshevBody* meta = store.Body(body);
    ASSERT_NE(meta, nullptr) << b;
    const bool pluto = body == TPreciseBody::Pluto;  // fitted over its series' range only
    std::vector<TMoment> moments = Moments(pluto ? 1886 : 1800, pluto ? 2099 : 2200, 400);
    for (const TMoment T : Moments(1959, 2061, 200)) moments.push_back(T);
    double worst = 0;
    for (const TMoment T : moments) {
      const double t = T - 1;
      TVector3 fit, velocity;
      ASSERT_TRUE(store.Evaluate(body, t * 36525, fit, &velocity));
      const TVector3 source = FitSource(jpl, body, t);
      worst = std::max(worst, std::hypot(fit.X - source.X, fit.Y - source.Y, fit.Z - source.Z));
      // The velocity against a difference of the source over ten minutes.
      const double h = 1.0 / 144 / 36525;
      const TVector3 a = FitSource(jpl, body, t - h), c = FitSource(jpl, body, t + h);
      const double dv =
          std::hypot((c.X - a.X) / (2.0 / 144) - velocity.X, (c.Y - a.Y) / (2.0 / 144) - velocity.Y,
                     (c.Z - a.Z) / (2.0 / 144) - velocity.Z);
      // AU/day: 0.0001" of aberration, 2e-13 AU over the Moon's light time.
      EXPECT_LT(dv, 1e-7) << b;
    }
    // The fit error and the rounding of the stored coefficients, seen from
    // the Earth at the body's least distance (the Earth's: Venus's).
    std::printf("fit of body %d: %u-day spans, %u coefficients, largest error %.2g AU, %.5f\"\n", b,
                meta->SpanDays, meta->Coefficients, worst, worst / LeastDistance[b] * 206265);
    EXPECT_LT(worst / LeastDistance[b] * 206265, 0.001) << b;
  }
  TVector3 p, v;
  EXPECT_FALSE(
      store.Evaluate(TPreciseBody::Pluto, DateToMoment(1884, 12, 1, 0) * 36525 - 36525, p, &v));
  EXPECT_FALSE(store.Evaluate(TPreciseBody::Moon, store.FirstDay() - 1, p, &v));
  EXPECT_FALSE(store.Evaluate(TPreciseBody::Moon, store.EndDay() + 1, p, &v));
}

// Beyond the file, spans fitted on demand on the file's grid continued: as
// close to the series as the file's own, and the same whatever was asked
// before.
TEST(PreciseFits, SpansBeyondTheFileFollowTheSeries) {
  for (int b = 0; b < PreciseBodyCount; ++b) {
    const auto body = static_cast<TPreciseBody>(b);
    if (body == TPreciseBody::Pluto) continue;
    double worst = 0;
    TCalcContext ctx;
    for (const TMoment T : Moments(1500, 1790, 30)) {
      for (const double t : {T - 1, T + 5.2}) {  // 1500-1790 and 2020-2310
        TVector3 p, v, again, unused;
        PreciseState(ctx, body, t, p, v);
        const TVector3 series = FullSeriesPosition(body, t);
        worst = std::max(worst, std::hypot(p.X - series.X, p.Y - series.Y, p.Z - series.Z));
        TCalcContext fresh;
        PreciseState(fresh, body, t, again, unused);
        EXPECT_EQ(again.X, p.X);
        EXPECT_EQ(again.Z, p.Z);
      }
    }
    EXPECT_LT(worst / LeastDistance[b] * 206265, 0.001) << b;
  }
}

// Over the whole supported range (-1500 to 3500) every place is a finite
// place on the circle, and the edges of the fits and of Pluto's range
// join without a jump the planets could not make.
TEST(PreciseFits, EveryYearGivesAPlace) {
  for (const int year : {-1500, -500, 1000, 1799, 1800, 1885, 2099, 2200, 2201, 3000, 3500}) {
    const TMoment T = DateToMoment(year, 6, 1, 0);
    TCalcContext ctx;
    ctx.Ephemeris = TEphemerisMode::Precise;
    for (int slot = 0; slot <= 9; ++slot) {
      const TBodyPosition p = Place(ctx, slot, T);
      EXPECT_TRUE(p.Lon >= 0 && p.Lon < 360 && std::fabs(p.Lat) < 20) << year << " " << slot;
      EXPECT_TRUE(std::isfinite(p.Equatorial.Distance) && p.Equatorial.Distance > 0);
    }
  }
  // Across the last moment the file covers (in TT), one minute apart.
  const TChebyshevStore& store = BuiltInChebyshev();
  const TMoment endTt = (store.EndDay() + 36525) / 36525;
  const TMoment end = endTt - (ToEphemerisTime(endTt, TDeltaTRule::Classic) - endTt);
  for (int slot = 0; slot <= 8; ++slot) {
    TCalcContext a, b;
    a.Ephemeris = b.Ephemeris = TEphemerisMode::Precise;
    const double step = std::fabs(SignedArc(Place(a, slot, end - HourInCenturies / 60).Lon,
                                            Place(b, slot, end + HourInCenturies / 60).Lon));
    EXPECT_LT(step, 0.02) << slot;  // the Moon moves 0.018 degree in two minutes
  }
}

// A DE405 table that is not the one the reader knows is refused, not read
// into wrong places: missing, cut short, a record's array header changed,
// the constants gone from table.dat.
TEST(PreciseFits, ADamagedJplTableIsRefused) {
  namespace fs = std::filesystem;
  const fs::path from = ORMI_DE405_DIR;
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("ormi_de405_" + std::to_string(::getpid()));
  const auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto refused = [&](const char* file, const std::string& bytes) {
    fs::create_directories(dir);
    for (const char* f : {"table.dat", "table.f0", "table.f0i"}) {
      std::ofstream(dir / f, std::ios::binary) << (std::string(f) == file ? bytes : read(from / f));
    }
    const bool bad = !de405::TTable(dir.string()).Error().empty();
    fs::remove_all(dir);
    return bad;
  };
  EXPECT_NE(de405::TTable((from / "missing").string()).Error(), "");
  const std::string arrays = read(from / "table.f0i"), keywords = read(from / "table.dat");
  ASSERT_GT(arrays.size(), 100000u);
  EXPECT_FALSE(refused("table.f0i", arrays));  // the copy itself reads
  EXPECT_TRUE(refused("table.f0i", arrays.substr(0, arrays.size() / 2)));
  std::string header = arrays;
  header[16 + 8160 * 7 + 8] = 3;  // record 7 an array of 3
  EXPECT_TRUE(refused("table.f0i", header));
  EXPECT_TRUE(refused("table.dat", keywords.substr(0, 1000)));
  EXPECT_TRUE(refused("table.f0", ""));
}

// A damaged file is refused whole (the ephemeris then computes from the
// series): any changed byte of the spans, a cut, a stray byte, a bad table.
TEST(PreciseFits, ADamagedFileIsRefused) {
  const std::span<const unsigned char> image = BuiltInChebyshevBytes();
  // The program checks its built-in image by layout alone; its checksum is
  // checked here.
  ASSERT_TRUE(TChebyshevStore(image).Valid());
  const std::vector<unsigned char> good(image.begin(), image.end());
  const auto refused = [](std::vector<unsigned char> bytes) {
    return !TChebyshevStore(bytes).Valid();
  };
  for (const std::size_t at : {good.size() / 3, good.size() / 2, good.size() - 1}) {
    std::vector<unsigned char> flipped = good;
    flipped[at] ^= 0x10;
    EXPECT_TRUE(refused(flipped)) << at;
  }
  EXPECT_TRUE(refused({good.begin(), good.end() - 1}));
  std::vector<unsigned char> longer = good;
  longer.push_back(0);
  EXPECT_TRUE(refused(longer));
  std::vector<unsigned char> badCount = good;
  badCount[12] = 200;
  EXPECT_TRUE(refused(badCount));
  std::vector<unsigned char> badSpan = good;  // the first body's span length
  badSpan[32 + 4] = 0, badSpan[32 + 5] = 0;
  EXPECT_TRUE(refused(badSpan));
  EXPECT_TRUE(refused({}));
  EXPECT_TRUE(refused({'O', 'R', 'M', 'I', 'C', 'H', 'B', '1'}));
}

}  // namespace
}  // namespace ormi
