#pragma once
// The moments the calculation serves, stated once for every front that takes
// dates (the commands, the page): the years -1500 to 3500 of the historical
// calendar (-1500 is 1500 BC). Within them every part holds what it states:
// the sidereal offset table runs from -1499 to 3500 (its first row serving
// the year before), Uranus and Neptune before 1600 come from mean elements
// valid back to -1500, and the series and the parabola of Delta T stay within
// their fitted shape. Far beyond, the series' secular terms take over and the
// results are nonsense (a Sun at a negative distance, cusps without a value,
// Moon "stations"), so such dates are refused rather than computed.
#include <stdexcept>
#include <string>

#include "util/moment.h"

namespace ormi {

inline constexpr int FirstSupportedYear = -1500;
inline constexpr int LastSupportedYear = 3500;

// True for moments (universal time) from 1 January of the first year to the
// end of the last, and ten days beyond either end: a birth at the edge in any
// zone, and a month of the edge years with its search window, which reaches
// days into the neighbouring months, stay inside. False for NaN.
bool IsSupportedMoment(TMoment t);

// A date outside the supported years; the message says which and names the range.
struct TMomentRangeError : std::domain_error {
  using std::domain_error::domain_error;
};

// Throws TMomentRangeError "<what> is outside the years -1500 to 3500 that
// the calculation supports." unless IsSupportedMoment(t).
void CheckSupportedMoment(TMoment t, const std::string& what);

}  // namespace ormi
