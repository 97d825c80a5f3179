/*
 * Tests a moment against one half-open interval; the throwing check defers to that test, so both
 * refuse the same moments.
 */
#include "astro/supported_moments.h"

namespace ormi {

namespace {

constexpr double MarginDays = 10;

}  // namespace

bool IsSupportedMoment(TMoment t) {
  const TMoment first = DateToMoment(FirstSupportedYear, 1, 1, 0) - MarginDays * DayInCenturies;
  // 1 January 3501 plus ten days, so the whole of 3500 is inside.
  const TMoment end = DateToMoment(LastSupportedYear + 1, 1, 1, 0) + MarginDays * DayInCenturies;
  return t >= first && t < end;
}

void CheckSupportedMoment(TMoment t, const std::string& what) {
  if (IsSupportedMoment(t)) return;
  throw TMomentRangeError(what + " is outside the years " + std::to_string(FirstSupportedYear) +
                          " to " + std::to_string(LastSupportedYear) +
                          " that the calculation supports.");
}

}  // namespace ormi
