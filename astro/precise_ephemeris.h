#pragma once
// The precise ephemeris: built-in Chebyshev fits over 1799-2200 of JPL's
// DE405 over 1962-2058 and of the full theories (astro/full_theory.h)
// elsewhere (the series themselves outside the fits), IAU 2006 precession
// and IAU 2000B nutation; apparent places with light time, the Sun's light
// deflection and relativistic aberration. Pluto comes from Meeus's
// periodic terms over 1885-2099 and from the classic series outside.

#include "astro/calc_context.h"
#include "astro/ephemeris.h"
#include "astro/full_theory.h"

namespace ormi {

// Position (AU) and velocity (AU/day) of a body at TT t (Julian centuries
// from J2000.0): heliocentric, the Moon geocentric, ecliptic and equinox
// J2000.0 (VSOP87's frame for the planets and the Earth). From the built-in
// fits where they cover t; beyond them from spans fitted on the series when
// first needed (kept in ctx.LocalSpans); Pluto beyond its range from the
// classic series.
void PreciseState(const TCalcContext& ctx, TPreciseBody body, double t, TVector3& position,
                  TVector3& velocity);

// IAU 2000B nutation (radians) at TT t from the Taylor polynomial of the
// third degree about the nearest node of ctx.Nutation's grid, each node
// evaluated once per context (a place depends on its moment alone, not on
// what the context was asked before). Nutation's shortest periods are days
// long: the polynomial stays within 0.35 microarcsecond of the series.
void InterpolatedNutation(const TCalcContext& ctx, double t, double& dpsi, double& deps);

// The shared quantities of moment T (universal time) in ctx.Precise.
const TPreciseMoment& PreciseMomentOf(const TCalcContext& ctx, TMoment T);

// The operations of astro/ephemeris.h in the precise ephemeris (SunPosition
// and the others dispatch here when ctx.Ephemeris is Precise). Series holds
// the geometric places on the mean ecliptic and equinox of date: the Sun's
// geocentric, the planets' heliocentric, the Moon's geocentric (radius in
// Earth radii).
TBodyPosition PreciseSunPosition(const TCalcContext& ctx, TMoment T);
TBodyPosition PreciseMoonPosition(const TCalcContext& ctx, TMoment T);
TBodyPosition PrecisePlanetPosition(const TCalcContext& ctx, int slot, TMoment T);

// Greenwich apparent sidereal time (degrees) and the true obliquity
// (degrees) of the precise ephemeris at universal time T.
double PreciseSiderealDegrees(const TCalcContext& ctx, TMoment T);
double PreciseTrueObliquity(const TCalcContext& ctx, TMoment T);

}  // namespace ormi
