#pragma once
// The full planetary and lunar theories, evaluated term by term: VSOP87B for
// Mercury to Neptune and the Earth, ELP/MPP02 with the constants fitted to
// DE405 for the Moon. Tens of thousands of terms: the precise ephemeris
// reads Chebyshev fits (astro/chebyshev_store.h), made of these outside
// DE405's years, and falls back on them only outside the fitted years.
//
// In:  t, Julian centuries of TT (taken as TDB) from J2000.0.
// Out: rectangular coordinates in AU, ecliptic and equinox J2000.0.

#include "astro/coordinates.h"

namespace ormi {

// Bodies of the precise ephemeris (the order of the fitted data file).
enum class TPreciseBody : int {
  Mercury,
  Venus,
  Earth,
  Mars,
  Jupiter,
  Saturn,
  Uranus,
  Neptune,
  Moon,  // geocentric
  Pluto,
  Count
};
inline constexpr int PreciseBodyCount = static_cast<int>(TPreciseBody::Count);

inline constexpr double KmPerAu = 149597870.7;

// Heliocentric Mercury .. Neptune or the Earth (VSOP87B), AU.
TVector3 VsopHeliocentric(TPreciseBody body, double t);
// Geocentric Moon (ELP/MPP02, DE405 constants), AU.
TVector3 ElpGeocentric(double t);
// Heliocentric Pluto from its series (valid 1885-2099; see the .cpp), AU.
TVector3 PlutoHeliocentric(double t);

// Any body of the list from its series.
TVector3 FullSeriesPosition(TPreciseBody body, double t);

}  // namespace ormi
