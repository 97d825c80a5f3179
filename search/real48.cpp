#include "search/real48.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "util/moment.h"

namespace ormi {

namespace {

constexpr int FractionBits = 39;
constexpr int Bias = 129;

// The six bytes as the low 48 bits of an integer, byte 0 lowest. On a
// little-endian machine they are copied whole: six single-byte stores read
// back as one word stall the store buffer.
constexpr bool LittleEndian = std::endian::native == std::endian::little;

std::uint64_t Word(int exponentByte, std::uint64_t fraction, bool negative) {
  return std::uint64_t(exponentByte) | fraction << 8 | (negative ? std::uint64_t{1} << 47 : 0);
}

void Pack(std::uint64_t v, TReal48& r) {
  if constexpr (LittleEndian) {
    std::memcpy(r.Bytes.data(), &v, 6);
  } else {
    for (std::size_t i = 0; i < 6; ++i) r.Bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// The word of ToReal48(x).
std::uint64_t Real48Word(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const bool negative = bits >> 63;
  const int biased = int(bits >> 52) & 0x7FF;
  if (biased == 0x7FF) return Real48Word(NoValue);  // infinities and not-a-number
  if (biased == 0) return 0;                        // zero, and subnormals far below the range
  // The double's 52 fraction bits rounded to 39, ties to even; a carry out
  // of the fraction raises the exponent.
  constexpr int dropped = 52 - FractionBits;
  const std::uint64_t fraction52 = bits & ((std::uint64_t{1} << 52) - 1);
  std::uint64_t fraction = fraction52 >> dropped;
  const std::uint64_t rest = fraction52 & ((std::uint64_t{1} << dropped) - 1);
  const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
  int exponent = biased - 1023;
  if (rest > half || (rest == half && (fraction & 1))) ++fraction;
  if (fraction == std::uint64_t{1} << FractionBits) {
    fraction = 0;
    ++exponent;
  }
  const int exponentByte = exponent + Bias;
  if (exponentByte > 255) return Real48Word(NoValue);
  if (exponentByte < 1) return 0;
  return Word(exponentByte, fraction, negative);
}

}  // namespace

TReal48 ToReal48(double x) {
  TReal48 r;
  Pack(Real48Word(x), r);
  return r;
}

void StoreReal48(double x, TReal48& to) { Pack(Real48Word(x), to); }

}  // namespace ormi
