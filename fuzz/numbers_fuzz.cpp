// The number readers of the typed texts: the strict real grammar, the real
// with a comma as the point, the integer, the time of day and the
// coordinates. Each reading is checked against the grammar it documents and
// against the C library's own conversion.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "util/short_string.h"
#include "util/strict_number.h"
#include "util/texts.h"

namespace {

using ormi::TShortString;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// [+-] digits [. digits] [(e|E) [+-] digits], at least one mantissa digit.
bool MatchesRealGrammar(std::string_view t) {
  std::size_t i = 0, mantissa = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  for (; i < t.size() && IsDigit(t[i]); ++i) ++mantissa;
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && IsDigit(t[i]); ++i) ++mantissa;
  }
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponent = 0;
    for (; i < t.size() && IsDigit(t[i]); ++i) ++exponent;
    if (exponent == 0) return false;
  }
  return i == t.size();
}

struct TLibcReal {
  double Value;
  bool InRange;  // finite, and no underflow or overflow reported
};

// strtod of a text that matches the grammar (so it holds no NUL).
TLibcReal LibcReal(std::string_view t) {
  const std::string copy(t);
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  FUZZ_CHECK(end == copy.c_str() + copy.size());
  return {v, errno != ERANGE && std::isfinite(v)};
}

void CheckStrictReal(std::string_view t) {
  const ormi::TStrictNumber n = ormi::ReadStrictReal(t);
  const bool grammar = MatchesRealGrammar(t);
  if (n.Ok) {
    FUZZ_CHECK(grammar);
    FUZZ_CHECK(std::isfinite(n.Value));
    FUZZ_CHECK(n.Value == LibcReal(t).Value);
    FUZZ_CHECK(n.ErrorPosition == 0);
  } else {
    FUZZ_CHECK(n.ErrorPosition >= 1 && n.ErrorPosition <= t.size() + 1);
    FUZZ_CHECK(!grammar || !LibcReal(t).InRange);
  }
}

// The C library's reading of [blanks][+-]digits[blanks] as a 32-bit integer.
bool LibcInt32(std::string_view t, std::int32_t& value) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  std::size_t digitsAt = i < t.size() && (t[i] == '+' || t[i] == '-') ? i + 1 : i;
  if (digitsAt == t.size()) return false;
  for (std::size_t k = digitsAt; k < t.size(); ++k) {
    if (!IsDigit(t[k])) return false;
  }
  const std::string copy(t.substr(i));
  errno = 0;
  const long long v = std::strtoll(copy.c_str(), nullptr, 10);
  if (errno == ERANGE || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  value = static_cast<std::int32_t>(v);
  return true;
}

void CheckShortReaders(const TShortString& s) {
  FUZZ_CHECK(s.size() <= TShortString::MaxLength);

  std::int32_t expected = 0;
  const bool intOk = LibcInt32(s, expected);
  const ormi::TParsedInt i = ormi::ParseIntShort(s);
  FUZZ_CHECK(i.Ok == intOk);
  if (i.Ok) {
    FUZZ_CHECK(i.Value == expected);
  } else {
    FUZZ_CHECK(i.Value >= 1 && static_cast<std::size_t>(i.Value) <= s.size() + 1);
  }

  const ormi::TParsedReal shortReal = ormi::ParseRealShort(s);
  if (shortReal.Ok) {
    FUZZ_CHECK(std::isfinite(shortReal.Value));
  } else {
    FUZZ_CHECK(shortReal.Value >= 1 && shortReal.Value <= s.size() + 1.0);
  }

  const double fallback = -12345.5;
  const ormi::TParsedReal real = ormi::ParseReal(s, fallback);
  const ormi::TStrictNumber strict = ormi::ReadStrictReal(s);
  if (strict.Ok) FUZZ_CHECK(real.Ok && real.Value == strict.Value);
  if (real.Ok) {
    FUZZ_CHECK(std::isfinite(real.Value));
  } else {
    FUZZ_CHECK(real.Value == fallback);
  }

  const double time = ormi::ReadTimeOfDayText(s);
  FUZZ_CHECK(std::isfinite(time));
  for (int choice : {ormi::ChoiceAm, ormi::ChoicePm}) {
    const double hours = ormi::ApplyAmPm(choice, time);
    FUZZ_CHECK(std::isfinite(hours));
    // Hours of the 12-hour clock map onto the matching half of the day.
    if (time >= 0 && time < 13) {
      FUZZ_CHECK(hours >= 12.0 * choice && hours < 12.0 * choice + 12);
    }
    const ormi::T12Hour h12 = ormi::To12Hour(hours);
    FUZZ_CHECK(std::isfinite(h12.Hours));
  }

  const double north = ormi::ReadCoordinateText(s, 0);
  const double south = ormi::ReadCoordinateText(s, 1);
  FUZZ_CHECK(std::isfinite(north));
  FUZZ_CHECK(north == -south);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = ormi::fuzz::AsText(data, size);
  CheckStrictReal(text);
  const TShortString s(text);
  FUZZ_CHECK(s.size() == std::min(text.size(), TShortString::MaxLength));
  FUZZ_CHECK(s.view() == text.substr(0, s.size()));
  CheckShortReaders(s);
  return 0;
}
