#pragma once
// Dates and times in the commands' output as ISO 8601 writes them: the
// proleptic Gregorian calendar, years of at least four digits with '-' before
// negative ones (year 0 is 1 BC, -0001 is 2 BC).
#include <cstdint>
#include <string>

#include "util/moment.h"

namespace ormi {

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);
struct TCivilDate {
  std::int64_t Year;
  int Month, Day;
};
TCivilDate CivilFromDays(std::int64_t days);
// The last day of a month of the proleptic Gregorian calendar.
int GregorianDaysInMonth(std::int64_t year, int month);

// The moment (universal time) of a proleptic Gregorian date and the seconds
// of that day.
TMoment MomentOfCivil(std::int64_t year, int month, int day, long double seconds);

// An ISO 8601 year number: 2006, 0000, -0090, 12345.
std::string IsoYearText(std::int64_t year);

// The moment in UTC, YYYY-MM-DDTHH:MM:SSZ, rounded to the second, or with
// milliseconds (YYYY-MM-DDTHH:MM:SS.mmmZ). Empty for NoValue and for moments
// beyond a million centuries, which no date of the calculation reaches.
std::string IsoUtcText(TMoment t, bool milliseconds);

}  // namespace ormi
