#pragma once
// Retrograde periods of Mercury to Pluto with their shadows: the planet
// first reaches the longitude where it will turn direct (the shadow
// begins), turns retrograde, turns direct, and passes the longitude where it
// turned retrograde again (the shadow ends).
//
// The stations are the zeros of the longitude's rate (a central difference
// over an hour), the shadow's ends the crossings of the stations'
// longitudes, all to ten seconds; the scan that brackets them steps less
// than the planet's shortest retrograde period, so none is missed.
// Geocentric longitudes of date, with the context's position options (as
// the month's stations).
#include <vector>

#include "astro/calc_context.h"
#include "util/moment.h"

namespace ormi {

struct TRetrogradePeriod {
  int Slot = 2;                   // 2 Mercury .. 9 Pluto
  TMoment ShadowStart = NoValue;  // universal time
  TMoment StationRetrograde = NoValue;
  TMoment StationDirect = NoValue;
  TMoment ShadowEnd = NoValue;
  double RetrogradeLon = 0;  // degrees, where it turns retrograde
  double DirectLon = 0;      // degrees, where it turns direct
};

// The periods of the planets 2..9 whose shadows (from ShadowStart to
// ShadowEnd) overlap [from, to], by planet and then in time.
std::vector<TRetrogradePeriod> RetrogradePeriodsOverlapping(const TCalcContext& ctx, TMoment from,
                                                            TMoment to);

// The same for one planet.
std::vector<TRetrogradePeriod> RetrogradePeriodsOverlapping(const TCalcContext& ctx, int slot,
                                                            TMoment from, TMoment to);

}  // namespace ormi
