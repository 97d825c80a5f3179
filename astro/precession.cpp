// Precession, nutation and sidereal time to the IAU 2006/2000B standard,
// from the published coefficients (data/ephemeris/iau2000b.txt; the P03
// polynomials below are eq. 37-39 of Capitaine et al. 2003).

#include "astro/precession.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "astro/full_nutation.h"
#include "astro/series_math.h"

namespace ormi {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double ArcsecToRad = Pi / 648000;
constexpr double TurnArcsec = 1296000;

double Poly5(double t, double c0, double c1, double c2, double c3, double c4, double c5) {
  return c0 + t * (c1 + t * (c2 + t * (c3 + t * (c4 + t * c5))));
}

double Reduced(double arcsec) { return std::fmod(arcsec, TurnArcsec) * ArcsecToRad; }

// The frame rotations R1 and R3 of angle a (the axes turn by a).
void Rotate3(double m[3][3], double a) {
  const double c = std::cos(a), s = std::sin(a);
  for (int j = 0; j < 3; ++j) {
    const double x = m[0][j], y = m[1][j];
    m[0][j] = c * x + s * y;
    m[1][j] = -s * x + c * y;
  }
}

void Rotate1(double m[3][3], double a) {
  const double c = std::cos(a), s = std::sin(a);
  for (int j = 0; j < 3; ++j) {
    const double y = m[1][j], z = m[2][j];
    m[1][j] = c * y + s * z;
    m[2][j] = -s * y + c * z;
  }
}

double Degrees(double y, double x) {
  double a = std::atan2(y, x) * (180 / Pi);
  if (a < 0) a += 360;
  return a < 360 ? a : 0;
}

}  // namespace

