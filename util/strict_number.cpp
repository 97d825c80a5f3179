/*
 * Checks a text against the decimal grammar by hand in one pass, then lets from_chars compute the
 * value. The two lambdas share the index i with the scan, so a failure reports the place where the
 * scan stands.
 */
#include "util/strict_number.h"

#include <charconv>
#include <system_error>

namespace ormi {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TStrictNumber ReadStrictReal(std::string_view text) {
  std::size_t i = 0;
  auto fail = [&] { return TStrictNumber{false, 0, i + 1}; };
  auto digits = [&] {
    std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Digits on both sides of the point add up here, so "9." and ".5" each count 1 and pass, while
  // "" and "." count 0 and fail.
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return fail();
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return fail();
  }
  if (i < text.size()) return fail();

  // from_chars takes no leading '+'; the grammar is already checked.
  std::string_view number = text.substr(!text.empty() && text[0] == '+' ? 1 : 0);
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                   std::chars_format::general);
  if (ec != std::errc() || end != number.data() + number.size()) return {false, 0, 1};
  return {true, value, 0};
}

}  // namespace ormi
