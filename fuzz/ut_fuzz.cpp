// The `chart --ut` reader: a text it accepts is exactly a valid ISO 8601 UTC
// moment [+-]YYYY-MM-DDTHH:MM[:SS[.f...]]Z of the proleptic Gregorian
// calendar, and the moment matches an independent Julian day computation.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "util/moment.h"
#include "web/commands.h"

namespace {

struct TUtc {
  std::int64_t Year;
  int Month, Day, Hour, Minute;
  long double Seconds;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int MonthDays(std::int64_t y, int m) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// The text read position by position against its pattern.
std::optional<TUtc> ReadUtc(std::string_view t) {
  std::size_t i = 0;
  auto number = [&](int digits) -> std::optional<int> {
    int v = 0;
    for (int k = 0; k < digits; ++k, ++i) {
      if (i >= t.size() || !IsDigit(t[i])) return std::nullopt;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  auto literal = [&](char c) { return i < t.size() && t[i++] == c; };
  const bool negative = !t.empty() && t[0] == '-';
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) ++i;
  TUtc u{};
  auto y = number(4);
  if (!y || !literal('-')) return std::nullopt;
  auto mo = number(2);
  if (!mo || !literal('-')) return std::nullopt;
  auto d = number(2);
  if (!d || !literal('T')) return std::nullopt;
  auto h = number(2);
  if (!h || !literal(':')) return std::nullopt;
  auto mi = number(2);
  if (!mi) return std::nullopt;
  u.Seconds = 0;
  if (i < t.size() && t[i] == ':') {
    ++i;
    auto s = number(2);
    if (!s) return std::nullopt;
    u.Seconds = *s;
    if (i < t.size() && t[i] == '.') {
      const std::size_t start = ++i;
      while (i < t.size() && IsDigit(t[i])) ++i;
      if (i == start) return std::nullopt;
      // The first 18 digits are more than a double of the moment can hold.
      const std::string fraction(t.substr(start, std::min<std::size_t>(i - start, 18)));
      u.Seconds += std::stold(fraction) / std::pow(10.0L, fraction.size());
    }
  }
  if (!literal('Z') || i != t.size()) return std::nullopt;
  u.Year = negative ? -*y : *y;
  u.Month = *mo;
  u.Day = *d;
  u.Hour = *h;
  u.Minute = *mi;
  if (u.Month < 1 || u.Month > 12 || u.Day < 1 || u.Day > MonthDays(u.Year, u.Month) ||
      u.Hour > 23 || u.Minute > 59 || u.Seconds >= 60) {
    return std::nullopt;
  }
  return u;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The Julian day number of a proleptic Gregorian date (Fliegel and Van Flandern).
std::int64_t JulianDayNumber(std::int64_t y, int m, int d) {
  const std::int64_t a = FloorDiv(14 - m, 12);
  const std::int64_t yy = y + 4800 - a;
  const std::int64_t mm = m + 12 * a - 3;
  return d + FloorDiv(153 * mm + 2, 5) + 365 * yy + FloorDiv(yy, 4) - FloorDiv(yy, 100) +
         FloorDiv(yy, 400) - 32045;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(ormi::fuzz::AsText(data, size));
  const std::optional<TUtc> expected = ReadUtc(text);
  try {
    const ormi::TMoment t = ormi::ParseUtcMoment(text);
    FUZZ_CHECK(expected.has_value());
    FUZZ_CHECK(std::isfinite(t));
    const TUtc& u = *expected;
    const long double jd = JulianDayNumber(u.Year, u.Month, u.Day) - 0.5L +
                           (u.Hour * 3600.0L + u.Minute * 60.0L + u.Seconds) / 86400;
    const long double want = (jd - 2415020.0L) / 36525;
    // A millisecond is 3.2e-13 centuries.
    FUZZ_CHECK(std::fabs(static_cast<long double>(t) - want) < 1e-13L);
  } catch (const ormi::TCommandError& e) {
    FUZZ_CHECK(!expected.has_value());
    FUZZ_CHECK(std::string_view(e.what()).starts_with("--ut"));
  }
  return 0;
}
