#include "util/moment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "util/angles.h"
#include "util/ayanamsa_table.h"
#include "util/delta_t.h"
#include "util/rounding.h"

namespace ormi {

namespace {

// |n| of a 64-bit integer without overflow at its minimum.
std::uint64_t Magnitude(std::int64_t n) {
  return n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}

// Days: several times the spacing of doubles near |T| = 50 centuries
// (about 2.6e-10 days), far below anything a calendar shows (86 microseconds).
constexpr long double DayBoundaryTolerance = 1e-9L;

// Seconds to centuries.
constexpr long double SecondsInCenturies = 3.16880878125e-10L;

struct TDeltaTEntry {
  std::int16_t Year;
  float Seconds;
};

// Observed ephemeris minus universal time, seconds.
constexpr std::array<TDeltaTEntry, 18> DeltaTTable = {{
    {1900, -4.22f},
    {1905, 3.036f},
    {1910, 10.174f},
    {1915, 15.799f},
    {1920, 19.756f},
    {1925, 22.0f},
    {1930, 23.0f},
    {1935, 23.0f},
    {1940, 24.0f},
    {1945, 26.0f},
    {1950, 29.0f},
    {1955, 31.0f},
    {1960, 33.0f},
    {1965, 36.0f},
    {1970, 40.0f},
    {1975, 46.0f},
    {1977, 49.0f},
    {1981, 52.0f},
}};

}  // namespace

TMoment DateToMoment(int year, int month, int day, double hours) {
  // Astronomical year numbering: 1 BC is year 0.
  long double y = year < 0 ? year + 1.0L : year;
  long double dayWithTime = day + static_cast<long double>(hours) / 24;
  // The date as YYYYMMDD.ff, compared with the first Gregorian day. Scaled by
  // 10000 so that the comparison is exact instead of on decimal fractions.
  long double comparison = y * 10000 + month * 100.0L + dayWithTime;
  long double m = month;
  if (month <= 2) {
    y -= 1;
    m += 12;
  }
  long double c = y >= 0 ? IntPart(365.25L * y) : IntPart(365.25L * y - 0.75L);
  long double e = IntPart(30.6001L * (m + 1));
  long double jd = c + e + dayWithTime + 1720994.5L;
  if (comparison >= 15821015.0L) {
    long double a = IntPart(y / 100);
    jd += 2 - a + IntPart(a / 4);
  }
  return static_cast<double>((jd - 2415020) / 36525);
}

namespace {

// The Julian day number of a moment plus half a day, so that days begin at
// whole numbers. A moment stored as a double misses its instant by up to a
// few 1e-10 days. Just below a day boundary that would turn a midnight into
// 23:59:59.99999 of the day before, so such a moment counts as the boundary
// itself.
long double DayCountOf(TMoment t) {
  long double j = static_cast<long double>(t) * 36525 + 2415020 + 0.5L;
  long double boundary = -FloorReal(-j);
  if (boundary - j < DayBoundaryTolerance) j = boundary;
  return j;
}

}  // namespace

TCalendarDate MomentToDate(TMoment t) {
  TCalendarDate date;
  if (t == NoValue) return date;
  long double j = DayCountOf(t);
  // The conversion below truncates toward zero, which is right only from day
  // count 0 (4713 BC) on. Before that the Julian calendar applies, which
  // repeats every 4 years of 1461 days: move the moment forward by whole
  // cycles and the year back by as many.
  long double cycles = 0;
  if (j < 0 && j > -1e15L) {
    cycles = -FloorReal(j / 1461);
    j += cycles * 1461;
  }
  long double z = IntPart(j);
  long double f = Frac(j);
  long double a = z;
  if (z >= 2299161) {
    long double alpha = IntPart((z - 1867216.25L) / 36524.25L);
    a = z + 1 + alpha - IntPart(alpha / 4);
  }
  long double b = a + 1524;
  long double c = IntPart((b - 122.1L) / 365.25L);
  long double d = IntPart(365.25L * c);
  long double e = IntPart((b - d) / 30.6001L);
  long double dayWithTime = b - d - IntPart(30.6001L * e) + f;
  long double month = e < 13.5L ? e - 1 : e - 13;
  long double year = (month > 2.5L ? c - 4716 : c - 4715) - 4 * cycles;
  date.Day = static_cast<int>(Trunc(dayWithTime));
  date.Hours = static_cast<double>(Frac(dayWithTime) * 24);
  date.PackedHours = static_cast<double>(DecimalToPacked(date.Hours));
  date.Month = static_cast<int>(Trunc(month));
  // Moments from absurd typed years (the form takes any 32-bit integer) come
  // back clamped, so that callers' year arithmetic cannot overflow an int.
  constexpr long double MaxYear = 2'000'000'000;
  if (!(year <= MaxYear)) year = MaxYear;
  if (!(year >= -MaxYear)) year = -MaxYear;
  date.Year = static_cast<int>(Trunc(year));
  if (date.Year <= 0) date.Year -= 1;
  return date;
}

int DaysInMonth(int year, int month) {
  if (month == 12) return 31;
  // The day before the first of the next month, via the moment scale.
  return MomentToDate(DateToMoment(year, month + 1, 1, 0) - DayInCenturies / 2).Day;
}

double HoursOfDay(TMoment t) {
  if (t != NoValue) {
    const long double j = DayCountOf(t);
    // From day count 16 on, the fraction of j is a multiple of j's last bit,
    // 2^-59 or coarser, so the day of the month (below 32) plus the fraction
    // is exact and MomentToDate's fraction of that sum is this fraction.
    if (j >= 16 && j < 0x1p62L) return static_cast<double>(Frac(j) * 24);
  }
  return MomentToDate(t).Hours;
}

double PackedToDecimal(long double packed) {
  std::int64_t n = RoundInt(packed * 10000);
  std::uint64_t whole = Magnitude(n);
  // H.MMSS as the integer HMMSS: the last four digits are minutes and seconds,
  // each of two digits but not limited to 59.
  std::uint64_t h = whole / 10000;
  std::uint64_t mm = whole % 10000 / 100;
  std::uint64_t ss = whole % 100;
  long double value = h + mm / 60.0L + ss / 3600.0L;
  return static_cast<double>(n < 0 ? -value : value);
}

long double DecimalToPacked(double decimal) {
  // The value in ten-thousandths of an hour.
  std::int64_t n = RoundInt(static_cast<long double>(decimal) * 10000);
  std::uint64_t whole = Magnitude(n);
  std::uint64_t h = whole / 10000;
  std::uint64_t rest = whole % 10000;
  std::uint64_t mm = rest * 60 / 10000;
  // The remaining seconds, rounded half to even; 59.5 s and above give 60,
  // which is not carried into the minutes.
  std::uint64_t secondsScaled = rest * 3600 - mm * 600000;
  std::uint64_t ss = secondsScaled / 10000;
  std::uint64_t remainder = secondsScaled % 10000;
  if (remainder > 5000 || (remainder == 5000 && ss % 2 == 1)) ++ss;
  long double value = h + mm / 100.0L + ss / 10000.0L;
  return n < 0 ? -value : value;
}

TMoment BirthMomentUT(int year, int month, int day, double packedTime, double packedZone) {
  long double local = DateToMoment(year, month, day, PackedToDecimal(packedTime));
  return static_cast<double>(local - static_cast<long double>(PackedToDecimal(packedZone)) *
                                         DayInCenturies / 24);
}

double LatitudeOfChart(double packedLatitude) { return PackedToDecimal(packedLatitude); }

double LongitudeOfChart(double packedLongitude) { return PackedToDecimal(packedLongitude); }

double DeltaT(TMoment t) {
  long double tl = t;
  // Only moments of the 20th century can reach the table; the year is worked
  // out for those alone, so no moment's year number can overflow.
  const std::int64_t year = tl > 0 && tl < 1 ? RoundInt(tl * 100) + 1900 : 0;
  if (year > 1900 && year < 1981) {
    for (std::size_t i = 0; i + 1 < DeltaTTable.size(); ++i) {
      const TDeltaTEntry& lo = DeltaTTable[i];
      const TDeltaTEntry& hi = DeltaTTable[i + 1];
      if (lo.Year <= year && year < hi.Year) {
        long double seconds = (tl * 100 + 1900 - lo.Year) *
                                  (static_cast<long double>(hi.Seconds) - lo.Seconds) /
                                  (hi.Year - lo.Year) +
                              lo.Seconds;
        return static_cast<double>(seconds * SecondsInCenturies);
      }
    }
  }
  // Outside the table: a parabola in minutes, less 29 seconds.
  long double minutes = 0.41L + 1.2053L * tl + 0.4992L * tl * tl;
  return static_cast<double>(minutes * DayInCenturies / 1440 - 29 * SecondsInCenturies);
}

double DeltaT(TMoment t, TDeltaTRule rule) {
  if (rule == TDeltaTRule::Classic) return DeltaT(t);
  return static_cast<double>(ObservedDeltaTSeconds(DecimalYear(t)) * SecondsInCenturies);
}

TMoment ToEphemerisTime(TMoment t, TDeltaTRule rule) {
  if (UseDeltaT != 1) return t;
  return static_cast<double>(static_cast<long double>(t) + DeltaT(t, rule));
}

double AyanamsaAt(TMoment t, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= AyanamsaSystemCount) return 0;
  // The first row pair i, i + 1 with T_i <= t <= T_(i+1): the rows ascend, so
  // that is the pair ending at the first row not below t.
  auto first = std::lower_bound(AyanamsaTable.begin(), AyanamsaTable.end(), t,
                                [](const TAyanamsaRow& row, double m) { return row.Moment < m; });
  if (first == AyanamsaTable.end()) return AyanamsaTable.back().Offsets[column];
  if (first == AyanamsaTable.begin()) {
    if (!(t == first->Moment)) return first->Offsets[column];  // before the table, or NaN
    ++first;
  }
  const TAyanamsaRow& lo = *(first - 1);
  const TAyanamsaRow& hi = *first;
  return LinearInterp(lo.Offsets[column], hi.Offsets[column], lo.Moment, hi.Moment, t);
}

}  // namespace ormi