namespace {

// The range of each argument's multiples in the table, found at compile time.
struct TMultipleRange {
  int Lo[5] = {}, Hi[5] = {};
};

constexpr TMultipleRange NutationRange = [] {
  TMultipleRange r;
  for (const full::TNutationTerm& n : full::NutationTerms) {
    const int m[5] = {n.L, n.Lp, n.F, n.D, n.Om};
    for (int k = 0; k < 5; ++k) {
      r.Lo[k] = std::min(r.Lo[k], m[k]);
      r.Hi[k] = std::max(r.Hi[k], m[k]);
    }
  }
  return r;
}();

constexpr int MaxMultiple = 4;
static_assert(-NutationRange.Lo[0] <= MaxMultiple && NutationRange.Hi[0] <= MaxMultiple &&
              -NutationRange.Lo[1] <= MaxMultiple && NutationRange.Hi[1] <= MaxMultiple &&
              -NutationRange.Lo[2] <= MaxMultiple && NutationRange.Hi[2] <= MaxMultiple &&
              -NutationRange.Lo[3] <= MaxMultiple && NutationRange.Hi[3] <= MaxMultiple &&
              -NutationRange.Lo[4] <= MaxMultiple && NutationRange.Hi[4] <= MaxMultiple);

// The Delaunay arguments' rates, arcseconds per century.
constexpr double DelaunayRates[5] = {1717915923.2178, 129596581.0481, 1739527262.8478,
                                     1602961601.2090, -6962890.5431};

// Each term's rate, radians per century.
constexpr std::array<double, std::size(full::NutationTerms)> TermRates = [] {
  std::array<double, std::size(full::NutationTerms)> r{};
  for (std::size_t i = 0; i < r.size(); ++i) {
    const full::TNutationTerm& n = full::NutationTerms[i];
    const int m[5] = {n.L, n.Lp, n.F, n.D, n.Om};
    double rate = 0;
    for (int k = 0; k < 5; ++k) rate += m[k] * DelaunayRates[k];
    r[i] = rate * ArcsecToRad;
  }
  return r;
}();

// The series at t and, with Derivatives, its first three derivatives
// (per century): out[0..3] of the longitude, out[4..7] of the obliquity,
// in the table's units.
template <bool Derivatives>
void NutationSeries(double t, double out[8]) {
  // The Delaunay arguments in turns; every term's sine and cosine is a
  // product of their multiples (the addition theorem), no trigonometric call
  // per term.
  const std::array<double, 5> turns = {
      std::fmod(485868.249036 + DelaunayRates[0] * t, TurnArcsec) / TurnArcsec,
      std::fmod(1287104.79305 + DelaunayRates[1] * t, TurnArcsec) / TurnArcsec,
      std::fmod(335779.526232 + DelaunayRates[2] * t, TurnArcsec) / TurnArcsec,
      std::fmod(1072260.70369 + DelaunayRates[3] * t, TurnArcsec) / TurnArcsec,
      std::fmod(450160.398036 + DelaunayRates[4] * t, TurnArcsec) / TurnArcsec};
  std::array<series::TCisD, 5> base;
  series::CisOfTurns(turns, base);
  series::TCisD multiples[5][2 * MaxMultiple + 1];
  for (int k = 0; k < 5; ++k) {
    series::TCisD* m = multiples[k] + MaxMultiple;
    m[0] = {};
    for (int j = 1; j <= MaxMultiple; ++j) {
      m[j] = m[j - 1] * base[k];
      m[-j] = Conj(m[j]);
    }
  }
  // A term f = a sin + b cos of an angle of rate w, with a linear in t, and
  // g = a cos - b sin: f' = w g + a' sin, f'' = -w^2 f, f''' = -w^3 g. The
  // amplitude's drift is kept in the first derivative only: its share of
  // the others is about a' / (a w), under 1e-9.
  double dp = 0, de = 0, dp1 = 0, de1 = 0, dp2 = 0, de2 = 0, dp3 = 0, de3 = 0;
  for (int i = static_cast<int>(std::size(full::NutationTerms)) - 1; i >= 0; --i) {
    const full::TNutationTerm& n = full::NutationTerms[i];
    const series::TCisD z = multiples[0][MaxMultiple + n.L] * multiples[1][MaxMultiple + n.Lp] *
                            multiples[2][MaxMultiple + n.F] * multiples[3][MaxMultiple + n.D] *
                            multiples[4][MaxMultiple + n.Om];
    const double ap = n.Ps + n.Pst * t, ae = n.Ec + n.Ect * t;
    const double fp = ap * z.S + n.Pc * z.C;
    const double fe = ae * z.C + n.Es * z.S;
    dp += fp;
    de += fe;
    if constexpr (Derivatives) {
      const double w = TermRates[std::size_t(i)], w2 = w * w;
      const double gp = ap * z.C - n.Pc * z.S;  // d fp / d angle
      const double ge = n.Es * z.C - ae * z.S;
      dp1 += w * gp + n.Pst * z.S;
      de1 += w * ge + n.Ect * z.C;
      dp2 -= w2 * fp;
      de2 -= w2 * fe;
      dp3 -= w2 * w * gp;
      de3 -= w2 * w * ge;
    }
  }
  out[0] = dp;
  out[4] = de;
  if constexpr (Derivatives) {
    out[1] = dp1, out[2] = dp2, out[3] = dp3;
    out[5] = de1, out[6] = de2, out[7] = de3;
  }
}

constexpr double NutationUnit = ArcsecToRad / 1e7;  // 0.1 microarcsecond
constexpr double BiasPsi = -0.135e-3 * ArcsecToRad, BiasEps = 0.388e-3 * ArcsecToRad;

}  // namespace

void Nutation2000B(double t, double& dpsi, double& deps) {
  double out[8];
  NutationSeries<false>(t, out);
  dpsi = out[0] * NutationUnit + BiasPsi;
  deps = out[4] * NutationUnit + BiasEps;
}

void NutationTaylor2000B(double t, TNutationTaylor& taylor) {
  double out[8];
  NutationSeries<true>(t, out);
  for (int k = 0; k < 4; ++k) {
    taylor.DPsi[k] = out[k] * NutationUnit;
    taylor.DEps[k] = out[4 + k] * NutationUnit;
  }
  taylor.DPsi[0] += BiasPsi;
  taylor.DEps[0] += BiasEps;
}

double MeanObliquity2006(double t) {
  return Poly5(t, 84381.406, -46.836769, -0.0001831, 0.00200340, -0.000000576, -0.0000000434) *
         ArcsecToRad;
}

TEarthOrientation EarthOrientation(double t) {
  double dpsi = 0, deps = 0;
  Nutation2000B(t, dpsi, deps);
  return EarthOrientation(t, dpsi, deps);
}

