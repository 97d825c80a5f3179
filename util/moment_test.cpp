#include "util/moment.h"

#include <gtest/gtest.h>
#include <swephexp.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "util/ayanamsa_table.h"

namespace ormi {
namespace {

double JulianDayOf(TMoment t) { return t * 36525.0 + 2415020.0; }

TEST(Moment, MeanMonthIsTheYearDividedByTwelve) {
  EXPECT_DOUBLE_EQ(MeanMonthDays * 12, TropicalYearDays);
}

TEST(DateToMoment, FixedInstants) {
  struct TCase {
    int year, month, day;
    double hours;
    double jd;
  };
  const TCase cases[] = {
      {1899, 12, 31, 12, 2415020.0},  // the epoch
      {2000, 1, 1, 12, 2451545.0},    // J2000
      {1582, 10, 4, 24, 2299160.5},   // the last Julian day ends ...
      {1582, 10, 15, 0, 2299160.5},   // ... where the first Gregorian day begins
      {1582, 10, 4, 0, 2299159.5},
      {1582, 10, 14, 24, 2299160.5},  // counted as Gregorian: same instant as Oct 15 0h
      {-1, 1, 1, 0, 1721057.5},       // 1 BC is astronomical year 0
      {1, 1, 1, 0, 1721423.5},
      {-4713, 1, 1, 12, 0.0},         // JD 0: 4713 BC
      {2024, 2, 29, 6, 2460369.75},   // February: previous year, month 14
      {2023, 1, 31, 18, 2459976.25},  // January: month 13
  };
  for (const TCase& c : cases) {
    EXPECT_NEAR(JulianDayOf(DateToMoment(c.year, c.month, c.day, c.hours)), c.jd, 1e-7)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hours;
  }
  EXPECT_EQ(DateToMoment(1899, 12, 31, 12), 0.0);
  EXPECT_DOUBLE_EQ(DateToMoment(2000, 1, 1, 12), 1.0);
}

// Every day of 10,000 years from 7450 BC, at midnight and at a time of day,
// against the Swiss Ephemeris calendar routines, and back: the day, the
// calendar switch, the year numbering and the days before day count 0 must
// agree.
TEST(DateToMoment, AgreesWithOracleAndRoundTripsEveryDay) {
  int mismatches = 0;
  double worstDays = 0;
  for (double jd = -1000000.5; jd < 2816800.5 && mismatches < 10; jd += 1) {
    int y, m, d;
    double hour;
    int calendar = jd >= 2299160.5 ? SE_GREG_CAL : SE_JUL_CAL;
    swe_revjul(jd, calendar, &y, &m, &d, &hour);
    int historicalYear = y <= 0 ? y - 1 : y;
    // Midnight, where a moment just below the day boundary would fall into
    // the day before, and a time of day on the odd days.
    double hours = static_cast<long>(jd) % 2 == 0 ? 0 : 7.25;
    TMoment t = DateToMoment(historicalYear, m, d, hours);
    double error = std::fabs(JulianDayOf(t) - (jd + hours / 24));
    worstDays = std::max(worstDays, error);
    TCalendarDate back = MomentToDate(t);
    if (error > 1e-6 || back.Year != historicalYear || back.Month != m || back.Day != d ||
        std::fabs(back.Hours - hours) > 1e-5) {
      ++mismatches;
      ADD_FAILURE() << "JD " << jd << ": " << historicalYear << "-" << m << "-" << d << " gave "
                    << back.Year << "-" << back.Month << "-" << back.Day << " " << back.Hours;
    }
  }
  std::printf("largest Julian-day error %.3g days\n", worstDays);
}

TEST(MomentToDate, NoValueIsFirstOfJanuaryYearOne) {
  TCalendarDate d = MomentToDate(NoValue);
  EXPECT_EQ(d.Year, 1);
  EXPECT_EQ(d.Month, 1);
  EXPECT_EQ(d.Day, 1);
  EXPECT_EQ(d.Hours, 0);
  EXPECT_EQ(d.PackedHours, 0);
}

TEST(MomentToDate, HoursAndPackedHours) {
  TCalendarDate d = MomentToDate(DateToMoment(2006, 3, 1, 9.5125));
  EXPECT_EQ(d.Year, 2006);
  EXPECT_EQ(d.Month, 3);
  EXPECT_EQ(d.Day, 1);
  EXPECT_NEAR(d.Hours, 9.5125, 1e-8);
  EXPECT_NEAR(d.PackedHours, 9.3045, 1e-12);
  // 1 BC comes back as -1, 2 BC as -2.
  EXPECT_EQ(MomentToDate(DateToMoment(-1, 1, 1, 0)).Year, -1);
  EXPECT_EQ(MomentToDate(DateToMoment(-2, 12, 31, 12)).Year, -2);
}

// HoursOfDay skips the calendar; its hours must be MomentToDate's to the bit,
// across the day boundaries, the earliest day counts and out-of-range moments.
TEST(DaysInMonth, JulianAndGregorianMonths) {
  struct TCase {
    int year, month, days;
  };
  const TCase cases[] = {{2024, 2, 29},  {2023, 2, 28},  {1900, 2, 28},  {2000, 2, 29},
                         {1500, 2, 29},  {-1, 2, 29},    {1582, 10, 31}, {2023, 4, 30},
                         {2026, 12, 31}, {-5000, 11, 30}};
  for (const TCase& c : cases)
    EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(HoursOfDay, EqualsTheCalendarDatesHours) {
  std::vector<double> moments = {NoValue, 0, 1e300, -1e300, -66.12, -66.1199, -66.2, -67, -1000};
  for (double jd : {0.0, 15.5, 16.5, 100.5, 2299160.5, 2299161.5, 2451545.0, 2453981.5}) {
    double t = (jd - 2415020) / 36525;
    for (double dt : {0.0, -1e-12, 1e-12, -3e-11, 3e-11, -1e-9, 1e-9}) moments.push_back(t + dt);
  }
  for (int i = 0; i < 40000; ++i) moments.push_back(-70 + i * 0.002617993877991494);
  for (double t : moments) {
    EXPECT_EQ(HoursOfDay(t), MomentToDate(t).Hours) << "moment " << t;
  }
}

// Years typed on the form may be any 32-bit integer; the dates that come back
// stay within reach of year arithmetic (year - 2009, 12 * year) in an int.
TEST(MomentToDate, AbsurdYearsAreClamped) {
  for (int year : {2147483647, -2147483647, -2147483647 - 1}) {
    TCalendarDate d = MomentToDate(DateToMoment(year, 1, 1, 0));
    EXPECT_LE(d.Year, 2'000'000'000);
    EXPECT_GE(d.Year, -2'000'000'001);
  }
  for (double t : {1e300, -1e300}) {
    TCalendarDate d = MomentToDate(t);
    EXPECT_LE(d.Year, 2'000'000'000);
    EXPECT_GE(d.Year, -2'000'000'001);
  }
}

TEST(PackedValues, ToDecimalAndBack) {
  struct TCase {
    double packed, decimal;
  };
  const TCase toDecimal[] = {
      {9.3045, 9.5125},           {-0.30, -0.5}, {9.75, 10.25}, {5.30, 5.5}, {-74.00, -74}, {0, 0},
      {12.0001, 12 + 1 / 3600.0},
  };
  for (const TCase& c : toDecimal) {
    EXPECT_NEAR(PackedToDecimal(c.packed), c.decimal, 1e-12) << c.packed;
  }
  const TCase toPacked[] = {
      {12.3045, 12.5125}, {0.5960, 0.9999},  // 59.64 s rounds to 60 and is not carried
      {-5.30, -5.5},      {0, 0},           {0.0002, 0.0005},  // 1.8 s rounds to 2 s
      {-0.5960, -0.9999},                                      // the sign is kept apart
  };
  for (const TCase& c : toPacked) {
    EXPECT_NEAR(static_cast<double>(DecimalToPacked(c.decimal)), c.packed, 1e-12) << c.decimal;
  }
  // Whole seconds survive the round trip.
  for (int s = 0; s < 86400; s += 37) {
    double decimal = s / 3600.0;
    EXPECT_NEAR(PackedToDecimal(DecimalToPacked(decimal)), decimal, 1e-9) << s;
  }
  // Out-of-range values saturate instead of overflowing.
  EXPECT_TRUE(std::isfinite(PackedToDecimal(1e300L)));
  EXPECT_EQ(PackedToDecimal(std::nan("")), 0);
}

TEST(BirthMomentUT, LocalTimeLessZone) {
  // 1990 June 15, 14:30 local in zone +5:30 is 09:00 UT.
  TMoment t = BirthMomentUT(1990, 6, 15, 14.30, 5.30);
  EXPECT_NEAR(t, DateToMoment(1990, 6, 15, 9.0), 1e-12);
  // West zones add hours: 20:00 at -5 is 01:00 UT the next day.
  EXPECT_NEAR(BirthMomentUT(1990, 6, 15, 20.0, -5.0), DateToMoment(1990, 6, 16, 1.0), 1e-12);
  EXPECT_DOUBLE_EQ(LatitudeOfChart(40.43), 40 + 43 / 60.0);
  EXPECT_DOUBLE_EQ(LongitudeOfChart(-74.0030), -(74 + 0.5 / 60));

  struct TChart {
    int Year = 1990, Month = 6, Day = 15;
    double LocalTime = 14.30, Zone = 5.30, Latitude = 40.43, Longitude = -74.0;
  } chart;
  EXPECT_EQ(BirthMomentUT(chart), t);
  EXPECT_EQ(LatitudeOfChart(chart), LatitudeOfChart(40.43));
  EXPECT_EQ(LongitudeOfChart(chart), -74.0);
}

constexpr double Second = 3.16880878125e-10;

TEST(DeltaT, TableAndPolynomial) {
  auto polynomial = [](double t) {
    return (0.41 + 1.2053 * t + 0.4992 * t * t) * DayInCenturies / 1440 - 29 * Second;
  };
  // 1900.0: Y = 1900 is not inside the table's open range.
  EXPECT_NEAR(DeltaT(0.0), polynomial(0.0), 1e-18);
  EXPECT_NEAR(DeltaT(0.5), 29 * Second, 1e-18);  // 1950.0
  // The year picks the table segment; the real moment interpolates in it.
  EXPECT_NEAR(DeltaT(0.76), 47.5 * Second, 1e-15);                         // 1976: 1975..1977
  EXPECT_NEAR(DeltaT(0.80), (49 + 3 * 3 / 4.0) * Second, 1e-15);           // 1980: last table year
  EXPECT_NEAR(DeltaT(0.8049), (49 + 3.49 * 3 / 4) * Second, 1e-15);        // rounds to 1980
  EXPECT_NEAR(DeltaT(0.8051), polynomial(0.8051), 1e-18);                  // rounds to 1981
  EXPECT_NEAR(DeltaT(0.0049), polynomial(0.0049), 1e-18);                  // rounds to 1900
  EXPECT_NEAR(DeltaT(0.0051), (0.51 * 7.256 / 5 - 4.22) * Second, 1e-15);  // 1901
  EXPECT_NEAR(DeltaT(0.81), polynomial(0.81), 1e-18);
  EXPECT_NEAR(DeltaT(-5), polynomial(-5), 1e-18);
  EXPECT_NEAR(ToEphemerisTime(0.5, TDeltaTRule::Classic), 0.5 + 29 * Second, 1e-15);

  // Moments far beyond any year number (the year of the table lookup would
  // pass the 64-bit range) take the parabola; not-a-number stays one.
  for (double t : {9.3e16, -9.3e16, 1e300, -1e300}) {
    EXPECT_DOUBLE_EQ(DeltaT(t), polynomial(t)) << t;
  }
  EXPECT_TRUE(std::isnan(DeltaT(std::nan(""))));
}

TEST(AyanamsaAt, TellingValuesAndEnds) {
  EXPECT_NEAR(AyanamsaAt(0.0), 22.46, 0.001);  // Lahiri 1900
  EXPECT_NEAR(AyanamsaAt(0.5), 23.159, 0.001);
  EXPECT_NEAR(AyanamsaAt(0.0, 0), 23.344, 0.001);
  EXPECT_NEAR(AyanamsaAt(0.5, 0), 24.042, 0.001);
  // Held at the ends of the table.
  EXPECT_EQ(AyanamsaAt(-40), AyanamsaTable.front().Offsets[1]);
  EXPECT_EQ(AyanamsaAt(20), AyanamsaTable.back().Offsets[1]);
  // Every row's moment gives the row's value; halfway gives the mean.
  for (std::size_t i = 0; i + 1 < AyanamsaTable.size(); ++i) {
    const TAyanamsaRow& r = AyanamsaTable[i];
    const TAyanamsaRow& s = AyanamsaTable[i + 1];
    for (int column : {0, 1, 17}) {
      ASSERT_NEAR(AyanamsaAt(r.Moment, column), r.Offsets[column], 1e-12) << i;
      ASSERT_NEAR(AyanamsaAt(s.Moment, column), s.Offsets[column], 1e-12) << i;
      ASSERT_NEAR(AyanamsaAt((r.Moment + s.Moment) / 2, column),
                  (static_cast<double>(r.Offsets[column]) + s.Offsets[column]) / 2, 1e-9)
          << i;
    }
  }
  EXPECT_EQ(AyanamsaAt(std::nan("")), AyanamsaTable.front().Offsets[1]);
  EXPECT_EQ(AyanamsaAt(0.0, 18), 0);
  EXPECT_EQ(AyanamsaAt(0.0, -1), 0);
}

// The compiled table must be the table file, row by row.
TEST(AyanamsaTable, MatchesTheTableFile) {
  std::ifstream in(std::string(ORMI_SOURCE_DIR) + "/util/ayanamsa.tsv");
  ASSERT_TRUE(in) << "util/ayanamsa.tsv";
  std::string line;
  std::getline(in, line);
  std::istringstream header(line);
  std::string name;
  std::getline(header, name, '\t');
  EXPECT_EQ(name, "T");
  for (std::size_t k = 0; k < AyanamsaSystemCount; ++k) {
    std::getline(header, name, '\t');
    EXPECT_EQ(name, AyanamsaNames[k]);
  }
  std::size_t row = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    ASSERT_LT(row, AyanamsaTable.size());
    std::istringstream fields(line);
    std::string field;
    std::getline(fields, field, '\t');
    EXPECT_EQ(std::stod(field), AyanamsaTable[row].Moment) << "row " << row;
    for (std::size_t k = 0; k < AyanamsaSystemCount; ++k) {
      ASSERT_TRUE(std::getline(fields, field, '\t')) << "row " << row;
      EXPECT_EQ(std::stof(field), AyanamsaTable[row].Offsets[k]) << "row " << row << " col " << k;
    }
    ++row;
  }
  EXPECT_EQ(row, AyanamsaTable.size());
}

}  // namespace
}  // namespace ormi
