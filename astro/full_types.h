#pragma once
// Row types of the full planetary and lunar theories (astro/full_vsop87.h,
// astro/full_elp.h, written by tools/ephemeris/convert_full.mjs from
// data/ephemeris/vsop87b.txt and elpmpp02_de.txt).

namespace ormi::full {

// VSOP87: A cos(B + C t), t in Julian millennia of TDB from J2000.0.
struct TVsopTerm {
  double A, B, C;
};

// The rows [First, First + Count) of VsopTerms are component Coord (0 L,
// 1 B, 2 R) of body Body (0 Mercury, 1 Venus, 2 the Earth, 3 Mars ..
// 7 Neptune), multiplied by t^Power.
struct TVsopSeries {
  int Body, Coord, Power, First, Count;
};

// ELP/MPP02: A sin(P0 + P1 t + P2 t^2 + P3 t^3 + P4 t^4), t in Julian
// centuries of TDB from J2000.0.
struct TElpTerm {
  double A, P0, P1, P2, P3, P4;
};

// The rows [First, First + Count) of ElpTerms are component Coord (0 the
// longitude V, 1 the latitude U, both arcseconds, 2 the distance r, km),
// multiplied by t^Power.
struct TElpSeries {
  int Coord, Power, First, Count;
};

// Pluto (Meeus): multiples I, J, K of the arguments J, S, P; the sine and
// cosine coefficients of the longitude and latitude (degrees) and the
// radius (AU).
struct TPlutoTerm {
  double I, J, K, LA, LB, BA, BB, RA, RB;
};

// IAU 2000B: multiples of l, l', F, D, Omega; the nutation in longitude
// Ps sin + Pst t sin + Pc cos and in obliquity Ec cos + Ect t cos + Es sin,
// units of 0.1 microarcsecond.
struct TNutationTerm {
  int L, Lp, F, D, Om;
  double Ps, Pst, Pc, Ec, Ect, Es;
};

}  // namespace ormi::full
