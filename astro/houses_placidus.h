#pragma once
// The Placidus semi-arc search. F(x) = A sin(f x + theta) + cos x (degrees,
// A = tan phi tan eps, f the cusp's trisection factor): the semi-arc is the
// first zero of F from x = 0, found by stepping 10 degrees and halving the
// step in a bracket down to 0.0005 degree. The result is the left end of the
// last bracket, a multiple of PlacidusGrid.

namespace ormi {

// The last bracket's width: 10 degrees halved 14 times (exact in binary).
inline constexpr long double PlacidusGrid = 10.0L / 16384;

// The stepping search itself; NoValue when F has no zero in the half turn
// where a semi-arc must lie (|A| >= 1).
long double PlacidusSemiArcByStepping(long double a, long double f, long double theta);

// The same result, found with a few evaluations of F where F falls through a
// single zero in the half turn; otherwise the stepping search.
long double PlacidusSemiArc(long double a, long double f, long double theta);

}  // namespace ormi
