#include "search/retrograde_periods.h"

#include <cmath>

#include "astro/ephemeris.h"
#include "search/find_zero.h"
#include "util/angles.h"

namespace ormi {

namespace {

// Per planet (slot 2..9): the scan's step, under the shortest retrograde
// period (Mercury's lasts 20 days at least, Pluto's 155), so a sample falls
// in every one; and how far a shadow reaches from its station at most
// (Mercury's a month, the outer planets' half a year), in days.
struct TPlanetSpan {
  double StepDays, ReachDays;
};
constexpr TPlanetSpan Spans[8] = {{12, 45},  {28, 90},   {40, 150},  {80, 220},
                                  {95, 240}, {105, 250}, {110, 260}, {110, 270}};

constexpr double SecondInCenturies = DayInCenturies / 86400;

double Longitude(TCalcContext& ctx, int slot, TMoment t) {
  return PlanetPosition(ctx, slot, t).Lon;
}

// Degrees a day, from longitudes an hour either side.
double Rate(TCalcContext& ctx, int slot, TMoment t) {
  const double h = HourInCenturies;
  return SignedArc(Longitude(ctx, slot, t - h), Longitude(ctx, slot, t + h)) * 12;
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
  // First the brackets of the stations on the scan, then the roots of only
  // those periods that can reach the range (the rest are bracketed only).
  struct TBrackets {
    TMoment RetrogradeFrom, RetrogradeTo, DirectFrom, DirectTo;
  };
  std::vector<TBrackets> brackets;
  TBrackets open{};
  bool haveRetrograde = false;
  double before = rate(scanFrom);
  for (TMoment t = scanFrom + step; t <= scanTo + step; t += step) {
    const double now = rate(t);
    if ((before > 0) != (now > 0)) {
      if (before > 0) {
        open.RetrogradeFrom = t - step;
        open.RetrogradeTo = t;
        haveRetrograde = true;
      } else if (haveRetrograde) {
        open.DirectFrom = t - step;
        open.DirectTo = t;
        brackets.push_back(open);
        haveRetrograde = false;
      }
    }
    before = now;
  }
  for (const TBrackets& b : brackets) {
    if (b.RetrogradeFrom - reach > to || b.DirectTo + reach < from) continue;
    TRetrogradePeriod p;
    p.Slot = slot;
    p.StationRetrograde = FindZero(rate, b.RetrogradeFrom, b.RetrogradeTo, SecondInCenturies * 10);
    p.RetrogradeLon = Longitude(ctx, slot, p.StationRetrograde);
    p.StationDirect = FindZero(rate, b.DirectFrom, b.DirectTo, SecondInCenturies * 10);
    p.DirectLon = Longitude(ctx, slot, p.StationDirect);
    periods.push_back(p);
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
        FindZero(pastDirectLon, a, std::min(a + step, p.StationRetrograde), SecondInCenturies * 10);
    TMoment b = p.StationDirect;
    for (int guard = 0; pastRetrogradeLon(b) < 0 && guard < 200; ++guard) b += step;
    p.ShadowEnd =
        FindZero(pastRetrogradeLon, std::max(b - step, p.StationDirect), b, SecondInCenturies * 10);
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
