#include "search/real48.h"

#include <bit>
#include <cmath>

#include "util/moment.h"

namespace ormi {

namespace {

constexpr int FractionBits = 39;
constexpr int Bias = 129;

TReal48 Pack(int exponentByte, std::uint64_t fraction, bool negative) {
  TReal48 r;
  r.Bytes[0] = static_cast<std::uint8_t>(exponentByte);
  for (int i = 1; i < 6; ++i) {
    r.Bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(fraction & 0xFF);
    fraction >>= 8;
  }
  if (negative) r.Bytes[5] |= 0x80;
  return r;
}

}  // namespace

TReal48 ToReal48(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const bool negative = bits >> 63;
  const int biased = int(bits >> 52) & 0x7FF;
  if (biased == 0x7FF) return ToReal48(NoValue);  // infinities and not-a-number
  if (biased == 0) return TReal48{};              // zero, and subnormals far below the range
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
  if (exponentByte > 255) return ToReal48(NoValue);
  if (exponentByte < 1) return TReal48{};
  return Pack(exponentByte, fraction, negative);
}

double FromReal48(const TReal48& r) {
  if (r.Bytes[0] == 0) return 0;
  // The 39 fraction bits are the top of a double's 52, and every exponent of
  // the format is a normal double's: the value is assembled exactly.
  std::uint64_t fraction = r.Bytes[5] & 0x7F;
  for (int i = 4; i >= 1; --i) fraction = (fraction << 8) | r.Bytes[static_cast<std::size_t>(i)];
  const std::uint64_t exponent = std::uint64_t(r.Bytes[0] - Bias + 1023);
  const std::uint64_t sign = (r.Bytes[5] & 0x80) ? std::uint64_t{1} << 63 : 0;
  return std::bit_cast<double>(sign | exponent << 52 | fraction << (52 - FractionBits));
}

}  // namespace ormi
