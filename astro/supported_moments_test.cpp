/*
 * Probes both edges of the supported interval just inside and just outside, then NoValue, NaN and
 * infinity, and last the exception's exact text.
 */
#include "astro/supported_moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ormi {
namespace {

TEST(SupportedMoments, TheYearsWithTenDaysEitherSide) {
  const TMoment first = DateToMoment(FirstSupportedYear, 1, 1, 0);
  const TMoment end = DateToMoment(LastSupportedYear + 1, 1, 1, 0);
  // The 1e-9 is in centuries, about 3 seconds, and keeps the lower edge case clear of rounding;
  // 0.01 day is about 14 minutes.
  struct TCase {
    TMoment t;
    bool supported;
  } cases[] = {
      {first, true},
      {first - 10 * DayInCenturies + 1e-9, true},
      {first - 10.01 * DayInCenturies, false},
      {end + 9.99 * DayInCenturies, true},
      {end + 10.01 * DayInCenturies, false},
      {DateToMoment(2006, 10, 1, 0), true},
      {NoValue, false},
      {-NoValue, false},
      {std::nan(""), false},
      {INFINITY, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsSupportedMoment(c.t), c.supported) << c.t;

  // Must return quietly, since an exception here would fail the test.
  CheckSupportedMoment(first, "unused");
  try {
    CheckSupportedMoment(DateToMoment(100000, 1, 1, 0), "The moment");
    ADD_FAILURE() << "no error";
  } catch (const TMomentRangeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The moment is outside the years -1500 to 3500 that the calculation supports.");
  }
}

}  // namespace
}  // namespace ormi
