#pragma once
// What the search's oracle tests share: a Swiss Ephemeris place of a slot
// (apparent, of date) at our classic ephemeris time, so the Delta T models
// do not mix into the comparison, and a bisection to the second.
#include <swephexp.h>

#include "util/moment.h"

namespace ormi::testing {

inline constexpr double Jd1900 = 2415020.0;
inline constexpr int SweBodies[10] = {SE_SUN,     SE_MOON,   SE_MERCURY, SE_VENUS,   SE_MARS,
                                      SE_JUPITER, SE_SATURN, SE_URANUS,  SE_NEPTUNE, SE_PLUTO};

struct TSwePlace {
  double Lon = 0, Speed = 0;  // degrees, degrees a day
};

// Slot 0..9 (the Sun to Pluto) at universal time t.
inline TSwePlace SwePlace(int slot, TMoment t) {
  double xx[6] = {};
  char err[256] = {};
  swe_calc(ToEphemerisTime(t, TDeltaTRule::Classic) * 36525 + Jd1900, SweBodies[slot],
           SEFLG_SWIEPH | SEFLG_SPEED, xx, err);
  return {xx[0], xx[3]};
}

// The zero of f in [a, b] (f(a), f(b) of opposite signs) to a second.
template <class F>
TMoment Bisect(F f, TMoment a, TMoment b) {
  const bool aPositive = f(a) > 0;
  while (b - a > DayInCenturies / 86400) {
    const TMoment m = 0.5 * (a + b);
    ((f(m) > 0) == aPositive ? a : b) = m;
  }
  return 0.5 * (a + b);
}

}  // namespace ormi::testing
