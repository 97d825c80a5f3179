#pragma once
// The 6-byte real in which the month search keeps its position samples:
// byte 0 is the binary exponent biased by 129 (0 means the value 0), then 39
// fraction bits of a mantissa with an implicit leading 1 (least significant
// byte first), and the top bit of byte 5 is the sign. About 12 significant
// digits: a longitude keeps better than 1e-9 degree.
#include <array>
#include <cstdint>

namespace ormi {

struct TReal48 {
  std::array<std::uint8_t, 6> Bytes{};
  bool operator==(const TReal48&) const = default;
};

// x rounded to the nearest 6-byte real. A value too large for the format (or
// not a number) is stored as NoValue, one too small as 0.
TReal48 ToReal48(double x);
// The same written into `to`, for converting many values without a returned
// temporary (whose bytes the compiler moves one at a time).
void StoreReal48(double x, TReal48& to);
double FromReal48(const TReal48& r);

}  // namespace ormi
