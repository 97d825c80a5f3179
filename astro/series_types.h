#pragma once
// Row types of the ephemeris coefficient tables (astro/series_*.h, written by
// tools/ephemeris/convert_series.py from data/ephemeris/*.txt).

#include <array>
#include <iterator>
#include <span>
#include <string_view>

namespace ormi::series {

// A fundamental argument: 2 pi FRAC(A + B tau) radians.
struct TSeriesAngle {
  std::string_view Name;
  double A, B;
};

// One part k * angle of a block's fixed extra argument.
struct TSeriesFixedPart {
  int Multiple = 0;
  int Angle = 0;  // index into the routine's angles
};

// A block of terms: the perturbing angle that I multiplies (-1: none), the
// range of I over the block, and the fixed extra argument.
struct TSeriesGroup {
  std::string_view Name;
  int Pert;
  int PertMin, PertMax;
  std::string_view FixedText;  // as published, "0" for none
  int FixedCount;
  std::array<TSeriesFixedPart, 3> Fixed;
};

// One perturbation term: u + iv = e^{i(I1 own + I pert + fixed)} when IT = 0,
// else the previous term's u, v times tau. DL, DB arcseconds; DR RScale AU.
struct TSeriesTerm {
  int Group;
  int I1, I, IT;
  double DLC, DLS, DRC, DRS, DBC, DBS;
};

// DL += C sin(2 pi (A + B tau)), arcseconds.
struct TLongPeriodTerm {
  double C, A, B;
};

// Constants of the rotation from the ecliptic of 1950 (Pluto): degrees per
// radian, epoch offset, Pi (rad), pi1 rate, p coefficients (rad).
struct TPrecessConstants {
  double Deg = 0, D0 = 0, PPi = 0, Pi1 = 0, P0 = 0, P1 = 0;
};

// One heliocentric (or, for the Sun, geocentric) series and its final assembly:
// L = 360 FRAC(L0 + M_own/2pi + ((LRate0 + LRate1 tau) tau + DL) / 1296000),
// B = (B0 + B1 tau + B2 tau^2 + DB) / 3600 (BIsDegrees: B0 + DB / 3600),
// R = R0 + R1 tau + R2 tau^2 + DR RScale.
struct TPlanetSeriesData {
  std::span<const TSeriesAngle> Angles;
  int Own;
  int OwnMin, OwnMax;
  std::span<const TSeriesGroup> Groups;
  std::span<const TSeriesTerm> Terms;
  std::span<const TLongPeriodTerm> LongTerms;
  std::array<double, 3> Poly;  // DL += Poly0 + Poly1 tau + Poly2 tau^2, arcseconds
  double L0;
  std::array<double, 2> LRate;
  bool BIsDegrees;
  std::array<double, 3> B;
  std::array<double, 3> R;
  double RScale;
  bool Precess1950;
  TPrecessConstants Prec;
};

// The Moon's mean argument Name = PI2 FRAC(A + B tau + C tau^2) + LP / ARC.
struct TMoonMean {
  std::string_view Name;
  double A, B, C;
  std::string_view Lp;
};

// Sk = sin(2 pi FRAC(A + B tau)); DL0 += CDL0 Sk, DL += CDL Sk, ... (arcsec).
struct TMoonLongPeriod {
  std::string_view Name;
  double A, B, CDL0, CDL, CDLS, CDF;
};

// DGAM += C sin(2 pi FRAC(A + B tau)).
struct TMoonDgam {
  double C, A, B;
};

// The table of Arg holds FAC^j cos(j Arg), FAC^j sin(j Arg) for |j| <= Max,
// FAC = F0 + F1 tau + FG DGAM.
struct TMoonFac {
  std::string_view Arg;
  int Max;
  double F0, F1, FG;
};

// Solar term: multiples P of L, Q of LS, R of F, S of D; DLAM += CL Y,
// DS += CS Y, GAM1C += CG X, SINPI += CP X (arcsec).
struct TMoonSolarTerm {
  int Block;
  int P, Q, R, S;
  double CL, CS, CG, CP;
};

// N += CN Y (arcsec).
struct TMoonNTerm {
  int P, Q, R, S;
  double CN;
};

// DLAM += C sin(2 pi FRAC(A + B tau)) (arcsec).
struct TMoonPlanetTerm {
  double C, A, B;
};

// GEOCEN mean anomaly of planet number Planet (-1: the geocentric Sun).
struct TGeocenAnomaly {
  int Planet;
  double A, B;
};

// Component 'L', 'B' or 'R' of Planet's rates += C cos(K M) or C sin(K M).
struct TGeocenRate {
  int Planet;
  char Component;
  int K;
  bool IsSine;
  double C;
};

}  // namespace ormi::series
