#pragma once
// The worldwide solar eclipse test of IsSolarEclipse (internal to astro/).
#include "astro/calc_context.h"
#include "util/moment.h"

namespace ormi {

// Whether the New Moon at t covers at least minPercent of the Sun's disk for
// some observer of the grid (longitudes 0..180, latitudes -90..90), read
// meridian by meridian: the first observer with a separation beyond 2.5
// degrees ends the test with no, the first with enough cover with yes.
// passOver: observers that provably decide neither are not computed (the
// answer is the same; the chart passes true).
bool WorldwideSolarEclipse(TCalcContext& ctx, TMoment t, int minPercent, bool passOver);

}  // namespace ormi
