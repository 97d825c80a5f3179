/*
 * Converts between civil dates, day counts from 1970-01-01 and TMoment, and writes moments as ISO
 * 8601 text. The day count is the common ground: MomentOfCivil goes from date to days to moment,
 * and IsoUtcText goes back through CivilFromDays. The arithmetic is on integers except for the
 * moment itself, and the functions share no state.
 */
#include "web/iso_dates.h"

#include <cmath>
#include <cstdio>

namespace ormi {

namespace {

// JD of 1970-01-01 0h and of the moment's epoch.
constexpr long double UnixEpochJd = 2440587.5L;
constexpr long double MomentEpochJd = 2415020.0L;

}  // namespace

// Counts years from March, so the leap day comes last and needs no special case. 1970-01-01
// becomes year 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
// The month must be 1 to 12.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first: year -1 gives era -1 and
  // yoe 399, keeping yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

TCivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. At doe 1460, the leap day ending
  // the fourth year, 1459 / 365 gives 3 where 1460 / 365 would give 4.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

int GregorianDaysInMonth(std::int64_t y, int m) {
  return static_cast<int>(DaysFromCivil(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1) -
                          DaysFromCivil(y, m, 1));
}

TMoment MomentOfCivil(std::int64_t year, int month, int day, long double seconds) {
  const long double jd = UnixEpochJd + DaysFromCivil(year, month, day) + seconds / 86400;
  return static_cast<TMoment>((jd - MomentEpochJd) / 36525);
}

std::string IsoYearText(std::int64_t year) {
  char buffer[32];
  // Negated as unsigned, since negating the smallest int64 value would overflow.
  const unsigned long long magnitude =
      year < 0 ? 0 - static_cast<unsigned long long>(year) : static_cast<unsigned long long>(year);
  std::snprintf(buffer, sizeof buffer, "%s%04llu", year < 0 ? "-" : "", magnitude);
  return buffer;
}

std::string IsoUtcText(TMoment t, bool milliseconds) {
  // Written as a negated comparison so that NaN is refused too.
  if (t == NoValue || !(std::fabs(t) < 1e6)) return "";
  const long double perDay = milliseconds ? 86400000.0L : 86400.0L;
  // Rounding comes before the split into day and time, so a carry reaches the date: 86399.6 s
  // becomes 86400 and thus 00:00:00 of the next day.
  const long double units =
      std::floor(((t * 36525.0L + MomentEpochJd) - UnixEpochJd) * perDay + 0.5L);
  // Floor, not truncation, keeps the time of day non-negative before 1970: -1 s is day -1 at
  // 23:59:59.
  const auto days = static_cast<std::int64_t>(std::floor(units / perDay));
  auto inDay = static_cast<long long>(units - days * perDay);
  long long fraction = 0;
  if (milliseconds) {
    fraction = inDay % 1000;
    inDay /= 1000;
  }
  const TCivilDate c = CivilFromDays(days);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s-%02d-%02dT%02lld:%02lld:%02lld",
                IsoYearText(c.Year).c_str(), c.Month, c.Day, inDay / 3600, inDay / 60 % 60,
                inDay % 60);
  std::string text = buffer;
  if (milliseconds) {
    std::snprintf(buffer, sizeof buffer, ".%03lldZ", fraction);
    return text + buffer;
  }
  return text + "Z";
}

}  // namespace ormi
