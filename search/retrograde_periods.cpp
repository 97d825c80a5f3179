#include "search/retrograde_periods.h"

#include <cmath>

#include "astro/ephemeris.h"
#include "util/angles.h"

namespace ormi {

namespace {

// Per planet (slot 2..9): the scan's step, a quarter of the shortest
// retrograde period (Mercury's lasts 20 days at least, Pluto's 155), and how
// far a shadow reaches from its station at most (Mercury's a month, the
// outer planets' half a year), in days.
struct TPlanetSpan {
  double StepDays, ReachDays;
};
constexpr TPlanetSpan Spans[8] = {{5, 45},   {10, 90},  {14, 150}, {29, 220},
                                  {34, 240}, {37, 250}, {39, 260}, {40, 270}};

constexpr double SecondInCenturies = DayInCenturies / 86400;

double Longitude(TCalcContext& ctx, int slot, TMoment t) {
  return PlanetPosition(ctx, slot, t).Lon;
}

// Degrees a day, from longitudes an hour either side.
double Rate(TCalcContext& ctx, int slot, TMoment t) {
  const double h = HourInCenturies;
  return SignedArc(Longitude(ctx, slot, t - h), Longitude(ctx, slot, t + h)) * 12;
}

// The zero of f in [a, b] (f(a), f(b) of opposite signs) to `precision`.
template <class F>
TMoment Bisect(F f, TMoment a, TMoment b, double precision) {
  const bool aPositive = f(a) > 0;
  while (b - a > precision) {
    const TMoment m = 0.5 * (a + b);
    if ((f(m) > 0) == aPositive)
      a = m;
    else
      b = m;
  }
  return 0.5 * (a + b);
}

}  // namespace

std::vector<TRetrogradePeriod> RetrogradePeriodsOverlapping(const TCalcContext& options, int slot,
                                                            TMoment from, TMoment to) {
  std::vector<TRetrogradePeriod> periods;
  if (slot < 2 || slot > 9 || !(from <= to) || from == NoValue || to == NoValue) return periods;
  TCalcContext ctx = options;
  const TPlanetSpan span = Spans[slot - 2];
  const double step = span.StepDays * DayInCenturies;
  const double reach = span.ReachDays * DayInCenturies;
  auto rate = [&](TMoment t) { return Rate(ctx, slot, t); };

  // The stations from a retrograde period before the first shadow that may
  // overlap the range to one after the last.
  const TMoment scanFrom = from - 2 * reach, scanTo = to + 2 * reach;
  TRetrogradePeriod open;
  bool haveRetrograde = false;
  double before = rate(scanFrom);
  for (TMoment t = scanFrom + step; t <= scanTo + step; t += step) {
    const double now = rate(t);
    if ((before > 0) != (now > 0)) {
      const TMoment station = Bisect(rate, t - step, t, SecondInCenturies * 10);
      if (before > 0) {
        open = TRetrogradePeriod{};
        open.Slot = slot;
        open.StationRetrograde = station;
        open.RetrogradeLon = Longitude(ctx, slot, station);
        haveRetrograde = true;
      } else if (haveRetrograde) {
        open.StationDirect = station;
        open.DirectLon = Longitude(ctx, slot, station);
        periods.push_back(open);
        haveRetrograde = false;
      }
    }
    before = now;
  }

  std::vector<TRetrogradePeriod> overlapping;
  for (TRetrogradePeriod& p : periods) {
    // Before the station retrograde the planet moves forward towards the
    // longitude where it will turn direct; after the station direct it
    // moves forward to where it turned retrograde.
    auto pastDirectLon = [&](TMoment t) { return SignedArc(p.DirectLon, Longitude(ctx, slot, t)); };
    auto pastRetrogradeLon = [&](TMoment t) {
      return SignedArc(p.RetrogradeLon, Longitude(ctx, slot, t));
    };
    TMoment a = p.StationRetrograde;
    for (int guard = 0; pastDirectLon(a) > 0 && guard < 200; ++guard) a -= step;
    p.ShadowStart =
        Bisect(pastDirectLon, a, std::min(a + step, p.StationRetrograde), SecondInCenturies * 10);
    TMoment b = p.StationDirect;
    for (int guard = 0; pastRetrogradeLon(b) < 0 && guard < 200; ++guard) b += step;
    p.ShadowEnd =
        Bisect(pastRetrogradeLon, std::max(b - step, p.StationDirect), b, SecondInCenturies * 10);
    if (p.ShadowStart <= to && p.ShadowEnd >= from) overlapping.push_back(p);
  }
  return overlapping;
}

std::vector<TRetrogradePeriod> RetrogradePeriodsOverlapping(const TCalcContext& ctx, TMoment from,
                                                            TMoment to) {
  std::vector<TRetrogradePeriod> all;
  for (int slot = 2; slot <= 9; ++slot)
    for (const TRetrogradePeriod& p : RetrogradePeriodsOverlapping(ctx, slot, from, to))
      all.push_back(p);
  return all;
}

}  // namespace ormi
