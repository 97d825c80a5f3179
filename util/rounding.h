#pragma once
// Rounding and truncation as the calculations use them. Conversions to
// integers truncate toward zero unless rounding is asked for; rounding is to
// the nearest integer with ties to even (std::round rounds ties away from zero
// and must not be used where the calculations say "round").
//
// Every integer conversion here is total: NaN gives 0 and values outside the
// 64-bit range saturate, so no bad input reaches undefined behaviour.
//
// The x87 conversions of the compiler change the FPU control word around
// every truncation, which stalls the pipeline; the forms below keep to the
// default round-to-nearest mode with the 64-bit significand of long double.
// They are inline: the date and angle arithmetic calls them many times a
// calculation.

#include <cmath>
#include <cstdint>
#include <limits>

namespace ormi {

namespace rounding_detail {

inline constexpr long double TwoTo63 = 9223372036854775808.0L;  // exact
inline constexpr long double TwoTo53 = 9007199254740992.0L;

// The integral value nearest to a (0 <= a < 2^63), ties to even: adding 2^63
// leaves no fraction bits in the 64-bit significand.
inline long double NearestOfMagnitude(long double a) { return (a + TwoTo63) - TwoTo63; }

// Saturating conversion of an integral long double to int64; NaN gives 0.
inline std::int64_t ToInt64(long double integral) {
  if (std::isnan(integral)) return 0;
  if (integral <= -TwoTo63) return std::numeric_limits<std::int64_t>::min();
  if (integral >= TwoTo63) return std::numeric_limits<std::int64_t>::max();
  // Exact through a double below 2^53, the usual case.
  if (std::fabs(integral) < TwoTo53)
    return static_cast<std::int64_t>(static_cast<double>(integral));
  return static_cast<std::int64_t>(integral);
}

}  // namespace rounding_detail

// x rounded to the nearest integral value, ties to even; independent of the
// floating-point rounding mode. NaN and infinities are returned unchanged.
inline long double RoundHalfEven(long double x) {
  long double a = std::fabs(x);
  if (!(a < rounding_detail::TwoTo63)) return x;  // already integral, or NaN
  long double r = rounding_detail::NearestOfMagnitude(a);
  return x < 0 ? -r : r;
}

// RoundHalfEven(x) as a 64-bit integer (NaN gives 0, saturating).
inline std::int64_t RoundInt(long double x) { return rounding_detail::ToInt64(RoundHalfEven(x)); }

// The real x truncated toward zero (NaN and infinities unchanged).
inline long double IntPart(long double x) {
  long double a = std::fabs(x);
  if (!(a < rounding_detail::TwoTo63)) return x;
  long double r = rounding_detail::NearestOfMagnitude(a);
  if (r > a) r -= 1;
  return x < 0 ? -r : r;
}

// x truncated toward zero as a 64-bit integer (NaN gives 0, saturating).
inline std::int64_t Trunc(long double x) { return rounding_detail::ToInt64(IntPart(x)); }

// The largest integral value not above x (NaN and infinities unchanged).
inline long double FloorReal(long double x) {
  long double r = IntPart(x);
  return r > x ? r - 1 : r;
}

// x - IntPart(x): the fraction with the sign of x (0 for infinities).
inline long double Frac(long double x) {
  if (std::isinf(x)) return 0;
  return x - IntPart(x);
}

}  // namespace ormi
