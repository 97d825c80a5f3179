#include "calendar/month_grid.h"

#include <gtest/gtest.h>

namespace ormi {
namespace {

using namespace std::string_view_literals;

constexpr double Hour = DayInCenturies / 24;

// The Sun fixed at 0 degrees and the Moon moving 12 degrees a day, at
// `lon0` degrees at moment t0: phase boundaries every 3.75 days, exactly
// where linear interpolation puts them.
TBodyLongitude SteadyMoon(TMoment t0, double lon0) {
  return [=](int slot, TMoment t) {
    return slot == 0 ? 0.0 : lon0 + 12.0 * (t - t0) / DayInCenturies;
  };
}

TEST(Phase, NumbersAndNames) {
  struct TCase {
    double sun, moon;
    int phase;
  };
  const TCase cases[] = {{0, 0, 1},   {0, 44.999, 1}, {0, 45, 2},   {10, 100, 3},
                         {0, 180, 5}, {0, 359.9, 8},  {100, 90, 8}, {350, 10, 1}};
  for (const TCase& c : cases) EXPECT_EQ(PhaseNumber(c.sun, c.moon), c.phase) << c.moon;
  EXPECT_EQ(PhaseName(1), "NEW");
  EXPECT_EQ(PhaseName(3), "1ST QRT");
  EXPECT_EQ(PhaseName(8), "BALSAMIC");
  EXPECT_EQ(PhaseName(0), "0");
  EXPECT_EQ(PhaseName(9), "9");
}

TEST(MonthGrid, WeeksAndDayCells) {
  struct TCase {
    int year, month;
    int rows, lastDay;
    std::vector<std::tuple<int, int, int>> cells;  // day, column, row
  };
  const TCase cases[] = {
      // January 2011 starts on a Saturday: six week rows.
      {2011, 1, 8, 31, {{1, 6, 1}, {2, 0, 2}, {31, 1, 6}}},
      // February 2009 starts on a Sunday and has four week rows.
      {2009, 2, 6, 28, {{1, 0, 1}, {8, 0, 2}, {28, 6, 4}}},
      {2024, 2, 7, 29, {{1, 4, 1}, {29, 4, 5}}},
      {2026, 12, 7, 31, {{1, 2, 1}, {31, 4, 5}}},
  };
  for (const TCase& c : cases) {
    TMonthGrid g = BuildMonthGrid(c.year, c.month, -5, true, SteadyMoon(0, 0));
    EXPECT_EQ(g.MonthTable.ColCount(), 7);
    EXPECT_EQ(g.MonthTable.RowCount(), c.rows) << c.year << "-" << c.month;
    EXPECT_EQ(g.LastDay, c.lastDay);
    for (auto [day, col, row] : c.cells) {
      EXPECT_EQ(g.DayCells[day].Col, col) << day;
      EXPECT_EQ(g.DayCells[day].Row, row) << day;
      ASSERT_EQ(g.MonthTable.Cells(col, row).size(), 1u);
      EXPECT_EQ(g.MonthTable.Cells(col, row)[0].substr(0, 3 + std::to_string(day).size()),
                "\x01  " + std::to_string(day));
    }
    for (int col = 0; col < 7; ++col)  // the last row stays empty
      EXPECT_TRUE(g.MonthTable.Cells(col, c.rows - 1).empty());
    EXPECT_EQ(g.MonthTable.Cells(0, 0)[0], "\x00  Sun"sv);
    EXPECT_EQ(g.MonthTable.Cells(6, 0)[0], "\x00  Sat"sv);
  }
  // October 1582: Thursday the 4th (Julian) is followed by Friday the 15th
  // (Gregorian); the days between have no cell.
  TMonthGrid switchMonth = BuildMonthGrid(1582, 10, 0, true, SteadyMoon(0, 0));
  EXPECT_EQ(switchMonth.LastDay, 31);
  EXPECT_EQ(switchMonth.MonthTable.RowCount(), 6);
  const std::tuple<int, int, int> switchCells[] = {{1, 1, 1},  {4, 4, 1},  {15, 5, 1},
                                                   {16, 6, 1}, {17, 0, 2}, {31, 0, 4}};
  for (auto [day, col, row] : switchCells) {
    EXPECT_EQ(switchMonth.DayCells[day].Col, col) << day;
    EXPECT_EQ(switchMonth.DayCells[day].Row, row) << day;
    EXPECT_EQ(switchMonth.MonthTable.Cells(col, row)[0].substr(0, 3 + std::to_string(day).size()),
              "\x01  " + std::to_string(day));
  }
  for (int day = 5; day <= 14; ++day) EXPECT_EQ(switchMonth.DayCells[day].Row, 0) << day;
  std::vector<int> switchDays;
  for (const TDayPhase& p : MonthPhases(1582, 10, 0, SteadyMoon(0, 0))) switchDays.push_back(p.Day);
  ASSERT_EQ(switchDays.size(), 21u);
  EXPECT_EQ(switchDays[3], 4);
  EXPECT_EQ(switchDays[4], 15);
  EXPECT_EQ(switchDays.back(), 31);

  // A 30-day month leaves the cell of day 31 as it was.
  TMonthGrid april = BuildMonthGrid(2011, 4, 0, true, SteadyMoon(0, 0));
  EXPECT_EQ(april.LastDay, 30);
  EXPECT_EQ(april.DayCells[31].Col, 0);
  EXPECT_EQ(april.DayCells[31].Row, 0);
}

TEST(MonthGrid, PhaseLinesInTheCurrentZone) {
  // The elongation reaches 45 degrees at 2011-01-10 15:00 UT.
  const TMoment crossing = DateToMoment(2011, 1, 10, 15.0);
  const TBodyLongitude moon = SteadyMoon(crossing, 45);

  TMonthGrid g = BuildMonthGrid(2011, 1, -5, true, moon);  // 5 W: 10:00 AM local
  auto first = [&](int day) {
    return g.MonthTable.Cells(g.DayCells[day].Col, g.DayCells[day].Row)[0];
  };
  EXPECT_EQ(first(10),
            "\x01  10\x09\xf7"
            "CRESCENT\x5f 10:00 AM");
  EXPECT_EQ(first(9), "\x01  9\x05NEW\x5f");  // the phase at the end of the local day
  EXPECT_EQ(first(11),
            "\x01  11\x05"
            "CRESCENT\x5f");

  std::vector<TDayPhase> phases = MonthPhases(2011, 1, -5, moon);
  ASSERT_EQ(phases.size(), 31u);
  EXPECT_EQ(phases[9].Day, 10);
  EXPECT_TRUE(phases[9].Changes());
  EXPECT_NEAR(phases[9].Change, crossing, 1e-3 * Hour);
  EXPECT_FALSE(phases[8].Changes());
  EXPECT_EQ(phases[8].Change, NoValue);

  // Without "Moon Phases" the day holds its number only.
  TMonthGrid bare = BuildMonthGrid(2011, 1, -5, false, moon);
  EXPECT_EQ(bare.MonthTable.Cells(g.DayCells[10].Col, g.DayCells[10].Row)[0], "\x01  10");
}

TEST(MonthGrid, ZoneDecidesTheDayOfAChange) {
  // A boundary at 03:00 UT on the 10th is on the 9th at 5 W and on the 10th at zone 0.
  const TBodyLongitude moon = SteadyMoon(DateToMoment(2011, 1, 10, 3.0), 90);
  auto changeDays = [&](double zone) {
    std::vector<int> days;
    for (const TDayPhase& p : MonthPhases(2011, 1, zone, moon))
      if (p.Changes()) days.push_back(p.Day);
    return days;
  };
  std::vector<int> west = changeDays(-5);
  std::vector<int> utc = changeDays(0);
  EXPECT_NE(std::find(west.begin(), west.end(), 9), west.end());
  EXPECT_NE(std::find(utc.begin(), utc.end(), 10), utc.end());
  EXPECT_EQ(std::find(utc.begin(), utc.end(), 9), utc.end());
}

}  // namespace
}  // namespace ormi
