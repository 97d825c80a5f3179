#pragma once
// Rounding and truncation as the calculations use them. Conversions to
// integers truncate toward zero unless rounding is asked for; rounding is to
// the nearest integer with ties to even (std::round rounds ties away from zero
// and must not be used where the calculations say "round").
//
// Every integer conversion here is total: NaN gives 0 and values outside the
// 64-bit range saturate, so no bad input reaches undefined behaviour.

#include <cstdint>

namespace ormi {

// x rounded to the nearest integral value, ties to even; independent of the
// floating-point rounding mode. NaN and infinities are returned unchanged.
long double RoundHalfEven(long double x);

// RoundHalfEven(x) as a 64-bit integer (NaN gives 0, saturating).
std::int64_t RoundInt(long double x);

// x truncated toward zero as a 64-bit integer (NaN gives 0, saturating).
std::int64_t Trunc(long double x);

// The real x truncated toward zero (NaN and infinities unchanged).
long double IntPart(long double x);

// The largest integral value not above x (NaN and infinities unchanged).
long double FloorReal(long double x);

// x - IntPart(x): the fraction with the sign of x (0 for infinities).
long double Frac(long double x);

}  // namespace ormi
