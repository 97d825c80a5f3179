#pragma once
// Degree trigonometry of the chart and house computations. The argument is
// summed in extended precision and converted to double radians as before;
// the sine and cosine of that double are then evaluated by their series on
// the eighth of a turn after a reduction by quarter turns, within three ulps
// of the exact value and cheaper than the library's functions, most of all
// for a sine and cosine together, in the hot loops (the Placidus search, the
// per-body derived values).
#include <cmath>
#include <cstdint>

namespace ormi::chart_trig {

inline constexpr long double DegToRadL = 0.0174532925199433L;

namespace detail {

// The sine and cosine series of |x| <= pi / 4 (radians), each within an ulp.
inline double SinSeries(double x) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  return x + z * x * (S1 + z * r);
}
inline double CosSeries(double x) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double r = z * z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  const double hz = 0.5 * z, w = 1 - hz;
  return w + (((1 - w) - hz) + r);
}

// x = n pi/2 + r with |r| <= pi/4 (about), in double precision: pi/2 is
// split into parts of 33 bits, so that each product with n is exact and the
// first subtraction cancels exactly; n mod 4 is the quarter. False for
// |x| >= 2^19, infinities and NaN.
struct TReduced {
  double R;
  unsigned Quarter;
};
inline bool Reduce(double x, TReduced& out) {
  if (!(std::fabs(x) < 0x1p19)) return false;
  constexpr double HalfPi1 = 0x1.921fb544p+0, HalfPi2 = 0x1.0b4611a6p-34, HalfPi3 = 0x1.3198a2ep-69,
                   HalfPi3Tail = 8.47842766036889956997e-32;
  constexpr double TwoOverPi = 0.63661977236758134308, Magic = 0x1.8p52;
  const double n = (x * TwoOverPi + Magic) - Magic;  // nearest integer
  out.R = (((x - n * HalfPi1) - n * HalfPi2) - n * HalfPi3) - n * HalfPi3Tail;
  out.Quarter = static_cast<unsigned>(static_cast<std::int64_t>(n) & 3);
  return true;
}

}  // namespace detail

struct TSinCos {
  double Sin, Cos;
};

inline TSinCos SinCos(long double deg) {
  const double x = static_cast<double>(deg * DegToRadL);
  detail::TReduced r;
  if (!detail::Reduce(x, r)) return {std::sin(x), std::cos(x)};
  const double s = detail::SinSeries(r.R), c = detail::CosSeries(r.R);
  switch (r.Quarter) {
    case 0:
      return {s, c};
    case 1:
      return {c, -s};
    case 2:
      return {-s, -c};
    default:
      return {-c, s};
  }
}

inline double Sin(long double deg) {
  const double x = static_cast<double>(deg * DegToRadL);
  detail::TReduced r;
  if (!detail::Reduce(x, r)) return std::sin(x);
  const double v = r.Quarter & 1 ? detail::CosSeries(r.R) : detail::SinSeries(r.R);
  return r.Quarter & 2 ? -v : v;
}

inline double Cos(long double deg) {
  const double x = static_cast<double>(deg * DegToRadL);
  detail::TReduced r;
  if (!detail::Reduce(x, r)) return std::cos(x);
  const double v = r.Quarter & 1 ? detail::SinSeries(r.R) : detail::CosSeries(r.R);
  return (r.Quarter + 1) & 2 ? -v : v;
}

inline double Tan(long double deg) { return std::tan(static_cast<double>(deg * DegToRadL)); }

}  // namespace ormi::chart_trig
