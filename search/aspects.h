#pragma once
// The aspect table, the aspect geometry shared by the search and the event
// texts, and the crossing test that finds the moment an aspect is exact.
#include <array>

#include "search/bit_set.h"
#include "search/event.h"
#include "search/search_request.h"

namespace ormi {

inline constexpr int AspectCount = 24;

// Angles of the aspects 1..24 (index 0 unused); 1000 and above are codes of
// tests in other coordinates, never degrees.
inline constexpr std::array<double, AspectCount + 1> AspectTable = {
    0,   0,         60, 90, 120, 180, 30,   150,  45, 135,  72,   36,  144,
    108, 51.428571, 40, 80, 20,  100, 1000, 2000, 18, 3000, 4000, 22.5};

// Half-width of the window around an aspect's angle inside which a pair
// counts as near it (harmonic 1; other harmonics would use 120).
inline constexpr double AspectCaptureOrb = 17.0;
inline constexpr double HarmonicCaptureOrb = 120.0;

// True when the separation of x2 from x1 lies strictly within w of the angle
// A (or of 360 - A); false when either longitude is NoValue or A is a code.
bool AspectWithinOrb(double x1, double x2, double w, double angle);
// The smallest aspect of the set (22 and 23 skipped) that passes
// AspectWithinOrb; 0 when none does.
int FirstAspectWithinOrb(const TPointSet& aspects, double x1, double x2, double w);
// The point at aspect k from the reference r nearest to the moving point x
// (a tie goes to r - A).
double AspectPoint(int k, double x, double r);
// Signed distance of x from AspectPoint(k, x, r), in (-180, 180].
double AspectDistance(int k, double x, double r);

// The crossing test on the two bodies' longitudes at the interval's ends
// (before the harmonic): found when the aspect of the template becomes exact
// strictly inside; `found` then is the template with Aspect and Moment set.
bool AspectCrossing(const TSingleEvent& templ, double x1Start, double x1End, double x2Start,
                    double x2End, TMoment moment, double stepDays, TSingleEvent& found);

// The same with the positions taken from the samples (transit bodies) or the
// natal chart (natal bodies).
bool FindAspect(const TSingleEvent& templ, const TSampleWindow& samples, const TChartRecord& natal,
                double stepDays, TMoment moment, TSingleEvent& found);

}  // namespace ormi
