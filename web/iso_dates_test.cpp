/*
 * Checks the path from a civil date through TMoment to text, in whole seconds and in milliseconds,
 * together with refused moments and month lengths. The cases are chosen for carries over midnight
 * and year ends, and for years around and below zero.
 */
#include "web/iso_dates.h"

#include <gtest/gtest.h>

namespace ormi {
namespace {

TEST(IsoDates, YearsAndRoundingCarriedIntoTheDate) {
  struct TCase {
    std::int64_t Year;
    int Month, Day;
    long double Seconds;
    const char* Whole;
    const char* Milliseconds;
  } cases[] = {
      {2006, 10, 3, 50733.4, "2006-10-03T14:05:33Z", "2006-10-03T14:05:33.400Z"},
      {1999, 12, 31, 86399.6, "2000-01-01T00:00:00Z", "1999-12-31T23:59:59.600Z"},
      {1999, 12, 31, 86399.9996, "2000-01-01T00:00:00Z", "2000-01-01T00:00:00.000Z"},
      {0, 3, 1, 0, "0000-03-01T00:00:00Z", "0000-03-01T00:00:00.000Z"},  // 1 BC, a leap year
      {-92, 2, 29, 3600, "-0092-02-29T01:00:00Z", "-0092-02-29T01:00:00.000Z"},
      {-1, 12, 31, 86399.7, "0000-01-01T00:00:00Z", "-0001-12-31T23:59:59.700Z"},
      {12345, 6, 7, 60, "12345-06-07T00:01:00Z", "12345-06-07T00:01:00.000Z"},
  };
  for (const TCase& c : cases) {
    const TMoment t = MomentOfCivil(c.Year, c.Month, c.Day, c.Seconds);
    EXPECT_EQ(IsoUtcText(t, false), c.Whole) << c.Year;
    EXPECT_EQ(IsoUtcText(t, true), c.Milliseconds) << c.Year;
  }
  // NoValue is matched by itself, while 1e300 has to be caught by the range test.
  EXPECT_EQ(IsoUtcText(NoValue, false), "");
  EXPECT_EQ(IsoUtcText(1e300, true), "");
  // 1900 divides by 100 but not by 400, so it has no leap day; 2000 divides by 400 and has one.
  EXPECT_EQ(GregorianDaysInMonth(1900, 2), 28);
  EXPECT_EQ(GregorianDaysInMonth(2000, 2), 29);
  EXPECT_EQ(GregorianDaysInMonth(-100, 2), 28);  // 101 BC: no leap year in the proleptic calendar
}

}  // namespace
}  // namespace ormi
