#pragma once
// The one decimal-real grammar of the text readers, independent of the
// locale: [+-] digits [. digits] [(e|E) [+-] digits], where the digits before
// or after the point may be missing but not both. Nothing else is accepted:
// no blanks, "nan", "inf" or hexadecimal.

#include <cstddef>
#include <string_view>

namespace ormi {

struct TStrictNumber {
  bool Ok = false;
  double Value = 0;
  // On failure, the 1-based position of the first character that does not
  // fit the grammar (one past the end when the text stops too early, 1 when
  // the number is out of the range of a double).
  std::size_t ErrorPosition = 0;
};

TStrictNumber ReadStrictReal(std::string_view text);

}  // namespace ormi
