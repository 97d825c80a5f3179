#include "util/angles.h"

#include <cmath>
#include <numbers>

#include "util/rounding.h"

namespace ormi {

namespace {

// fmod(x, m) for a whole m >= 1, exact like fmod and several times cheaper
// below 2^52. With the quotient q rounded to nearest (within one of the true
// one), a - q m is a multiple of ulp(a) no larger than a, so the subtraction
// and the correction by m are exact.
long double Remainder(long double x, long double m) {
  long double a = std::fabs(x);
  if (!(a < 0x1p52L)) return std::fmod(x, m);  // huge, infinite or NaN
  if (a >= m) {
    constexpr long double TwoTo63 = 0x1p63L;
    const long double q = (a / m + TwoTo63) - TwoTo63;
    a -= q * m;
    if (a < 0) a += m;
  }
  return x < 0 ? -a : a;
}

long double ArcDistanceL(long double x) {
  long double r = ModReal(360, x);
  return r > 180 ? 360 - r : r;
}

// Ahead by 0..180 degrees: the from-to difference reduced to at most 180.
bool IsAheadL(long double a, long double b) { return ModReal(360, a - b) <= 180; }

// The arc distance and the ahead test read the same reduced difference.
long double SignedArcL(long double from, long double to) {
  const long double r = ModReal(360, to - from);
  return r <= 180 ? r : -(360 - r);
}

// y0, or the interpolated value when the arithmetic gave a finite double.
double InterpolatedOr(long double y0, long double value) {
  double result = static_cast<double>(value);
  return std::isfinite(result) ? result : static_cast<double>(y0);
}

}  // namespace

std::int64_t FloorInt(long double x) { return Trunc(FloorReal(x)); }

long double PosFrac(long double x) { return x - FloorReal(x); }

double ModRealReduced(std::uint16_t m, long double x) {
  if (m == 0) return 0;
  long double r = Remainder(x, m);  // exact, sign of x
  if (r < 0) r += m;
  double result = static_cast<double>(r);
  // A tiny negative x rounds up to m itself, which is 0 on the circle; the
  // comparison also turns a negative zero into 0.
  if (result >= m || result == 0) return 0;
  return result;
}

bool IsAhead(double a, double b) { return IsAheadL(a, b); }

double ArcDistance(double x) { return static_cast<double>(ArcDistanceL(x)); }

double SignedArc(double from, double to) { return static_cast<double>(SignedArcL(from, to)); }

bool InArc(double a, double x, double b) {
  long double rear = a;
  long double front = b;
  if (!IsAheadL(b, a)) {
    rear = b;
    front = a;
  }
  return ModReal(360, front - rear) >= ModReal(360, x - rear);
}

std::uint8_t CycleStep(std::uint8_t i, std::uint8_t n, std::uint8_t dir) {
  if (dir == CycleBackward) return i == 1 ? n : static_cast<std::uint8_t>(i - 1);
  if (dir == CycleForward) return i == n ? 1 : static_cast<std::uint8_t>(i + 1);
  return i;
}

double LinearInterp(long double y0, long double y1, long double x0, long double x1, long double x) {
  if (x1 == x0) return static_cast<double>(y0);
  return InterpolatedOr(y0, y0 + (y1 - y0) * (x - x0) / (x1 - x0));
}

double ArcInterp(long double y0, long double y1, long double x0, long double x1, long double x) {
  long double span = SignedArcL(x0, x1);
  if (span == 0) return static_cast<double>(y0);
  return InterpolatedOr(y0, y0 + (y1 - y0) * SignedArcL(x0, x) / span);
}

double PolarAngle(double y, double x) {
  constexpr long double pi = std::numbers::pi_v<long double>;
  // On the y axis, the origin included, a quarter or three quarters of a turn.
  if (x == 0) return static_cast<double>(y >= 0 ? pi / 2 : 3 * pi / 2);
  // The double arctangent is as exact as the double result and several times
  // cheaper than the extended one; the turn is added in extended precision.
  const double angle = std::atan2(y, x);
  return angle < 0 ? static_cast<double>(angle + 2 * pi) : angle + 0.0;  // + 0.0: no -0
}

TDms SplitDms(double x) {
  long double a = std::fabs(static_cast<long double>(x));
  long double whole = IntPart(a);
  TDms dms;
  dms.Degrees = static_cast<int>(Trunc(whole) * (x >= 0 ? 1 : -1));
  dms.Minutes = static_cast<int>(Trunc(Frac(a) * 60));
  long double seconds = a * 3600 - whole * 3600 - dms.Minutes * 60.0L;
  dms.Seconds = static_cast<int>(Trunc(seconds));
  dms.Hundredths = static_cast<int>(Trunc((seconds - dms.Seconds) * 100));
  return dms;
}

int SignOf(double lon) {
  // Callers pass a reduced longitude; anything else is reduced here so that
  // the sign always indexes the twelve signs.
  if (!(lon >= 0 && lon <= 360)) lon = ModReal(360, lon);
  // lon / 30 is in [0, 12]: its integral part through a double, put right
  // where the quotient rounded up to the next integer.
  const long double q = static_cast<long double>(lon) / 30;
  if (!(q >= 0 && q < 13)) return 1;  // not a number
  int whole = static_cast<int>(static_cast<double>(q));
  if (whole > q) --whole;
  const int sign = whole + 1;
  return sign <= 12 ? sign : 1;
}

int SiderealSignOf(TMoment t, double lon) {
  return SignOf(ModReal(360, static_cast<long double>(lon) - AyanamsaAt(t)));
}

int HouseOfCusps(const std::array<double, 12>& cusps, double lon, std::uint8_t mode) {
  for (double cusp : cusps) {
    if (cusp == NoValue) return 0;
  }
  if (mode == 0) {
    double reduced = ModReal(360, lon);
    for (std::uint8_t k = 1; k <= 12; ++k) {
      std::uint8_t next = CycleStep(k, 12, CycleForward);
      if (InArc(cusps[k - 1], reduced, cusps[next - 1])) return k;
    }
  } else if (mode == 1) {
    int sign = SignOf(lon);
    for (int k = 1; k <= 12; ++k) {
      if (SignOf(cusps[k - 1]) == sign) return k;
    }
  }
  return 0;
}

}  // namespace ormi
