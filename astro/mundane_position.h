#pragma once
// A body's position in its diurnal circle, measured like a house position:
// 0 at rising, 90 at the lower meridian, 180 at setting and 270 at the upper
// meridian, each quadrant of the circle split in proportion to the body's
// own diurnal or nocturnal semi-arc (so it grows opposite to the daily
// motion, as the houses do). Circumpolar bodies have no rising or setting:
// one that never sets stays in 180..360, one that never rises in 0..180.
// A thirtieth of it plus one is the body's Placidus house position.

#include "astro/chart_trig.h"

namespace ormi {

// phi geographic latitude, declination, right ascension and the local
// sidereal angle theta, all degrees. Result in [0, 360).
double MundanePositionOf(double phi, double declination, double rightAscension, double theta);
// The same with the sine and cosine of phi and of the declination known.
double MundanePositionOf(chart_trig::TSinCos phi, chart_trig::TSinCos declination,
                         double rightAscension, double theta);

}  // namespace ormi
