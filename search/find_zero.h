#pragma once
// The zero of a smooth function of time between two moments, for the
// searches that run on the ephemeris directly (retrograde periods, transit
// spans) rather than on the month's samples.
#include <cmath>

#include "util/moment.h"

namespace ormi {

// The zero of f in [a, b] (f(a), f(b) of opposite signs) to `precision`
// (centuries), by false position with the Illinois step: a few evaluations
// for the smooth functions here, at most 100.
template <class F>
TMoment FindZero(F f, TMoment a, TMoment b, TMoment precision) {
  double fa = f(a), fb = f(b);
  int kept = 0;  // which end the last step kept: -1 a's side moved, 1 b's side moved
  TMoment last = NoValue;
  for (int i = 0; i < 100 && b - a > precision; ++i) {
    TMoment m = fb != fa ? (a * fb - b * fa) / (fb - fa) : 0.5 * (a + b);
    if (!(m > a && m < b)) m = 0.5 * (a + b);
    // Converged: the root moved less than the precision (near a root the
    // steps shrink much faster than the bracket).
    if (std::abs(m - last) < precision) return m;
    last = m;
    const double fm = f(m);
    if ((fm > 0) == (fa > 0)) {
      a = m;
      fa = fm;
      if (kept == -1) fb /= 2;
      kept = -1;
    } else {
      b = m;
      fb = fm;
      if (kept == 1) fa /= 2;
      kept = 1;
    }
  }
  return 0.5 * (a + b);
}

}  // namespace ormi
