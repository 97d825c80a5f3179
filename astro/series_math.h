#pragma once
// Arithmetic shared by the series evaluators (internal to astro/).

#include <cmath>
#include <numbers>

namespace ormi::series {

using Real = long double;

inline constexpr Real TwoPi = 2 * std::numbers::pi_v<long double>;

// FRAC of the published series: x - Trunc(x), plus 1 when negative; [0, 1).
inline Real RevFrac(Real x) { return x - std::floor(x); }

// A unit complex number e^{i phi} and products of such numbers, so that the
// multiples of an angle come from one sine and cosine by the addition theorem.
struct TCis {
  Real C = 1, S = 0;
};

inline TCis operator*(const TCis& a, const TCis& b) {
  return {a.C * b.C - a.S * b.S, a.S * b.C + a.C * b.S};
}

inline TCis Conj(const TCis& a) { return {a.C, -a.S}; }

inline TCis CisOf(Real phi) { return {std::cos(phi), std::sin(phi)}; }

// z^k by repeated multiplication (negative k by symmetry).
inline TCis Power(const TCis& z, int k) {
  TCis r;
  const TCis base = k < 0 ? Conj(z) : z;
  for (int j = 0; j < (k < 0 ? -k : k); ++j) r = r * base;
  return r;
}

}  // namespace ormi::series
