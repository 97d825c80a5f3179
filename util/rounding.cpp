#include "util/rounding.h"

#include <cmath>
#include <limits>

namespace ormi {

namespace {

// Saturating conversion of an integral long double to int64; NaN gives 0.
std::int64_t ToInt64(long double integral) {
  constexpr long double lo = -9223372036854775808.0L;  // -2^63, exact
  constexpr long double hi = 9223372036854775808.0L;   // 2^63, exact
  if (std::isnan(integral)) return 0;
  if (integral <= lo) return std::numeric_limits<std::int64_t>::min();
  if (integral >= hi) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(integral);
}

}  // namespace

long double RoundHalfEven(long double x) {
  if (!std::isfinite(x)) return x;
  long double down = std::floor(x);
  long double rest = x - down;  // exact: in [0, 1)
  if (rest > 0.5L) return down + 1;
  if (rest < 0.5L) return down;
  return std::fmod(down, 2.0L) == 0 ? down : down + 1;
}

std::int64_t RoundInt(long double x) { return ToInt64(RoundHalfEven(x)); }

std::int64_t Trunc(long double x) { return ToInt64(std::trunc(x)); }

long double IntPart(long double x) { return std::trunc(x); }

long double Frac(long double x) {
  if (std::isinf(x)) return 0;
  return x - std::trunc(x);
}

}  // namespace ormi
