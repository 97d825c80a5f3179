#pragma once
// Arithmetic shared by the series evaluators (internal to astro/).

#include <cmath>
#include <numbers>

namespace ormi::series {

using Real = long double;

inline constexpr Real TwoPi = 2 * std::numbers::pi_v<long double>;

// FRAC of the published series: x - Trunc(x), plus 1 when negative; [0, 1).
// The integer part is found in double precision (fast on every target) and
// subtracted exactly; a value within a double's rounding of an integer is
// put right afterwards.
inline Real RevFrac(Real x) {
  Real r = x - std::floor(static_cast<double>(x));
  if (r < 0) r += 1;
  if (r >= 1) r -= 1;
  return r;
}

// A unit complex number e^{i phi} and products of such numbers, so that the
// multiples of an angle come from one sine and cosine by the addition theorem.
struct TCis {
  Real C = 1, S = 0;
};

inline TCis operator*(const TCis& a, const TCis& b) {
  return {a.C * b.C - a.S * b.S, a.S * b.C + a.C * b.S};
}

inline TCis Conj(const TCis& a) { return {a.C, -a.S}; }

// cos and sin of phi (radians). The argument is first reduced by quarter
// turns to |r| <= pi/4, where the library's extended-precision sine and
// cosine are fast; beyond that they fall back to a slow general reduction.
inline TCis CisOf(Real phi) {
  constexpr Real QuartersPerRadian = 2 / std::numbers::pi_v<long double>;
  constexpr Real HalfPi = std::numbers::pi_v<long double> / 2;
  const Real quarters = phi * QuartersPerRadian;
  if (!(std::fabs(quarters) < 1e15L)) return {std::cos(phi), std::sin(phi)};
  // Whole quarter turns modulo 4, then the nearest one, found in double.
  Real f = quarters - 4 * std::floor(static_cast<double>(quarters / 4));
  const int q = static_cast<int>(static_cast<double>(f) + 0.5);
  f -= q;
  const Real r = f * HalfPi;
  const Real c = std::cos(r), s = std::sin(r);
  switch (q & 3) {
    case 0:
      return {c, s};
    case 1:
      return {-s, c};
    case 2:
      return {-c, -s};
    default:
      return {s, -c};
  }
}

inline Real Sin(Real phi) { return CisOf(phi).S; }
inline Real Cos(Real phi) { return CisOf(phi).C; }

// z^k by repeated multiplication (negative k by symmetry).
inline TCis Power(const TCis& z, int k) {
  TCis r;
  const TCis base = k < 0 ? Conj(z) : z;
  for (int j = 0; j < (k < 0 ? -k : k); ++j) r = r * base;
  return r;
}

}  // namespace ormi::series
