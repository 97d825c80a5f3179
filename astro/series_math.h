#pragma once
// Arithmetic shared by the series evaluators (internal to astro/).

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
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
template <class F>
struct TBasicCis {
  F C = 1, S = 0;
};
using TCis = TBasicCis<Real>;
// The same in double precision, for the evaluation loops: the published
// coefficients carry about 0.01", far above a double's rounding (1e-16 of a
// turn is 1e-10").
using TCisD = TBasicCis<double>;

template <class F>
TBasicCis<F> operator*(const TBasicCis<F>& a, const TBasicCis<F>& b) {
  return {a.C * b.C - a.S * b.S, a.S * b.C + a.C * b.S};
}

template <class F>
TBasicCis<F> Conj(const TBasicCis<F>& a) {
  return {a.C, -a.S};
}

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
template <class F>
TBasicCis<F> Power(const TBasicCis<F>& z, int k) {
  TBasicCis<F> r;
  const TBasicCis<F> base = k < 0 ? Conj(z) : z;
  for (int j = 0; j < (k < 0 ? -k : k); ++j) r = r * base;
  return r;
}

// FRAC in double precision: x - floor(x), in [0, 1).
inline double Frac(double x) {
  const double r = x - std::floor(x);
  return r >= 1 ? 0 : r;  // a tiny negative x rounds to 1
}

// The sine and cosine polynomials on |x| <= pi/4: the Taylor series to the
// terms below half a unit of the last place there.
inline void SinCosKernel(double x, double& s, double& c) {
  const double z = x * x;
  // 1/n! with alternating signs.
  constexpr double S3 = -1.0 / 6, S5 = 1.0 / 120, S7 = -1.0 / 5040, S9 = 1.0 / 362880,
                   S11 = -1.0 / 39916800, S13 = 1.0 / 6227020800, S15 = -1.0 / 1307674368000;
  constexpr double C2 = -1.0 / 2, C4 = 1.0 / 24, C6 = -1.0 / 720, C8 = 1.0 / 40320,
                   C10 = -1.0 / 3628800, C12 = 1.0 / 479001600, C14 = -1.0 / 87178291200,
                   C16 = 1.0 / 20922789888000;
  // Estrin's scheme: pairs first, so that the chain of dependent operations
  // is half as long as Horner's.
  const double z2 = z * z, z4 = z2 * z2;
  const double ps = (S3 + z * S5) + z2 * (S7 + z * S9) + z4 * ((S11 + z * S13) + z2 * S15);
  const double pc =
      (C2 + z * C4) + z2 * (C6 + z * C8) + z4 * ((C10 + z * C12) + z2 * (C14 + z * C16));
  s = x + x * z * ps;
  c = 1 + z * pc;
}

// The reduction of CisOfTurns: the nearest quarter turn is split off
// exactly, so the remainder (at most half a quarter) keeps every digit
// whatever the count of whole turns. False beyond 1e15 quarters (and for
// NaN), where the library's reduction takes over.
inline bool ReduceTurns(double turns, double& x, unsigned& quadrant) {
  const double quarters = 4 * turns;  // exact
  if (!(std::fabs(quarters) < 1e15)) {
    x = 0;
    quadrant = 0;
    return false;
  }
  const long long q = static_cast<long long>(quarters + (quarters < 0 ? -0.5 : 0.5));
  x = (quarters - static_cast<double>(q)) * (std::numbers::pi / 2);
  quadrant = static_cast<unsigned>(q) & 3;
  return true;
}

// (cos, sin) of the reduced angle in its quadrant, without a branch (the
// quadrants of the arguments follow no pattern a predictor could learn) and
// without a store: 0 (c, s), 1 (-s, c), 2 (-c, -s), 3 (s, -c). The swap and
// the signs are bit operations.
inline TCisD InQuadrant(double s, double c, unsigned quadrant) {
  const std::uint64_t swap = 0 - static_cast<std::uint64_t>(quadrant & 1);
  const std::uint64_t sb = std::bit_cast<std::uint64_t>(s), cb = std::bit_cast<std::uint64_t>(c);
  const std::uint64_t signC = static_cast<std::uint64_t>((quadrant + 1) & 2) << 62;
  const std::uint64_t signS = static_cast<std::uint64_t>(quadrant & 2) << 62;
  return {std::bit_cast<double>(((sb & swap) | (cb & ~swap)) ^ signC),
          std::bit_cast<double>(((cb & swap) | (sb & ~swap)) ^ signS)};
}

// cos and sin of 2 pi turns in double precision.
inline TCisD CisOfTurns(double turns) {
  double x;
  unsigned quadrant;
  if (!ReduceTurns(turns, x, quadrant)) {
    const double phi = turns * (2 * std::numbers::pi);
    return {std::cos(phi), std::sin(phi)};
  }
  double s, c;
  SinCosKernel(x, s, c);
  return InQuadrant(s, c, quadrant);
}

// CisOfTurns of the N arguments at once: the polynomials of all of them run
// in one loop that the compiler spreads over vector lanes.
template <std::size_t N>
void CisOfTurns(const std::array<double, N>& turns, std::array<TCisD, N>& out) {
  std::array<double, N> x, s, c;
  std::array<unsigned, N> quadrant;
  bool general = false;
  for (std::size_t i = 0; i < N; ++i) general |= !ReduceTurns(turns[i], x[i], quadrant[i]);
  for (std::size_t i = 0; i < N; ++i) SinCosKernel(x[i], s[i], c[i]);
  for (std::size_t i = 0; i < N; ++i) out[i] = InQuadrant(s[i], c[i], quadrant[i]);
  if (general) {
    for (std::size_t i = 0; i < N; ++i) {
      double unused;
      if (!ReduceTurns(turns[i], unused, quadrant[i])) out[i] = CisOfTurns(turns[i]);
    }
  }
}

inline TCisD CisOfRad(double x) { return CisOfTurns(x * (0.5 / std::numbers::pi)); }
inline TCisD CisOfDeg(double x) { return CisOfTurns(x * (1.0 / 360)); }
// Degrees in extended precision (large multiples of a rate): the whole
// turns go first, the double-precision sine sees only the fraction.
inline TCisD CisOfDegL(Real x) { return CisOfTurns(static_cast<double>(RevFrac(x / 360))); }

}  // namespace ormi::series
