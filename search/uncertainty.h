#pragma once
// How far an event's moment may be from the sky's: the Delta T bound of its
// year (util/delta_t.h) plus the time its bodies' ephemeris bounds are worth
// at their relative speed. A bound, in seconds, published with each event.
#include "astro/calc_context.h"
#include "search/event.h"
#include "search/sample.h"

namespace ormi {

struct TChartRecord;

// The largest longitude error (arcseconds) of slot 0..9 at t, measured
// against the reference's JPL-based ephemeris (docs/accuracy.md: 40,000
// moments, geometric places, 1800-2200): Sun 3.8, Moon 10.7, Mercury 6.3,
// Venus 12.3, Mars 22.1, Jupiter 9.0, Saturn 10.7, Uranus 8.3, Neptune 38.2,
// Pluto 12.9 (1890-2100). Outside what was measured, conservative figures of
// our own: Pluto 3600" outside 1890-2100 (1987" was measured in 1800), every
// body three times its bound outside 1800-2200, Uranus and Neptune 300"
// before 1600 (their mean elements: 112" and 188" measured). A natal angle
// or cusp (slots 10..39): 10" (the Midheaven's 5.4" of mean against
// apparent sidereal time, doubled for the Ascendant's slant).
// The precise mode has its own measured bounds (search/uncertainty.cpp):
// those of the full theories over 1800-2200, and tighter ones over
// 1962-2058, where its fits follow JPL's DE405.
double EphemerisBoundArcsec(int slot, TMoment t, TEphemerisMode mode);

// The largest difference (minutes) of a station's moment, slot 2..9, from
// the reference's zero of the speed at the same ephemeris time, measured over
// 1800-2200 (month/stations_oracle_test.cpp). A station
// is dated by the zero of the speed, which the places' errors move by their
// rate over the body's acceleration; this measured figure is its bound.
double StationBoundMinutes(int slot);

// The bound of a found event's moment, seconds, with the transit bodies'
// speeds from the samples around it and the natal positions' bounds at the
// birth moment; NoValue for an event without a moment.
double EventUncertaintySeconds(const TSingleEvent& event, const TSampleTable& samples,
                               const TSampleGrid& grid, const TChartRecord& natal,
                               const TCalcContext& context);

// The bound of a Moon phase change at t (the Moon's elongation from the Sun
// crossing a phase boundary, at 10 degrees a day at the least).
double PhaseChangeUncertaintySeconds(TMoment t, const TCalcContext& context);

}  // namespace ormi
