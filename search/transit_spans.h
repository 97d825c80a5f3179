#pragma once
// A slow transit's span: when a transiting planet's aspect to a natal point
// comes within the orb, each moment it is exact (a planet that retrogrades
// back over the point passes it three times) and when it leaves the orb.
//
// The planet's longitude is sampled on a step under the shortest time the
// aspect can take to cross the orb (so only a touch that grazes the orb's
// edge within one step can be missed); the orb's ends and the exact moments
// are refined by root finding to ten seconds. Geocentric longitudes of date
// with the context's position options, as the month's aspects.
#include <array>
#include <vector>

#include "astro/calc_context.h"
#include "search/bit_set.h"
#include "util/moment.h"

namespace ormi {

struct TTransitSpan {
  int Body1 = 6;               // transiting planet, slot 4 (Mars) .. 9 (Pluto)
  int Aspect = 1;              // 1..24, the aspect table's numbers
  int Body2 = 0;               // natal point, slot
  TMoment Start = NoValue;     // enters the orb; NoValue: before the searched years
  TMoment End = NoValue;       // leaves the orb; NoValue: after them
  std::vector<TMoment> Exact;  // in order; may be empty (the aspect only nears exact)
};

struct TTransitSpanRequest {
  TPointSet Aspects;                  // the aspect numbers wanted
  TPointSet NatalPoints;              // the natal slots wanted
  std::array<double, 40> NatalLon{};  // degrees, by slot
  double OrbDegrees = 1;              // either side of exact
  bool WithMars = false;              // Mars besides Jupiter to Pluto
};

// The spans that have a moment (entry, exact or exit) in [from, to], by
// planet, aspect and natal point, then in time.
std::vector<TTransitSpan> TransitSpansWithMomentIn(const TCalcContext& ctx,
                                                   const TTransitSpanRequest& request, TMoment from,
                                                   TMoment to);

// Every span of one planet, aspect angle (degrees from the natal point,
// both sides) and natal longitude overlapping [from, to]; for the tests.
std::vector<TTransitSpan> TransitSpansOf(const TCalcContext& ctx, int slot, double natalLon,
                                         double angle, double orb, TMoment from, TMoment to);

}  // namespace ormi
