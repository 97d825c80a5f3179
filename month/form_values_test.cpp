/*
 * Checks the path from form to calculation inputs: defaults for a given date, the parsing of good
 * and unreadable texts, the house system by latitude, the birth chart's fields, and the supported
 * range of years. Most cases start from a default TFormValues, change a few controls and compare
 * what ReadForm or a function fed by its reading gives. Dates are passed in rather than taken from
 * the clock, so the results don't depend on the day of the run.
 */
#include "month/form_values.h"

#include <gtest/gtest.h>

#include "astro/calc_context.h"
#include "astro/chart_record.h"
#include "astro/supported_moments.h"

namespace ormi {
namespace {

TEST(FormDefaultsTest, TodayOnTheTwelveHourClock) {
  struct TCase {
    TLocalDateTime now;
    const char* time;
    int pm;
  };
  // Hours 0 and 12 are the turning points: both show as 12, the first with AM and the second with
  // PM. The minutes 7 and 5 check the leading zero.
  const TCase cases[] = {
      {{2026, 3, 5, 14, 7}, "2:07", 1},   {{2026, 3, 5, 0, 30}, "12:30", 0},
      {{2026, 3, 5, 12, 15}, "12:15", 1}, {{2026, 3, 5, 9, 5}, "9:05", 0},
      {{2026, 3, 5, 23, 59}, "11:59", 1},
  };
  for (const auto& c : cases) {
    const TFormValues f = FormDefaults(c.now);
    EXPECT_EQ(f.BirthTime, c.time);
    EXPECT_EQ(f.BirthAmPm, c.pm) << c.time;
  }
  const TFormValues f = FormDefaults({2026, 3, 5, 14, 7});
  EXPECT_EQ(f.BirthYear, "2026");
  EXPECT_EQ(f.CalendarYear, "2026");
  EXPECT_EQ(f.BirthMonth, 2);  // Mar
  EXPECT_EQ(f.CalendarMonth, 2);
  EXPECT_EQ(f.BirthDay, "5");
  // The stored defaults of the other controls stay.
  EXPECT_EQ(f.Latitude, "40.43");
  EXPECT_EQ(f.LongitudeSide, 1);
  EXPECT_EQ(f.Zone, "5");
  EXPECT_EQ(f.CurrentZoneSide, 1);
  EXPECT_TRUE(f.NatalTransit && f.SignIngress && f.VoidOfCourse && f.Ptolemy && f.MoonPhases);
  EXPECT_FALSE(f.TransitTransit || f.HouseIngress || f.Aspects30150);
}

TEST(ReadFormTest, ParsesAsTheCalculationDoes) {
  // The year 2031 differs from every stored default, so a calendar year taken from `now` by
  // mistake would show up.
  const TLocalDateTime now{2031, 7, 4, 10, 0};
  const TFormReading d = ReadForm(TFormValues{}, now);
  EXPECT_EQ(d.BirthYear, 2006);
  EXPECT_EQ(d.BirthMonth, 10);
  EXPECT_EQ(d.BirthDay, 1);
  EXPECT_DOUBLE_EQ(d.BirthTime, 9.0);
  EXPECT_DOUBLE_EQ(d.Latitude, 40.43);
  EXPECT_DOUBLE_EQ(d.Longitude, -74.0);
  EXPECT_DOUBLE_EQ(d.Zone, -5.0);
  EXPECT_DOUBLE_EQ(d.CurrentZone, -5.0);
  EXPECT_EQ(d.CalendarYear, 2006);
  EXPECT_EQ(d.CalendarMonth, 10);
  EXPECT_EQ(d.MinFontHeight, 6);
  EXPECT_EQ(d.StartPictureWidth, 900);
  EXPECT_EQ(d.HouseSystem, 1);
  EXPECT_FALSE(d.ApparentPositions);
  EXPECT_FALSE(d.TopocentricPositions);

  TFormValues f;
  f.BirthYear = "abc";
  f.BirthDay = "x";
  f.BirthTime = "";
  // Partly numeric text must not be read as 20; it falls back to the year of `now`.
  f.CalendarYear = "20x6";
  // A colon with spaces around it reads like the point in "40.43", and side 1 then makes it south.
  f.Latitude = "40 : 43";
  f.LatitudeSide = 1;
  f.Longitude = "oops";
  f.FontSize = 0;
  f.PictureSize = 3;
  f.Apparent = 1;
  f.Topocentric = 1;
  TFormReading r = ReadForm(f, now);
  EXPECT_EQ(r.BirthYear, 2006);
  EXPECT_EQ(r.BirthDay, 1);
  EXPECT_DOUBLE_EQ(r.BirthTime, 0.0);  // 12.0 with AM is midnight
  EXPECT_EQ(r.CalendarYear, 2031);     // the current year
  EXPECT_DOUBLE_EQ(r.Latitude, -40.43);
  EXPECT_DOUBLE_EQ(r.Longitude, 0.0);
  EXPECT_EQ(r.MinFontHeight, 5);
  EXPECT_EQ(r.StartPictureWidth, 1800);
  EXPECT_TRUE(r.ApparentPositions);
  EXPECT_TRUE(r.TopocentricPositions);
  // The time text is still empty, so this is the fallback 12.0 again, now kept as noon.
  f.BirthAmPm = 1;
  EXPECT_DOUBLE_EQ(ReadForm(f, now).BirthTime, 12.0);
  // An index beyond the three sizes gives 0, not the nearest size.
  f.FontSize = 7;
  EXPECT_EQ(ReadForm(f, now).MinFontHeight, 0);
}

TEST(ReadFormTest, HighLatitudesUseEqualHouses) {
  struct TCase {
    const char* latitude;
    int side;
    int houseSystem;
  };
  // The values are packed, so 66.59 is one minute short of 67 degrees. The southern 67.30 shows
  // that the distance from the equator counts, not the sign.
  const TCase cases[] = {{"67.00", 0, 1}, {"67.01", 0, 5}, {"67.30", 1, 5}, {"66.59", 1, 1}};
  for (const auto& c : cases) {
    TFormValues f;
    f.Latitude = c.latitude;
    f.LatitudeSide = c.side;
    // The empty braces give a default date; it has no effect here because the form's calendar year
    // is readable.
    const TFormReading r = ReadForm(f, {});
    EXPECT_EQ(r.HouseSystem, c.houseSystem) << c.latitude;
    TCalcContext context;
    ApplyCalcOptions(r, context);
    EXPECT_EQ(context.HouseSystem, c.houseSystem);
    EXPECT_EQ(context.ApparentPositions, 0);
  }
}

TEST(ReadFormTest, BirthChartInputsAndMonthStart) {
  TFormValues f;
  f.BirthTime = "1:15";
  f.BirthAmPm = 1;
  const TFormReading r = ReadForm(f, {});
  TChartRecord chart;
  // Every slot on and a nonzero Flag show that FillBirthChart resets old contents instead of
  // adding to them.
  chart.Enabled.fill(1);
  chart.Flag = 3;
  FillBirthChart(r, chart);
  for (int slot = 0; slot < SlotCount; ++slot) {
    // Slots 0 to 9 are the Sun to Pluto, 18 to 30 the twelve cusps and the North Node; 10 to 17
    // must have been switched off.
    const bool on = slot <= 9 || (slot >= 18 && slot <= 30);
    EXPECT_EQ(chart.Enabled[std::size_t(slot)], on ? 1 : 0) << slot;
  }
  EXPECT_EQ(chart.Name.view(), "No Name 1");
  EXPECT_EQ(chart.Year, 2006);
  EXPECT_EQ(chart.Month, 10);
  EXPECT_EQ(chart.Day, 1);
  // 1:15 PM stays packed as 13.15; a decimal hour would be 13.25.
  EXPECT_DOUBLE_EQ(chart.LocalTime, 13.15);
  EXPECT_DOUBLE_EQ(chart.Zone, -5.0);
  EXPECT_EQ(chart.Flag, 0);
  // Local midnight of 1 October at 5 h west is 05:00 universal time.
  EXPECT_NEAR(MonthStartMoment(r), DateToMoment(2006, 10, 1, 5), 1e-12);
}

TEST(CheckSupportedReadingTest, DatesOutsideTheSupportedYearsAreErrorsNamingTheField) {
  struct TCase {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*set)(TFormValues&);
    const char* field;  // empty: the reading stands
  };
  const TCase cases[] = {
      {"birth year 1000000", [](TFormValues& f) { f.BirthYear = "1000000"; }, "birth"},
      {"birth year 100000", [](TFormValues& f) { f.BirthYear = "100000"; }, "birth"},
      {"birth year -1501", [](TFormValues& f) { f.BirthYear = "-1501"; }, "birth"},
      {"birth day 10^9", [](TFormValues& f) { f.BirthDay = "1000000000"; }, "birth"},
      {"birth zone 10^9 h", [](TFormValues& f) { f.Zone = "1e9"; }, "birth"},
      {"calendar year 99999999", [](TFormValues& f) { f.CalendarYear = "99999999"; }, "calendar"},
      {"calendar year 3501", [](TFormValues& f) { f.CalendarYear = "3501"; }, "calendar"},
      {"current zone 10^9 h", [](TFormValues& f) { f.CurrentZone = "1e9"; }, "calendar"},
      // The edges themselves, in the zones farthest east and west.
      {"first birth",
       [](TFormValues& f) {
         // 12:00 with the default AM is midnight, and 14 hours east puts it at 10:00 universal
         // time on 31 December of the year before, which must still pass.
         f.BirthYear = "-1500";
         f.BirthMonth = 0;
         f.BirthTime = "12:00";
         f.Zone = "14";
         f.ZoneSide = 0;
       },
       ""},
      {"last birth",
       [](TFormValues& f) {
         // 23:59 at 12 hours west (the default side) is 11:59 universal time on 1 January 3501,
         // still accepted.
         f.BirthYear = "3500";
         f.BirthMonth = 11;
         f.BirthDay = "31";
         f.BirthTime = "11:59";
         f.BirthAmPm = 1;
         f.Zone = "12";
       },
       ""},
      {"first month",
       [](TFormValues& f) {
         // The search window opens a day before local midnight, so the earliest moment tested is
         // 10:00 universal time on 30 December of the year before.
         f.CalendarYear = "-1500";
         f.CalendarMonth = 0;
         f.CurrentZone = "14";
         f.CurrentZoneSide = 0;
       },
       ""},
      {"last month",
       [](TFormValues& f) {
         // Local midnight is 12:00 universal time on 1 December; 35 days later is 5 January 3501,
         // which must pass too.
         f.CalendarYear = "3500";
         f.CalendarMonth = 11;
         f.CurrentZone = "12";
       },
       ""},
  };
  for (const TCase& c : cases) {
    // A fresh form for each row keeps its other fields at October 2006, so only the changed field
    // can cause the error.
    TFormValues f;
    c.set(f);
    if (!*c.field) {
      EXPECT_NO_THROW(CheckSupportedReading(ReadForm(f, {}))) << c.what;
      continue;
    }
    try {
      CheckSupportedReading(ReadForm(f, {}));
      // This records a failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "no error for " << c.what;
    } catch (const TMomentRangeError& e) {
      const std::string message = e.what();
      // The word sought tells the birth check's message from the calendar month's.
      EXPECT_NE(message.find(c.field), std::string::npos) << message;
      EXPECT_NE(message.find("-1500 to 3500"), std::string::npos) << message;
    }
  }
  // Reading alone refuses nothing: the town list reads the birth date of any form.
  TFormValues f;
  // The year comes back exactly as typed, since the range is tested in CheckSupportedReading and
  // not while reading.
  f.CalendarYear = "99999999";
  EXPECT_EQ(ReadForm(f, {}).CalendarYear, 99999999);
}

}  // namespace
}  // namespace ormi
