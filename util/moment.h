#pragma once
// The moment: every instant is a double counting Julian centuries of 36525
// days from JD 2415020.0 (1899 December 31, 12h), in universal time unless
// stated otherwise. Calendar conversions, packed sexagesimal values, the
// universal-to-ephemeris time correction and the sidereal offset.

#include <cstdint>

namespace ormi {

using TMoment = double;

// Marks a missing moment, longitude, cusp or zone; compared for equality.
inline constexpr double NoValue = 1e10;

// One day in centuries: 1/36525 to ten significant digits, used as written.
inline constexpr double DayInCenturies = 2.737850787e-05;
inline constexpr double HourInCenturies = DayInCenturies / 24;
inline constexpr double TropicalYearDays = 365.24219879;
inline constexpr double MeanMonthDays = 30.436849899166667;

// Fixed settings.
// 1: ephemeris time is universal time plus DeltaT; 0: the two are equal.
inline constexpr std::uint8_t UseDeltaT = 1;
// The column of the sidereal offset table in use (1: Lahiri).
inline constexpr int AyanamsaIndex = 1;

// A calendar date with the time of day. Years use historical numbering:
// there is no year 0, -1 is 1 BC.
struct TCalendarDate {
  int Year = 1;
  int Month = 1;
  int Day = 1;
  double Hours = 0;        // decimal hours
  double PackedHours = 0;  // the same as H.MMSS
};

// The moment of a calendar date at `hours` (decimal) of the day. Dates before
// 1582 October 15 0h are Julian-calendar dates, later ones Gregorian.
TMoment DateToMoment(int year, int month, int day, double hours);

// The calendar date of a moment (Julian calendar before JD 2299161).
// NoValue gives 1/1/1 at 0h.
TCalendarDate MomentToDate(TMoment t);

// The last day of a month (historical years, month 1..12): Julian months
// before 1582 October, Gregorian ones from then on; October 1582 ends on the
// 31st.
int DaysInMonth(int year, int month);

// MomentToDate(t).Hours without the calendar: the same value, cheaper.
double HoursOfDay(TMoment t);

// H.MMSS (or D.MMSS) to decimal: 9.3045 gives 9.5125. Minutes and seconds
// are not limited to 59 (9.75 gives 10.25).
double PackedToDecimal(long double packed);

// Decimal to H.MMSS, rounded to the whole second; a remainder rounding to
// 60 s stays 60 (0.9999 gives 0.5960).
long double DecimalToPacked(double decimal);

// The universal-time moment of a civil birth: date, packed local time H.MMSS
// and packed zone H.MM (hours east positive).
TMoment BirthMomentUT(int year, int month, int day, double packedTime, double packedZone);

// Decimal degrees (north and east positive) of a packed D.MMSS coordinate.
double LatitudeOfChart(double packedLatitude);
double LongitudeOfChart(double packedLongitude);

// The same on any record with the civil fields of a chart.
template <class Chart>
requires requires(const Chart& c) {
  c.Year;
  c.Month;
  c.Day;
  c.LocalTime;
  c.Zone;
}
TMoment BirthMomentUT(const Chart& chart) {
  return BirthMomentUT(chart.Year, chart.Month, chart.Day, chart.LocalTime, chart.Zone);
}
template <class Chart>
requires requires(const Chart& c) { c.Latitude; }
double LatitudeOfChart(const Chart& chart) { return LatitudeOfChart(chart.Latitude); }
template <class Chart>
requires requires(const Chart& c) { c.Longitude; }
double LongitudeOfChart(const Chart& chart) { return LongitudeOfChart(chart.Longitude); }

// Which Delta T a calculation uses: Observed, the observed and predicted
// values with a long-term model beyond; Classic, the table and parabola of
// DeltaT below, as the calendar has always computed it.
enum class TDeltaTRule : std::uint8_t { Observed, Classic };

// Ephemeris minus universal time at t, in centuries, by the classic rule: a
// table of observed values for 1901..1980, a parabola in time outside.
double DeltaT(TMoment t);

// The same by either rule; Observed is util/delta_t.h's.
double DeltaT(TMoment t, TDeltaTRule rule);

// t (universal) as ephemeris time: t + DeltaT(t, rule) when UseDeltaT is 1.
TMoment ToEphemerisTime(TMoment t, TDeltaTRule rule);

// The sidereal offset (ayanamsa) in degrees at t, interpolated in the
// sidereal offset table (years -1499..3500 every 25 years) on column
// `column` (0..17, see util/ayanamsa_table.h); held at the table's ends.
// A column outside 0..17 gives 0.
double AyanamsaAt(TMoment t, int column = AyanamsaIndex);

}  // namespace ormi
