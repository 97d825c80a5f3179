#include "astro/houses_placidus.h"

#include <cmath>
#include <numbers>

#include "astro/chart_trig.h"
#include "util/angles.h"
#include "util/moment.h"

namespace ormi {
namespace {

// F as both searches evaluate it, so that they see the same signs.
long double PlacidusF(long double a, long double f, long double theta, long double x) {
  return a * chart_trig::Sin(f * x + theta) + chart_trig::Cos(x);
}

// The zero of F in (0, 180) degrees by Halley's method from the quarter
// turn (F' and F'' come with the same sines and cosines), kept inside the
// bracket F(lo) > 0 > F(hi); false when it does not settle. The error cubes
// with each step: after one below 0.05 degree it is far below the grid.
bool HalleyZero(double a, double f, double theta, double& root) {
  constexpr double Rad = std::numbers::pi / 180;
  double lo = 0, hi = 180, x = 90;
  for (int i = 0; i < 40; ++i) {
    const chart_trig::TSinCos g = chart_trig::SinCos(f * x + theta), c = chart_trig::SinCos(x);
    const double fx = a * g.Sin + c.Cos;
    const double d1 = (a * f * g.Cos - c.Sin) * Rad;
    const double d2 = (-a * f * f * g.Sin - c.Cos) * (Rad * Rad);
    if (fx > 0) {
      lo = x;
    } else if (fx < 0) {
      hi = x;
    } else if (fx == 0) {
      root = x;
      return true;
    } else {
      return false;  // not a number
    }
    const double step = 2 * fx * d1 / (2 * d1 * d1 - fx * d2);
    if (std::fabs(step) < 0.05) {
      root = x - step;
      return true;
    }
    x -= step;
    if (!(x > lo && x < hi)) x = (lo + hi) / 2;
  }
  return false;
}

// The zero for f = -1, where F is one sinusoid, (1 + A sin theta) cos x -
// A cos theta sin x, with its zero in (0, 180) since 1 + A sin theta > 0.
double SinusoidZero(double a, double theta) {
  const chart_trig::TSinCos t = chart_trig::SinCos(theta);
  return PolarAngle(1 + a * t.Sin, a * t.Cos) * (180 / std::numbers::pi);
}

}  // namespace

long double PlacidusSemiArcByStepping(long double a, long double f, long double theta) {
  auto F = [&](long double x) { return PlacidusF(a, f, theta, x); };
  // The semi-arc lies in [0, 180]; a bracket starting beyond it means none.
  constexpr long double Limit = 180 + 10;
  long double x = 0, s = 10;
  long double fx = F(x);
  for (;;) {
    if (fx == 0) return x;  // exactly on the zero: every later product would be 0
    long double fs = F(x + s);
    long double product = fx * fs;
    if (product < 0) {
      s /= 2;
    } else {
      x += s;
      fx = fs;
    }
    if (!(product > 0) && s <= 0.0005L) return x;
    if (x > Limit || !std::isfinite(x)) return NoValue;
  }
}

// Where F has a single zero r in the half turn and is positive before it and
// negative after, the stepping search ends at the grid point below r, and
// only its evaluations next to r can differ in sign from r - x. That holds
// when F falls steadily wherever it can vanish: a zero needs |cos x| <= |A|,
// so sin x >= sqrt(1 - A^2) there, and F' = A f cos(f x + theta) - sin x
// stays below |A f| - sqrt(1 - A^2) < 0 when A^2 (1 + f^2) < 1 (with a
// margin here); for f = -1 F is a sinusoid with one zero in the half turn
// for any |A| < 1. F(0) = 1 + A sin theta > 0. The grid bracket around the
// zero found is then confirmed with the search's own evaluations of F.
long double PlacidusSemiArc(long double a, long double f, long double theta) {
  const bool single = f == -1 ? std::fabs(a) < 1 : a * a * (1 + f * f) < 0.98L;
  if (!single) return PlacidusSemiArcByStepping(a, f, theta);
  const double ad = static_cast<double>(a), thetaDeg = static_cast<double>(theta);
  double r = 0;
  if (f == -1) {
    r = SinusoidZero(ad, thetaDeg);
  } else if (!HalleyZero(ad, static_cast<double>(f), thetaDeg, r)) {
    return PlacidusSemiArcByStepping(a, f, theta);
  }
  // The grid step count in double precision (the extended floor changes the
  // FPU control word, which stalls); the product is exact either way.
  const long double x = std::floor(r / static_cast<double>(PlacidusGrid)) * PlacidusGrid;
  if (x >= 0 && PlacidusF(a, f, theta, x) > 0 && PlacidusF(a, f, theta, x + PlacidusGrid) < 0) {
    return x;
  }
  return PlacidusSemiArcByStepping(a, f, theta);
}

}  // namespace ormi
