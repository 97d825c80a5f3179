#pragma once
// The 6-byte real in which the month search keeps its position samples:
// byte 0 is the binary exponent biased by 129 (0 means the value 0), then 39
// fraction bits of a mantissa with an implicit leading 1 (least significant
// byte first), and the top bit of byte 5 is the sign. About 12 significant
// digits: a longitude keeps better than 1e-9 degree.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
// Inline: the month search decodes its samples in its innermost loops.
inline double FromReal48(const TReal48& r) {
  constexpr int FractionBits = 39, Bias = 129;
  if (r.Bytes[0] == 0) return 0;
  // The six bytes as the low 48 bits of a word, byte 0 lowest.
  std::uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, r.Bytes.data(), 6);
  } else {
    for (std::size_t i = 0; i < 6; ++i) v |= std::uint64_t(r.Bytes[i]) << (8 * i);
  }
  // The 39 fraction bits are the top of a double's 52, and every exponent of
  // the format is a normal double's: the value is assembled exactly.
  const std::uint64_t fraction = (v >> 8) & ((std::uint64_t{1} << FractionBits) - 1);
  const std::uint64_t exponent = std::uint64_t(r.Bytes[0] - Bias + 1023);
  const std::uint64_t sign = (v >> 47 & 1) << 63;
  return std::bit_cast<double>(sign | exponent << 52 | fraction << (52 - FractionBits));
}

}  // namespace ormi
