/*
 * Runs tables of inputs against the expected texts and numbers of the reading and writing
 * functions, streaming the input into the failure message so that the failing row can be found.
 * The rows sit mostly at the edges: carries at 60, noon and midnight, sign boundaries, and changes
 * of unit or precision. Expected texts hold the degree sign and glyphs as single bytes, so they
 * must not be rewritten in UTF-8.
 */
#include "util/texts.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace ormi {
namespace {

// Kept as a separate string because a hex escape takes in all hex digits after it: "\xB007" would
// be read as one escape and not as the sign followed by 07.
const std::string Deg = "\xB0";

TEST(ParseReal, StrictGrammarWithCommaFallback) {
  struct TCase {
    const char* text;
    bool ok;
    double value;
  };
  // Failed rows expect 7, the fallback passed below, which shows that it is handed back unchanged.
  // "9,30,5" fails because only its first comma becomes a point. "1e999" fits the grammar but not
  // the range of a double.
  const TCase cases[] = {
      {"9.30", true, 9.30}, {"9,30", true, 9.30}, {"-1.5e2", true, -150}, {"+3", true, 3},
      {"9.30.5", false, 7}, {"9,30,5", false, 7}, {"abc", false, 7},      {"", false, 7},
      {"nan", false, 7},    {"inf", false, 7},    {"0x1A", false, 7},     {" 9.5", false, 7},
      {"9.5 ", false, 7},   {"1e999", false, 7},  {"infinity", false, 7}, {"9.", true, 9},
  };
  for (const TCase& c : cases) {
    TParsedReal r = ParseReal(c.text, 7);
    EXPECT_EQ(r.Ok, c.ok) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(r.Value, c.value) << '"' << c.text << '"';
  }
}

TEST(BirthTime, TypedTimeWithAmPm) {
  struct TCase {
    const char* text;
    int choice;
    double packed;
  };
  // Rows go through both functions, as a caller would chain them. An unreadable text becomes 12.0
  // first, hence 0 with AM and 12 with PM. "9:30:15" turns into "9.30:15", which the grammar
  // rejects.
  const TCase cases[] = {
      {"12:00", ChoiceAm, 0.0}, {"12:00", ChoicePm, 12.0},  {"abc", ChoiceAm, 0.0},
      {"abc", ChoicePm, 12.0},  {"12:30", ChoiceAm, 0.30},  {"12:30", ChoicePm, 12.30},
      {"1:00", ChoicePm, 13.0}, {"13:00", ChoiceAm, 1.0},   {"13:00", ChoicePm, 13.0},
      {"9,30", ChoiceAm, 9.30}, {"9.30.5", ChoiceAm, 0.0},  {" 9 : 30 ", ChoiceAm, 9.30},
      {"9:5", ChoiceAm, 9.5},   {"9:30:15", ChoiceAm, 0.0},  // a second ':' is unreadable
  };
  for (const TCase& c : cases) {
    // A tolerance is needed because 12.30 - 12 in binary is not exactly the double 0.30.
    EXPECT_NEAR(ApplyAmPm(c.choice, ReadTimeOfDayText(c.text)), c.packed, 1e-12)
        << c.text << " " << c.choice;
  }
}

TEST(To12Hour, NoonAndMidnightShowAsTwelve) {
  struct TCase {
    double hours;
    bool pm;
    double shown;
  };
  // These are decimal hours, not packed ones: 12.25 is a quarter past twelve. The rows lie on both
  // sides of noon and of the lift from below 1 to 12.
  const TCase cases[] = {{0.5, false, 12.5},    {12.25, true, 12.25}, {13, true, 1},
                         {11.99, false, 11.99}, {23.5, true, 11.5},   {1, false, 1}};
  for (const TCase& c : cases) {
    T12Hour h = To12Hour(c.hours);
    EXPECT_EQ(h.Pm, c.pm) << c.hours;
    EXPECT_DOUBLE_EQ(h.Hours, c.shown) << c.hours;
  }
}

TEST(Coordinates, ReadAndWrite) {
  EXPECT_DOUBLE_EQ(ReadCoordinateText("40.43", 0), 40.43);
  // The blanks around the colon must go as well, or the strict grammar would reject the text.
  EXPECT_DOUBLE_EQ(ReadCoordinateText("40 : 43", 0), 40.43);
  EXPECT_DOUBLE_EQ(ReadCoordinateText("74.00", 1), -74.0);
  EXPECT_DOUBLE_EQ(ReadCoordinateText("5", 1), -5);
  // The comma passes only on the second attempt of ParseReal.
  EXPECT_DOUBLE_EQ(ReadCoordinateText("12,5", 0), 12.5);
  EXPECT_DOUBLE_EQ(ReadCoordinateText("north", 0), 0);

  struct TCase {
    double packed;
    const char* text;
    int choice;
  };
  // Zero and the negatives take the second entry. 179.99999 rounds up to 180 at four decimals,
  // while the choice comes from the unrounded value.
  const TCase cases[] = {{40.43, "40.4300", 0},
                         {-74, "74.0000", 1},
                         {0, "0.0000", 1},
                         {-0.3, "0.3000", 1},
                         {179.99999, "180.0000", 0}};
  for (const TCase& c : cases) {
    TCoordinateText t = WriteCoordinateText(c.packed);
    EXPECT_EQ(t.Text, c.text) << c.packed;
    EXPECT_EQ(t.ChoiceIndex, c.choice) << c.packed;
  }
}

TEST(TimeOfDayText, MinuteCarryAndTwelveHourClock) {
  struct TCase {
    int h, m, s;
    const char* text;
  };
  // 10:59:45 carries into the hour, 23:59:40 carries past midnight to 12 AM, and 11:59:31 moves
  // from AM to PM by rounding alone. 9:04:29 is just short of the half minute and stays.
  const TCase cases[] = {
      {10, 59, 45, "11:00 AM"}, {23, 59, 40, "12:00 AM"}, {12, 15, 0, "12:15 PM"},
      {0, 5, 0, "12:05 AM"},    {9, 5, 0, "09:05 AM"},    {11, 59, 31, "12:00 PM"},
      {13, 0, 0, "01:00 PM"},   {9, 4, 29, "09:04 AM"},   {21, 30, 31, "09:31 PM"},
  };
  for (const TCase& c : cases) {
    double hours = c.h + c.m / 60.0 + c.s / 3600.0;
    // With zone 0 the text should give back the hours put in here, rounded to the minute.
    TMoment t = DateToMoment(2006, 5, 17, hours);
    EXPECT_EQ(TimeOfDayText(0, t), c.text) << c.h << ":" << c.m << ":" << c.s;
  }
  // The zone moves the moment to local time: 07:05 UT at +2 is 09:05.
  EXPECT_EQ(TimeOfDayText(2, DateToMoment(2006, 5, 17, 7 + 5 / 60.0)), "09:05 AM");
  // 3:30 less five and a half hours falls on the day before, at 22:00.
  EXPECT_EQ(TimeOfDayText(-5.5, DateToMoment(2006, 5, 17, 3.5)), "10:00 PM");
}

TEST(AngleText, Modes) {
  struct TCase {
    int mode;
    double x;
    std::string text;
  };
  // 5.1234 degrees is 5 degrees 7 minutes 24.24 seconds, which serves several modes. In mode 1
  // zero minutes are left out, so 5.9999 rounds to a bare "06" with its sign. Mode 5 does not
  // exist and infinity fails the size bound, so both give nothing.
  const TCase cases[] = {
      {10, 123.4, "124" + Deg},
      {10, 5.1234, "05" + Deg + "07'"},
      {1, 5.9999, "06" + Deg},
      {1, 12.0, "12" + Deg},
      {10, 0.2, "00" + Deg + "12'00\""},
      {10, -0.2, "-00" + Deg + "12'00\""},
      {10, 0, "0" + Deg},
      {4, 0, "0deg"},
      {0, 0, "0" + Deg},
      {2, 5.1234, "05" + Deg + "07'24\""},
      {2, 1.0 - 0.006 / 3600, "01" + Deg + "00'00\""},  // 59.994" carries to the degree
      {3, 0.005, "00" + Deg + "00'18.00\""},
      {10, 0.005, "00" + Deg + "00'18.00\""},  // at most 30": hundredths
      {4, 5.1234, "05deg07m24s"},
      {4, -5.1234, "-05deg07m24s"},
      {5, 1, ""},
      {10, std::numeric_limits<double>::infinity(), ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(AngleText(c.mode, c.x), c.text) << c.mode << " " << c.x;
}

TEST(AngleText, AnglesNearAndBeyondTheIntegerRangeGiveAnEmptyText) {
  // The degree count and its carries (rounded minutes, the ordinal degree)
  // would pass the largest int here; no calculation makes such an angle.
  for (double x : {2147483647.5, 2147483647.9999, -2147483647.9999, 2147483648.0, 4e9, 1e300}) {
    // Mode 10 is included since the size bound has to apply before a mode is chosen, and the
    // negative value since the bound is on the absolute angle.
    for (int mode : {0, 1, 2, 3, 4, 10}) EXPECT_EQ(AngleText(mode, x), "") << mode << " " << x;
  }
  EXPECT_EQ(AngleText(0, 999999998.2), "999999999" + Deg);  // still written below the bound
}

TEST(ZodiacText, Modes) {
  // One byte each, matching entries 3 and 12 of SignGlyphs.
  const std::string gemini(1, '\xAA');  // 170
  const std::string pisces(1, '\xC6');  // 198
  struct TCase {
    int mode;
    double x;
    std::string text;
  };
  // 75.12 is two whole signs of 30 and 15.12 degrees, or 15 degrees 7 minutes 12 seconds in the
  // third. 400 is capped at 360 without the added hundredth of a second, so it splits to zero and
  // prints "0"; -30 gets the addition, so its split is not zero and it prints "00".
  const TCase cases[] = {
      {101, 75.12, "15" + Deg + "07' GEM"},
      {100, 75.12, "16" + Deg + " GEM"},
      {4, 75.12, "16" + gemini},
      {5, 75.12, "15" + gemini + "07"},
      {6, 75.12, "15" + Deg + gemini + "07'"},
      {1, 75.12, "15" + Deg + "07' " + gemini},
      {102, 359.5, "29" + Deg + "30'00\" PIS"},
      {1, 359.5, "29" + Deg + "30' " + pisces},
      {103, 400, "0" + Deg + " AR"},  // beyond 360 counts as 360
      {1, -30, "00" + Deg + " " + pisces},
      {7, 10, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(ZodiacText(c.mode, c.x), c.text) << c.mode << " " << c.x;
}

TEST(DurationText, Ranges) {
  struct TCase {
    int mode;
    double days;
    const char* text;
  };
  // 2000 days is about 5.48 years and 1200 about 3.29, so they fall into the year and month
  // branches. 10.25 lies exactly between two one-decimal values and is expected as 10.2. 1 and
  // 1.0004 keep four decimals, unlike 3.
  const TCase cases[] = {
      {0, 2000, "5.5 y"},
      {1, 2000, "5.476 y"},
      {0, 1200, "39.4 m (1200.0 d)"},
      {1, 1200, "39.426 m (1200.00 d)"},
      {0, 3, "3 d"},
      {0, 1, "1.0000 d"},
      {0, 2.5, "2.5000 d"},
      {0, 10.25, "10.2 d"},
      {1, 10.25, "10.250 d"},
      {0, -3, "3 d"},
      {0, 0.5, "12 h: 0 m"},
      {0, 0.02, "28 m: 48 s"},
      {0, 0.001, "86.4 s"},
      {0, 0, "0.0 s"},
      {0, 1.0004, "1.0004 d"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DurationText(c.mode, c.days), c.text) << c.mode << " " << c.days;
  }
}

TEST(NumberText, TrailingZerosTrimmed) {
  struct TCase {
    double x;
    const char* text;
  };
  // The last row has a size below 0.0001 and gets ten decimals, yet still rounds to zero there;
  // its minus sign survives the trimming. 0.00012345 is above that bound and is cut to six
  // decimals.
  const TCase cases[] = {{0, "0.0"},
                         {0.00012345, "0.000123"},
                         {1234.5, "1234.5"},
                         {-2, "-2.0"},
                         {2.5, "2.5"},
                         {3, "3.0"},
                         {0.00001, "0.00001"},
                         {0.5, "0.5"},
                         {-0.000000000049, "-0.0"}};
  for (const TCase& c : cases) EXPECT_EQ(NumberText(c.x), c.text) << c.x;
}

TEST(OrdinalSuffix, FirstThreeAndTheRest) {
  EXPECT_EQ(OrdinalSuffix(1), "st");
  EXPECT_EQ(OrdinalSuffix(2), "nd");
  EXPECT_EQ(OrdinalSuffix(3), "rd");
  // The suffix follows the whole number and not its last digit, so 21 and 22 are expected with
  // "th".
  for (int n : {0, 4, 11, 12, 13, 21, 22, -1}) EXPECT_EQ(OrdinalSuffix(n), "th") << n;
}

}  // namespace
}  // namespace ormi
