// Retrograde periods and their shadows 1900-2100 against root finding on
// Swiss Ephemeris speeds and longitudes (apparent places of date at our
// ephemeris time, so the Delta T models do not mix in): every period of one
// side is on the other; the stations within 10 arcseconds of the oracle's
// (a station's moment is ill-defined, its place is not), and the shadows'
// ends within the time that the station's own difference in place allows.
// Prints the largest differences.
#include <swephexp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "search/retrograde_periods.h"
#include "search/swe_oracle_test_util.h"
#include "util/angles.h"
#include "util/moment.h"

namespace ormi {
namespace {

using testing::Bisect;

using TPlace = testing::TSwePlace;
TPlace Place(int slot, TMoment t) { return testing::SwePlace(slot, t); }

// The oracle's periods of one planet: stations where the speed changes sign
// on a scan of one day, the shadows' ends by the longitudes day by day.
std::vector<TRetrogradePeriod> OraclePeriods(int slot, TMoment from, TMoment to) {
  const double day = DayInCenturies;
  auto speed = [&](TMoment t) { return Place(slot, t).Speed; };
  std::vector<TRetrogradePeriod> out;
  TRetrogradePeriod open;
  bool retrograde = false;
  double before = speed(from - 400 * day);
  for (TMoment t = from - 399 * day; t < to + 400 * day; t += day) {
    const double now = speed(t);
    if ((before > 0) != (now > 0)) {
      const TMoment s = Bisect(speed, t - day, t);
      if (before > 0) {
        open = {};
        open.Slot = slot;
        open.StationRetrograde = s;
        open.RetrogradeLon = Place(slot, s).Lon;
        retrograde = true;
      } else if (retrograde) {
        open.StationDirect = s;
        open.DirectLon = Place(slot, s).Lon;
        auto pastDirect = [&](TMoment x) { return SignedArc(open.DirectLon, Place(slot, x).Lon); };
        auto pastRetro = [&](TMoment x) {
          return SignedArc(open.RetrogradeLon, Place(slot, x).Lon);
        };
        TMoment a = open.StationRetrograde;
        while (pastDirect(a) > 0) a -= day;
        open.ShadowStart = Bisect(pastDirect, a, a + day);
        TMoment b = open.StationDirect;
        while (pastRetro(b) < 0) b += day;
        open.ShadowEnd = Bisect(pastRetro, b - day, b);
        if (open.ShadowStart <= to && open.ShadowEnd >= from) out.push_back(open);
        retrograde = false;
      }
    }
    before = now;
  }
  return out;
}

TEST(RetrogradePeriodsOracle, MercuryToPluto1900To2100) {
  swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR));
  const TMoment from = DateToMoment(1900, 1, 1, 0), to = DateToMoment(2100, 12, 31, 24);
  TCalcContext ctx;
  ctx.Ephemeris = TEphemerisMode::Classic;
  ctx.DeltaT = TDeltaTRule::Classic;
  ctx.ApparentPositions = 1;
  int total = 0;
  for (int slot = 2; slot <= 9; ++slot) {
    const std::vector<TRetrogradePeriod> ours = RetrogradePeriodsOverlapping(ctx, slot, from, to);
    const std::vector<TRetrogradePeriod> oracle = OraclePeriods(slot, from, to);
    ASSERT_EQ(ours.size(), oracle.size()) << "planet " << slot;
    double stationArcsec = 0, stationHours = 0, shadowHours = 0, shadowArcsec = 0;
    for (std::size_t k = 0; k < ours.size(); ++k) {
      const TRetrogradePeriod &o = oracle[k], &e = ours[k];
      ASSERT_LT(std::abs(e.StationRetrograde - o.StationRetrograde), 10 * DayInCenturies)
          << "planet " << slot << " period " << k;
      // Judged by place: the oracle's longitude at our moment and at its own.
      const auto arc = [&](TMoment a, TMoment b) {
        return std::abs(SignedArc(Place(slot, a).Lon, Place(slot, b).Lon)) * 3600;
      };
      const double rArc = arc(e.StationRetrograde, o.StationRetrograde);
      const double dArc = arc(e.StationDirect, o.StationDirect);
      EXPECT_LT(std::max(rArc, dArc), 10) << "planet " << slot << " period " << k;
      stationArcsec = std::max({stationArcsec, rArc, dArc});
      stationHours = std::max(
          {stationHours, std::abs(e.StationRetrograde - o.StationRetrograde) / HourInCenturies,
           std::abs(e.StationDirect - o.StationDirect) / HourInCenturies});
      // A shadow's end is where the planet crosses a station's longitude:
      // its error is that longitude's difference (ours against the
      // oracle's, our ephemeris's difference at the station) over the
      // planet's speed there, plus 10 arcseconds for the search.
      const auto bound = [&](double lonDifference, TMoment t) {
        return (std::abs(lonDifference) * 3600 + 10) / 3600 / std::abs(Place(slot, t).Speed) * 24;
      };
      const double startHours = std::abs(e.ShadowStart - o.ShadowStart) / HourInCenturies;
      const double endHours = std::abs(e.ShadowEnd - o.ShadowEnd) / HourInCenturies;
      EXPECT_LE(startHours,
                bound(SignedArc(o.DirectLon, e.DirectLon), o.ShadowStart) + bound(0, o.ShadowStart))
          << "planet " << slot << " shadow start " << k;
      EXPECT_LE(endHours, bound(SignedArc(o.RetrogradeLon, e.RetrogradeLon), o.ShadowEnd) +
                              bound(0, o.ShadowEnd))
          << "planet " << slot << " shadow end " << k;
      shadowHours = std::max({shadowHours, startHours, endHours});
      shadowArcsec = std::max(
          {shadowArcsec, arc(e.ShadowStart, o.ShadowStart), arc(e.ShadowEnd, o.ShadowEnd)});
    }
    total += int(ours.size());
    std::printf(
        "planet %d: %zu periods matched; stations within %.1f\" (%.1f h), shadows within %.2f h "
        "(%.1f\")\n",
        slot, ours.size(), stationArcsec, stationHours, shadowHours, shadowArcsec);
  }
  EXPECT_GT(total, 1000);
}

}  // namespace
}  // namespace ormi
