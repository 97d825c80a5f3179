#pragma once
// The moment: every instant is a double counting Julian centuries of 36525
// days from JD 2415020.0 (1899 December 31, 12h), in universal time unless
// stated otherwise.

namespace ormi {

using TMoment = double;

// Marks a missing moment, longitude, cusp or zone; compared for equality.
inline constexpr double NoValue = 1e10;

// One day in centuries: 1/36525 to ten significant digits, used as written.
inline constexpr double DayInCenturies = 2.737850787e-05;
inline constexpr double TropicalYearDays = 365.24219879;
inline constexpr double MeanMonthDays = 30.436849899166667;

}  // namespace ormi
