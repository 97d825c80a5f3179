#pragma once
// The empty month calendar: seven weekday columns, one row per calendar week,
// the weekday names in the first row and in every day's cell a first line
// with the day number and the Moon's phase for that local day. Local days are
// those of the visitor's current zone.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "calendar/table.h"
#include "util/moment.h"

namespace ormi {

// Ecliptic longitude in degrees of body slot 0 (the Sun) or 1 (the Moon) at
// a moment (universal time), as the chart computation gives it for the place
// of the month-start chart.
using TBodyLongitude = std::function<double(int slot, TMoment moment)>;

// Glyph-font characters of the phase and eclipse lines: the Moon's and the
// Sun's glyphs and the mark of a phase change (the connector of the event
// texts).
inline constexpr char MoonGlyph = '\x5f';
inline constexpr char SunGlyph = '\x5b';
inline constexpr char PhaseChangeMark = '\xf7';

// Phase 1..8 of the Moon-Sun elongation in eighths of the circle: 1 for
// 0-45 degrees (new) ... 8 for 315-360 (balsamic).
int PhaseNumber(double sunLon, double moonLon);
// "NEW", "CRESCENT", "1ST QRT", "GIBBOUS", "FULL", "DISSEM", "3RD QRT",
// "BALSAMIC" for 1..8; any other number gives its decimal text.
std::string PhaseName(int phase);

// The phase of one local day: at its start, at its end, and when they differ
// the interpolated moment (universal time) the new phase begins.
struct TDayPhase {
  int Day = 0;    // day of the month
  int Start = 0;  // phase at local midnight beginning the day
  int End = 0;    // phase at the next local midnight
  TMoment Change = NoValue;
  bool Changes() const { return Start != End; }
};

// Weekday of a date: 0 Sunday ... 6 Saturday.
int WeekdayOf(int year, int month, int day);

// The phases of every local day of the month in the zone (packed hours, east
// positive). The change moment is the zero of the elongation's distance from
// the nearest multiple of 45 degrees, interpolated over the day and again
// over the two hours around the first estimate; `fine` (the precise
// ephemeris) interpolates once more over the two minutes around that.
std::vector<TDayPhase> MonthPhases(int year, int month, double currentZone,
                                   const TBodyLongitude& longitude, bool fine = false);

// Where a day's cell is in the month table.
struct TDayCell {
  int Col = 0;
  int Row = 0;
};

// The month table with the cells of its days.
struct TMonthGrid {
  int CalendarYear = 0;  // as MomentToDate numbers the days' year (a typed 0 is -1)
  int CalendarMonth = 0;
  double CurrentZone = 0;               // packed hours, east positive
  T2DTableMultiFont MonthTable{0, 0};   // 7 columns, weeks + 2 rows
  std::array<TDayCell, 32> DayCells{};  // [1..LastDay]
  int LastDay = 0;
};

// The English abbreviated weekday names, Sunday first.
extern const std::array<const char*, 7> WeekdayNames;

// Builds the month table: weekday names in row 0, the weeks in rows 1..w,
// an empty last row; each day's first line holds its number and, when
// `moonPhases` is set, its phase (a change with its local time).
TMonthGrid BuildMonthGrid(int year, int month, double currentZone, bool moonPhases,
                          const TBodyLongitude& longitude, bool fine = false);

}  // namespace ormi