TEarthOrientation EarthOrientation(double t, double dpsi, double deps) {
  TEarthOrientation e;
  e.T = t;
  // P03: the ecliptic of date's node on the ecliptic J2000.0 (Pi_A), its
  // inclination (pi_A) and the general precession in longitude (p_A).
  const double piA =
      Poly5(t, 0, 46.998973, -0.0334926, -0.00012559, 0.000000113, -0.0000000022) * ArcsecToRad;
  const double bigPiA =
      Poly5(t, 629546.7936, -867.95758, 0.157992, -0.0005371, -0.00004797, 0.000000072) *
      ArcsecToRad;
  const double pA =
      Poly5(t, 0, 5028.796195, 1.1054348, 0.00007964, -0.000023857, -0.0000000383) * ArcsecToRad;
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Rotate3(m, bigPiA);
  Rotate1(m, piA);
  Rotate3(m, -(bigPiA + pA));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) e.Precession[i][j] = m[i][j];
  }
  // P R3(a): the turn of VSOP87's frame comes first (the longitude falls by a).
  double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Rotate3(r, 0.09033 * ArcsecToRad);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      e.PrecessionVsop[i][j] = e.Precession[i][0] * r[0][j] + e.Precession[i][1] * r[1][j] +
                               e.Precession[i][2] * r[2][j];
    }
  }
  e.DPsi = dpsi;
  e.DEps = deps;
  e.MeanObliquity = MeanObliquity2006(t);
  e.TrueObliquity = e.MeanObliquity + e.DEps;
  // To the true equinox: the mean one moves DPsi along the ecliptic of date.
  for (const bool vsop : {false, true}) {
    double n[3][3];
    const double(&p)[3][3] = vsop ? e.PrecessionVsop : e.Precession;
    for (int j = 0; j < 3; ++j) n[0][j] = p[0][j], n[1][j] = p[1][j], n[2][j] = p[2][j];
    Rotate3(n, -e.DPsi);
    double(&out)[3][3] = vsop ? e.ToTrueVsop : e.ToTrue;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) out[i][j] = n[i][j];
    }
  }
  e.CosTrueObliquity = std::cos(e.TrueObliquity);
  e.SinTrueObliquity = std::sin(e.TrueObliquity);
  e.CosMeanObliquity = std::cos(e.MeanObliquity);
  return e;
}

TPlacesOfDate PlacesOfDateJ2000(const TVector3& v, const TEarthOrientation& e, bool vsopFrame) {
  const double(&p)[3][3] = vsopFrame ? e.ToTrueVsop : e.ToTrue;
  const double xt = p[0][0] * v.X + p[0][1] * v.Y + p[0][2] * v.Z;
  const double yt = p[1][0] * v.X + p[1][1] * v.Y + p[1][2] * v.Z;
  const double z = p[2][0] * v.X + p[2][1] * v.Y + p[2][2] * v.Z;
  const double rho = std::sqrt(xt * xt + yt * yt);
  TPlacesOfDate out;
  out.Ecliptic.Lon = Degrees(yt, xt);
  out.Ecliptic.Lat = std::atan2(z, rho) * (180 / Pi);
  // The true equator: the ecliptic of date turned by the true obliquity.
  const double ce = e.CosTrueObliquity, se = e.SinTrueObliquity;
  const double ye = ce * yt - se * z, ze = se * yt + ce * z;
  out.Equatorial.Radius = std::sqrt(rho * rho + z * z);
  out.Equatorial.Longitude = Degrees(ye, xt);
  out.Equatorial.Latitude = std::atan2(ze, std::sqrt(xt * xt + ye * ye)) * (180 / Pi);
  return out;
}

double ApparentSiderealDegrees(double ut, const TEarthOrientation& e) {
  const double t = e.T;
  const double du = ut * 36525;  // days of UT from J2000.0
  // The Earth rotation angle, with the whole days taken out first.
  const double era = 0.7790572732640 + 0.00273781191135448 * du + std::fmod(du, 1.0);
  const double polynomial =
      Poly5(t, 0.014506, 4612.156534, 1.3915817, -0.00000044, -0.000029956, -0.0000000368);
  const double om = Reduced(450160.398036 - 6962890.5431 * t);
  // The equation of the equinoxes with its two largest complementary terms.
  const double ee = e.DPsi * std::cos(e.MeanObliquity) +
                    (0.00264096 * std::sin(om) + 0.00006352 * std::sin(2 * om)) * ArcsecToRad;
  double deg = std::fmod(era, 1.0) * 360 + polynomial / 3600 + ee * (180 / Pi);
  deg = std::fmod(deg, 360);
  if (deg < 0) deg += 360;
  return deg;
}

}  // namespace ormi
