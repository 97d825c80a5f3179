#pragma once
// Delta T from observation: terrestrial (ephemeris) minus universal time as
// the Earth's rotation was measured, as it is predicted for the coming years
// and as a long-term model continues it, with how far each value may be off.
//
// Years here are decimal years of 365.25 days, Y = 1900 + 100 t for the
// moment t (util/moment.h): the half day between that and the calendar's
// year start changes Delta T by less than 2 ms.
//
// The pieces, joined without a jump in value or rate:
//   before -720     the long-term parabola of Stephenson, Morrison and
//                   Hohenkerk (2016), -320 + 32.5 u^2 s, u = (Y - 1825) / 100,
//                   meeting the spline through a cubic over -1720..-720;
//   -720 to 1955    their spline of the eclipse and occultation record,
//                   Table S15.2020 (blended into the table over 1950-1955);
//   1955 to 2023.3  the observed values, half-yearly to 1973, monthly after;
//   beyond          a cubic from the last observed value and rate to the
//                   Espenak-Meeus polynomials (NASA, 2006) at 2100, which
//                   continue from there.
// The package's predictions (made before 2022, 0.94 s below the 2023
// observation and rising 0.33 s a year where Delta T has kept still) enter
// only the uncertainty: followed, they part from the reference by 1.2 s
// within 2026. Within 0.07 s of the reference's Delta T 1955-2023.3 and
// 0.51 s to the end of 2026, within 0.52 s 1800-1955 (util/delta_t_test.cpp,
// Swiss Ephemeris swe_deltat). Values before 1955 are estimates from the
// historical record, values after 2023.3 forecasts: see
// DeltaTUncertaintySeconds.
#include "util/moment.h"

namespace ormi {

// The decimal year of a moment: 1900 + 100 t.
double DecimalYear(TMoment t);

// Delta T in seconds at decimal year `year` by the observed rule. NaN gives
// NaN; every other value a finite number (the model's polynomials far out).
double ObservedDeltaTSeconds(double year);

// Where an observed-rule value comes from.
enum class TDeltaTSource : std::uint8_t { Model, Observation, Prediction };
TDeltaTSource ObservedDeltaTSource(double year);

// How far the rule's Delta T at t may be from the Earth's real one, in
// seconds (a bound, not a standard deviation):
//   Observed, 1955 to the last observation: 0.1 s (the tables' rounding and
//     the interpolation between months);
//   Observed, 1657 to 1955: the largest difference within ten years between
//     the two reductions of the historical record, the spline and the
//     half-yearly table, plus 0.5 s for the table's whole seconds (1.2 s in
//     1950, 8 s in 1800); before 1657 at least that of 1657, 25 s and
//     3.2 s u^2 (u = (Y - 1820) / 100), which covers the reference's own
//     reduction of the record (215 s in 1000);
//   Observed, after the last observation: the largest of a forecast error
//     growing 0.5 s a year and the spread of the forecasts: Delta T kept at
//     its last observed value (as the Earth's rotation has kept it since
//     2016), the package's predictions to 2032, and the Espenak-Meeus
//     polynomials followed here (22 s in 2050, 134 s in 2100, 373 s in 2200);
//   Classic: the classic rule's distance from the observed one plus the
//     observed rule's bound.
// util/delta_t_test.cpp checks that it covers the reference over -1500..3500.
// NaN for a NaN moment.
double DeltaTUncertaintySeconds(TMoment t, TDeltaTRule rule);

}  // namespace ormi
