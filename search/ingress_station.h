#pragma once
// The crossing tests on one body: entering a sign or a natal house, and
// turning retrograde or direct.
#include "search/event.h"
#include "search/search_request.h"

namespace ormi {

struct TChartRecord;

// The ingress test on the body's longitudes at the interval's ends. Found
// when the template asks for the sign or house entered; `found` then carries
// exactly that sign and/or house and the interpolated moment (the house
// moment when both change in the interval).
bool IngressCrossing(const TSingleEvent& templ, double lonStart, double lonEnd,
                     const TChartRecord& natal, TMoment moment, double stepDays,
                     TSingleEvent& found);
bool FindIngress(const TSingleEvent& templ, const TSampleWindow& samples, const TChartRecord& natal,
                 double stepDays, TMoment moment, TSingleEvent& found);

// The station test on the longitudes at samples i - 1, i and i + 1: found
// when the motion changes direction at sample i and the template asks for
// that station; the moment is the vertex of the parabola through the three.
bool StationCrossing(const TSingleEvent& templ, double lonBefore, double lonStart, double lonEnd,
                     TMoment moment, double stepDays, TSingleEvent& found);
bool FindStation(const TSingleEvent& templ, const TSampleWindow& samples, double stepDays,
                 TMoment moment, TSingleEvent& found);

}  // namespace ormi
