// The stations' true bound: every station of Mercury to Pluto in years
// across 1800-2200, the zero of our speed against the zero of Swiss
// Ephemeris's at the same ephemeris time. A station is where the speed
// changes sign; an error in the places' rate moves it by that error over the
// body's acceleration, which near a station of a slow planet is tiny, so
// the moment is far less certain than the place. search/uncertainty.cpp
// publishes these bounds with every station.
#include <swephexp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "astro/chart_record.h"
#include "search/swe_oracle_test_util.h"
#include "search/uncertainty.h"
#include "util/angles.h"
#include "util/moment.h"

namespace ormi {
namespace {

using testing::Jd1900;
using testing::SweBodies;
constexpr std::int32_t Geometric = SEFLG_SWIEPH | SEFLG_TRUEPOS | SEFLG_NOABERR | SEFLG_NOGDEFL;

// Speeds (degrees a day) of Mercury .. Pluto at universal time t.
struct TSpeeds {
  double Ours[10] = {}, Reference[10] = {};
};

TSpeeds SpeedsAt(TMoment t) {
  TSpeeds s;
  const double h = 1.0 / 48;  // days
  TCalcContext context;
  context.ApparentPositions = 0;
  context.DeltaT = TDeltaTRule::Observed;
  context.Ephemeris = TEphemerisMode::Precise;
  TChartRecord chart;
  chart.Enabled.fill(0);
  for (int b = 2; b < 10; ++b) chart.Enabled[std::size_t(b)] = 1;
  double lon[2][10] = {};
  for (int k = 0; k < 2; ++k) {
    chart.Moment = t + (k == 0 ? -h : h) * DayInCenturies;
    ComputeChartAt(context, chart, 1);
    for (int b = 2; b < 10; ++b) lon[k][b] = chart.Lon[std::size_t(b)];
  }
  const double et = ToEphemerisTime(t, TDeltaTRule::Observed) * 36525 + Jd1900;
  for (int b = 2; b < 10; ++b) {
    s.Ours[b] = SignedArc(lon[0][b], lon[1][b]) / (2 * h);
    double xx[6] = {};
    char err[256] = {};
    swe_calc(et, SweBodies[b], Geometric | SEFLG_SPEED, xx, err);
    s.Reference[b] = xx[3];
  }
  return s;
}

// The zero of one body's speed (ours or the reference's) in [a, b] by bisection.
TMoment Zero(int body, bool ours, TMoment a, TMoment b) {
  const auto v = [&](TMoment t) {
    const TSpeeds s = SpeedsAt(t);
    return ours ? s.Ours[body] : s.Reference[body];
  };
  const bool negative = v(a) < 0;
  for (int k = 0; k < 32; ++k) {
    const TMoment m = (a + b) / 2;
    ((v(m) < 0) == negative ? a : b) = m;
  }
  return (a + b) / 2;
}

TEST(StationsOracle, TheZeroOfTheSpeedAcrossTheCenturies) {
  swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR));
  double worst[10] = {};
  int count[10] = {};
  for (int year = 1800; year <= 2200; year += 25) {
    const TMoment from = DateToMoment(year, 1, 1, 0), to = DateToMoment(year + 1, 1, 1, 0);
    const double step = 1 * DayInCenturies;
    TSpeeds before = SpeedsAt(from);
    for (TMoment t = from + step; t <= to; t += step) {
      const TSpeeds now = SpeedsAt(t);
      for (int b = 2; b < 10; ++b) {
        if (b == 9 && (year < 1890 || year > 2100)) continue;  // Pluto's series' range
        if (!(before.Reference[b] * now.Reference[b] < 0)) continue;
        // Ours may turn in the neighbouring day.
        const TMoment reference = Zero(b, false, t - step, t);
        TMoment a = t - 2 * step, c = t + step;
        if (!(SpeedsAt(a).Ours[b] * SpeedsAt(c).Ours[b] < 0)) {
          ADD_FAILURE() << "no station of ours near body " << b << " in " << year;
          continue;
        }
        const TMoment ours = Zero(b, true, a, c);
        const double minutes = std::fabs(ours - reference) / DayInCenturies * 1440;
        worst[b] = std::max(worst[b], minutes);
        ++count[b];
        EXPECT_LE(minutes, StationBoundMinutes(b)) << "body " << b << " in " << year;
      }
      before = now;
    }
  }
  for (int b = 2; b < 10; ++b)
    std::printf("stations of body %d: %d, largest difference %.1f min (bound %.0f)\n", b, count[b],
                worst[b], StationBoundMinutes(b));
  swe_close();
}

}  // namespace
}  // namespace ormi
