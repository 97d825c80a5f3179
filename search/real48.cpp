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
  if (x == 0) return TReal48{};
  if (!std::isfinite(x)) return ToReal48(NoValue);
  const bool negative = std::signbit(x);
  int e = 0;
  // |x| = m * 2^e with m in [0.5, 1): the format's mantissa 1.f is 2m, its
  // exponent e - 1.
  const double m = std::frexp(std::fabs(x), &e);
  auto scaled = static_cast<std::uint64_t>(
      std::nearbyint(std::ldexp(m, FractionBits + 1)));      // 2^39 .. 2^40, ties to even
  if (scaled == (std::uint64_t{1} << (FractionBits + 1))) {  // rounded up to the next power
    scaled >>= 1;
    ++e;
  }
  const int exponentByte = e - 1 + Bias;
  if (exponentByte > 255) return ToReal48(NoValue);
  if (exponentByte < 1) return TReal48{};
  return Pack(exponentByte, scaled - (std::uint64_t{1} << FractionBits), negative);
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
