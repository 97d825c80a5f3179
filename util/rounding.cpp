#include "util/rounding.h"

#include <cmath>
#include <limits>

namespace ormi {

namespace {

// The x87 conversions of the compiler change the FPU control word around
// every truncation, which stalls the pipeline; the forms below keep to the
// default round-to-nearest mode with the 64-bit significand of long double.

constexpr long double TwoTo63 = 9223372036854775808.0L;  // exact
constexpr long double TwoTo53 = 9007199254740992.0L;

// The integral value nearest to a (0 <= a < 2^63), ties to even: adding 2^63
// leaves no fraction bits in the 64-bit significand.
long double NearestOfMagnitude(long double a) { return (a + TwoTo63) - TwoTo63; }

// Saturating conversion of an integral long double to int64; NaN gives 0.
std::int64_t ToInt64(long double integral) {
  if (std::isnan(integral)) return 0;
  if (integral <= -TwoTo63) return std::numeric_limits<std::int64_t>::min();
  if (integral >= TwoTo63) return std::numeric_limits<std::int64_t>::max();
  // Exact through a double below 2^53, the usual case.
  if (std::fabs(integral) < TwoTo53)
    return static_cast<std::int64_t>(static_cast<double>(integral));
  return static_cast<std::int64_t>(integral);
}

}  // namespace

long double RoundHalfEven(long double x) {
  long double a = std::fabs(x);
  if (!(a < TwoTo63)) return x;  // already integral, or NaN
  long double r = NearestOfMagnitude(a);
  return x < 0 ? -r : r;
}

std::int64_t RoundInt(long double x) { return ToInt64(RoundHalfEven(x)); }

std::int64_t Trunc(long double x) { return ToInt64(IntPart(x)); }

long double IntPart(long double x) {
  long double a = std::fabs(x);
  if (!(a < TwoTo63)) return x;
  long double r = NearestOfMagnitude(a);
  if (r > a) r -= 1;
  return x < 0 ? -r : r;
}

long double FloorReal(long double x) {
  long double r = IntPart(x);
  return r > x ? r - 1 : r;
}

long double Frac(long double x) {
  if (std::isinf(x)) return 0;
  return x - IntPart(x);
}

}  // namespace ormi
