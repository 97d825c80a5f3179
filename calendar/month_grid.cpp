#include "calendar/month_grid.h"

#include "util/angles.h"
#include "util/rounding.h"
#include "util/short_string.h"
#include "util/texts.h"

namespace ormi {

namespace {

// Local midnight beginning the day, in universal time.
TMoment LocalMidnight(int year, int month, int day, double zoneHours) {
  return DateToMoment(year, month, day, 0.0) - zoneHours * HourInCenturies;
}

// Distance of eight times the elongation from the nearest multiple of 360:
// changes sign where the elongation crosses a multiple of 45 degrees.
double PhaseDistance(const TBodyLongitude& longitude, TMoment t) {
  long double elongation = static_cast<long double>(longitude(1, t)) - longitude(0, t);
  return SignedArc(ModReal(360, 8 * elongation), 0);
}

// The zero of PhaseDistance between t0 and t1, by linear interpolation.
TMoment PhaseZero(const TBodyLongitude& longitude, TMoment t0, TMoment t1) {
  return LinearInterp(t0, t1, PhaseDistance(longitude, t0), PhaseDistance(longitude, t1), 0);
}

// Calls fn(day, weekRow) for every day of the month in order; the first week
// is row 1 and every Sunday after the first day starts the next row. Returns
// the last day. The days are those of the calendar in force: October 1582
// goes from the 4th (Julian) to the 15th (Gregorian), so its days are
// numbered by the dates they have, not counted from the 1st.
template <class Fn>
int ForEachDay(int year, int month, Fn fn) {
  const TMoment noon1 = DateToMoment(year, month, 1, 12.0);
  int w = 1;
  int lastDay = 0;
  for (int k = 0; k < 31; ++k) {
    const TCalendarDate date = MomentToDate(noon1 + k * DayInCenturies);
    if (date.Month != month) break;
    const int d = date.Day;
    if (k == 0 || WeekdayOf(year, month, d) == 0) ++w;
    lastDay = d;
    fn(d, w - 1);
  }
  return lastDay;
}

}  // namespace

const std::array<const char*, 7> WeekdayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

int PhaseNumber(double sunLon, double moonLon) {
  return static_cast<int>(Trunc(ModReal(360, static_cast<long double>(moonLon) - sunLon) / 45.0L)) +
         1;
}

std::string PhaseName(int phase) {
  static const char* const names[] = {"NEW",  "CRESCENT", "1ST QRT", "GIBBOUS",
                                      "FULL", "DISSEM",   "3RD QRT", "BALSAMIC"};
  if (phase >= 1 && phase <= 8) return names[phase - 1];
  return std::to_string(phase);
}

int WeekdayOf(int year, int month, int day) {
  // Julian day number of the date's noon; JD 0 was a Monday.
  long double jd =
      2415020.0L + static_cast<long double>(DateToMoment(year, month, day, 12.0)) * 36525;
  std::int64_t n = RoundInt(jd);
  return static_cast<int>(((n + 1) % 7 + 7) % 7);
}

std::vector<TDayPhase> MonthPhases(int year, int month, double currentZone,
                                   const TBodyLongitude& longitude, bool fine) {
  const double zone = PackedToDecimal(currentZone);
  std::vector<TDayPhase> phases;
  ForEachDay(year, month, [&](int d, int) {
    TDayPhase p;
    p.Day = d;
    TMoment t0 = LocalMidnight(year, month, d, zone);
    TMoment t1 = t0 + DayInCenturies;
    p.Start = PhaseNumber(longitude(0, t0), longitude(1, t0));
    p.End = PhaseNumber(longitude(0, t1), longitude(1, t1));
    if (p.Changes()) {
      TMoment tc = PhaseZero(longitude, t0, t1);
      p.Change = PhaseZero(longitude, tc - HourInCenturies, tc + HourInCenturies);
      // Over two hours the line still misses the curve by seconds; a third
      // line over two minutes leaves milliseconds.
      if (fine) {
        constexpr TMoment minute = HourInCenturies / 60;
        p.Change = PhaseZero(longitude, p.Change - minute, p.Change + minute);
      }
    }
    phases.push_back(p);
  });
  return phases;
}

TMonthGrid BuildMonthGrid(int year, int month, double currentZone, bool moonPhases,
                          const TBodyLongitude& longitude, bool fine) {
  TMonthGrid grid;
  // The year as the dates of the grid's days number it: a typed year 0 is
  // read by the moment scale as 1 BC, whose dates say -1.
  grid.CalendarYear = MomentToDate(DateToMoment(year, month, 1, 12.0)).Year;
  grid.CalendarMonth = month;
  grid.CurrentZone = currentZone;
  int weeks = 0;
  grid.LastDay = ForEachDay(year, month, [&](int, int row) { weeks = row; });
  grid.MonthTable = T2DTableMultiFont(7, weeks + 2);

  const std::vector<TDayPhase> phases = MonthPhases(year, month, currentZone, longitude, fine);
  const double zone = PackedToDecimal(currentZone);
  std::size_t index = 0;
  ForEachDay(year, month, [&](int d, int row) {
    const int col = WeekdayOf(year, month, d);
    grid.DayCells[d] = {col, row};
    const TDayPhase& p = phases[index++];
    TShortString line;
    line += static_cast<char>(fcDayNumber);
    line += "  ";
    line += IntText(d);
    if (moonPhases) {
      TShortString name;
      if (p.Changes()) name += PhaseChangeMark;
      name += std::string_view(PhaseName(p.End));
      name += MoonGlyph;
      name.resize(std::min<std::size_t>(name.size(), 20));
      line += static_cast<char>(p.Changes() ? fcPhaseChange : fcPhase);
      line += name;
      if (p.Changes()) {
        line += ' ';
        line += TimeOfDayText(zone, p.Change);
      }
    }
    AppendLine(grid.MonthTable.Cells(col, row), line);
  });

  for (int i = 0; i < 7; ++i) {
    std::string line(1, static_cast<char>(fcWeekday));
    line += "  ";
    line += WeekdayNames[i];
    AppendLine(grid.MonthTable.Cells(i, 0), line);
  }
  return grid;
}

}  // namespace ormi
