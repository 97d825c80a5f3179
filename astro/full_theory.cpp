// The full theories term by term, in double precision: the largest phase,
// about 1e5 radians, keeps 1e-11 radians of a double.

#include "astro/full_theory.h"

#include <array>
#include <cmath>
#include <numbers>

#include "astro/full_elp.h"
#include "astro/full_pluto.h"
#include "astro/full_types.h"
#include "astro/full_vsop87.h"

namespace ormi {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double ArcsecToRad = Pi / 648000;

TVector3 FromSpherical(double lon, double lat, double r) {
  const double cb = std::cos(lat);
  return {r * cb * std::cos(lon), r * cb * std::sin(lon), r * std::sin(lat)};
}

// Where each body's series start in VsopSeries (built once, at compile time).
struct TVsopIndex {
  // [body][coord] first and end index into VsopSeries.
  int First[8][3] = {}, End[8][3] = {};
};

constexpr TVsopIndex MakeVsopIndex() {
  TVsopIndex x;
  for (int b = 0; b < 8; ++b) {
    for (int c = 0; c < 3; ++c) x.First[b][c] = x.End[b][c] = -1;
  }
  for (int i = 0; i < static_cast<int>(std::size(full::VsopSeries)); ++i) {
    const full::TVsopSeries& s = full::VsopSeries[i];
    if (x.First[s.Body][s.Coord] < 0) x.First[s.Body][s.Coord] = i;
    x.End[s.Body][s.Coord] = i + 1;
  }
  return x;
}

inline constexpr TVsopIndex VsopIndex = MakeVsopIndex();

// One VSOP component: sum over powers of t^p sum A cos(B + C t).
double VsopComponent(int body, int coord, double t) {
  double total = 0, power = 1;
  int expected = 0;
  for (int i = VsopIndex.First[body][coord]; i < VsopIndex.End[body][coord]; ++i) {
    const full::TVsopSeries& s = full::VsopSeries[i];
    for (; expected < s.Power; ++expected) power *= t;
    double sum = 0;
    for (int k = s.First + s.Count - 1; k >= s.First; --k) {  // small terms first
      const full::TVsopTerm& term = full::VsopTerms[k];
      sum += term.A * std::cos(term.B + term.C * t);
    }
    total += sum * power;
  }
  return total;
}

double ElpComponent(int coord, double t) {
  const double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
  double total = 0;
  for (const full::TElpSeries& s : full::ElpSeries) {
    if (s.Coord != coord) continue;
    double sum = 0;
    for (int k = s.First + s.Count - 1; k >= s.First; --k) {
      const full::TElpTerm& e = full::ElpTerms[k];
      sum += e.A * std::sin(e.P0 + e.P1 * t + e.P2 * t2 + e.P3 * t3 + e.P4 * t4);
    }
    total += sum * std::pow(t, s.Power);
  }
  return total;
}

}  // namespace

TVector3 VsopHeliocentric(TPreciseBody body, double t) {
  const int b = static_cast<int>(body);
  if (b < 0 || b > 7) return {};
  const double tm = t / 10;  // Julian millennia
  return FromSpherical(VsopComponent(b, 0, tm), VsopComponent(b, 1, tm), VsopComponent(b, 2, tm));
}

TVector3 ElpGeocentric(double t) {
  const double w1 =
      full::ElpW1[0] +
      t * (full::ElpW1[1] + t * (full::ElpW1[2] + t * (full::ElpW1[3] + t * full::ElpW1[4])));
  const double v = w1 + ElpComponent(0, t) * ArcsecToRad;
  const double u = ElpComponent(1, t) * ArcsecToRad;
  const double r = ElpComponent(2, t) / KmPerAu;
  const TVector3 q = FromSpherical(v, u, r);
  // Laskar's P and Q (Chapront and Francou 2003, eq. 7): the mean ecliptic of
  // date and the departure point to the ecliptic and equinox J2000.0.
  const double P =
      t * (0.10180391e-4 +
           t * (0.47020439e-6 + t * (-0.5417367e-9 + t * (-0.2507948e-11 + t * 0.463486e-14))));
  const double Q =
      t * (-0.113469002e-3 +
           t * (0.12372674e-6 + t * (0.1265417e-8 + t * (-0.1371808e-11 + t * -0.320334e-14))));
  const double sq = std::sqrt(1 - P * P - Q * Q);
  return {(1 - 2 * P * P) * q.X + 2 * P * Q * q.Y + 2 * P * sq * q.Z,
          2 * P * Q * q.X + (1 - 2 * Q * Q) * q.Y - 2 * Q * sq * q.Z,
          -2 * P * sq * q.X + 2 * Q * sq * q.Y + (1 - 2 * P * P - 2 * Q * Q) * q.Z};
}

TVector3 PlutoHeliocentric(double t) {
  constexpr double Deg = Pi / 180;
  const double J = 34.35 + 3034.9057 * t, S = 50.08 + 1222.1138 * t, P = 238.96 + 144.96 * t;
  double l = 0, b = 0, r = 0;
  for (const full::TPlutoTerm& term : full::PlutoTerms) {
    const double a = (term.I * J + term.J * S + term.K * P) * Deg;
    const double s = std::sin(a), c = std::cos(a);
    l += term.LA * s + term.LB * c;
    b += term.BA * s + term.BB * c;
    r += term.RA * s + term.RB * c;
  }
  return FromSpherical((l + 238.958116 + 144.96 * t) * Deg, (b - 3.908239) * Deg, r + 40.7241346);
}

TVector3 FullSeriesPosition(TPreciseBody body, double t) {
  switch (body) {
    case TPreciseBody::Moon:
      return ElpGeocentric(t);
    case TPreciseBody::Pluto:
      return PlutoHeliocentric(t);
    default:
      return VsopHeliocentric(body, t);
  }
}

}  // namespace ormi
