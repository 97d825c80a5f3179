#pragma once
// The exact moments of found events refined on a time tolerance.
//
// The crossing tests date an event by linear interpolation between two
// samples (a station by the vertex of a parabola through three), which
// leaves the arc within about 0.02" of exact but not the time: for a slow
// pair, Neptune and Pluto, 0.02" is 33 s, and for the Moon the curvature of
// its path over one step is worth about a second. Here each event's moment
// is found again on the cubic through the four samples around it (i - 1 to
// i + 2, the moment between i and i + 1): the crossing as the root of the
// cubic of its distance, a station as the zero of the cubic's rate, each
// refined until the moment changes by less than RefineToleranceSeconds.
// Over a step of 50 minutes the cubic keeps the bodies' places within 1e-4"
// of the series (the Moon's fastest terms, topocentric parallax included,
// under 0.2"): crossings come within milliseconds of the samples' own
// motion, stations within a tenth of a second
// (search/refine_test.cpp).
#include "search/event.h"
#include "search/sample.h"

namespace ormi {

struct TChartRecord;

inline constexpr double RefineToleranceSeconds = 1e-3;

// Refines the moment of every event of the list found on these samples and
// natal chart; an event whose samples do not bracket it keeps its moment.
void RefineEventMoments(TSingleEventsList& list, const TSampleTable& samples,
                        const TSampleGrid& grid, const TChartRecord& natal);

// The same for one event; false (and the event unchanged) when its samples
// do not bracket it.
bool RefineEventMoment(TSingleEvent& event, const TSampleTable& samples, const TSampleGrid& grid,
                       const TChartRecord& natal);

}  // namespace ormi
