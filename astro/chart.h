#pragma once
// The chart computation: fills a chart record from its moment, place and
// enabled slots, with the ephemeris, the corrections and the house cusps,
// and adds the derived points and arrays. The calculation context carries
// the options (house system, apparent and topocentric places) and the
// ephemeris state of one calculation; the caller owns both it and the record.
#include <string_view>

#include "astro/calc_context.h"
#include "astro/chart_record.h"
#include "util/moment.h"

namespace ormi {

// How the chart's moment is found: from the civil fields (mode 0:
// Moment := BirthMomentUT), or the civil fields from the moment (mode 1).
inline constexpr int ChartFromCivil = 0;
inline constexpr int ChartFromMoment = 1;

// Fills every computed field from Moment, Latitude, Longitude and Enabled.
// The civil fields are not read. Enabled is unchanged afterwards, except
// that slots outside 0..9 and 15..39 are cleared for good.
// Throws std::domain_error when the Koch cusps do not exist at the place.
void ComputeChart(TCalcContext& ctx, TChartRecord& chart);

// The mode step, ComputeChart, then LonNext, SiderealLonNext, NodalLonNext
// and DeclinationNext[0..9] := NoValue. The month search's samples and
// SinglePosition use it.
void ComputeChartAt(TCalcContext& ctx, TChartRecord& chart, int mode);

// ComputeChartAt without the values derived from the places: SiderealLon,
// NodalLon, DeclinationLon, Altitude, MundanePosition and Phase stay NoValue;
// every place, the cusps, the points and their declinations are as
// ComputeChartAt gives them. For callers that read the places alone, such as
// the month search's samples.
void ComputeChartPlacesAt(TCalcContext& ctx, TChartRecord& chart, int mode);

// The mode step and ComputeChart. speeds = 0: every ...Next entry NoValue.
// speeds = 1: also Speed (degrees per day, enabled slots 0..9) and the
// ...Next arrays from a second computation SpeedStep later.
void ComputeChartWithSpeeds(TCalcContext& ctx, TChartRecord& chart, int mode, int speeds);

// One value of one slot at a moment and place (decimal degrees, east and
// north positive), computed in the scratch record with only that slot enabled.
double SinglePosition(TCalcContext& ctx, TChartRecord& scratch, int slot, int kind, TMoment moment,
                      double longitude, double latitude);

// The Sun is above the horizon: its house is 7..12 (false without cusps).
bool IsDayChart(const TChartRecord& chart);

// The formula point over 40 positions: byte codes read left to right with a
// running sign (250 +, 251 -); 254 x 254 adds the packed number x, 253 x 253
// adds x times the years since 2000; any other byte below 250 adds the
// position of that slot. NoValue when a slot used has none. Reduced to 0..360.
double FormulaPoint(std::string_view definition, const TSlotValues& positions, TMoment moment);
// The fixed definition: Sun + Moon - Mercury.
inline constexpr char FormulaDefinitionBytes[] = {0, char(250), 1, char(251), 2};
inline constexpr std::string_view FormulaDefinition{FormulaDefinitionBytes, 5};

// Longitude of the cyclic point (slot 37) at T, not reduced.
double CyclicPoint(TMoment T);

// Longitude (0..360) of the ecliptic point with the body's declination, on
// the side of its right ascension; the right ascension itself when the
// declination is NoValue; 0 where the formula fails.
double DeclinationLongitude(double declination, double rightAscension, TMoment T);

// Synodic phase angle of slot 1..9, degrees 0..360; NoValue when a value it
// needs is missing. PhaseSector gives 1..8 (45-degree sectors).
double PhaseOf(int slot, const TChartRecord& chart);
int PhaseSector(double angle);

// The moment near t where the Moon's longitude equals the Sun's: two linear
// refinements over +-1 hour and +-12 minutes.
TMoment RefineConjunction(TCalcContext& ctx, TMoment t);

// The Moon's longitude at the last New Moon at or before T (or within two
// hours of T).
double PrenatalNewMoon(TCalcContext& ctx, TMoment T);

// Whether the New Moon at t is a solar eclipse: seen anywhere (worldwide) or
// at the place phi, L (decimal degrees), with at least minPercent of the
// Sun's disk covered.
bool IsSolarEclipse(TCalcContext& ctx, TMoment t, double phi, double L,
                    int worldwide = EclipseWorldwide, int minPercent = EclipseMinPercent);

// The last solar eclipse at or before T and the first at or after it, and the
// Moon's longitude at each (NoValue when none is found in the search range).
struct TSurroundingEclipses {
  TMoment Prenatal = NoValue, Postnatal = NoValue;
  double PrenatalLon = NoValue, PostnatalLon = NoValue;
};
TSurroundingEclipses SurroundingEclipses(TCalcContext& ctx, TMoment T, double phi, double L,
                                         int worldwide = EclipseWorldwide,
                                         int minPercent = EclipseMinPercent);

}  // namespace ormi
