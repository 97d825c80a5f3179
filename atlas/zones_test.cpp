#include "atlas/zones.h"

#include <gtest/gtest.h>

namespace ormi {
namespace {

constexpr double kEps = 1e-12;

TEST(Zones, ZoneWordsAndCodes) {
  struct TCase {
    const char* code;
    double longitude;
    bool ok;
    double zone;
    int kind;
  };
  const TCase cases[] = {
      {"5W00ST", 0, true, -5.00, 0},          {"5W00SZ", 0, true, -4.00, 1},
      {"1E00AR", 0, true, 2.00, 2},           {"0E00DZ", 0, true, 2.00, 3},
      {"2e30st", 0, true, 2.30, 0},           {"5W30SZ", 0, true, -4.30, 1},
      {"5W30XY", 0, true, -5.30, 0},           // unknown letters count as standard time
      {"0E00LM", 19.49, true, 1.1916, 4},      // 19°49' east is 1 h 19 min 16 s
      {"9E00LM", -74.00, true, -4.5560, 4},    // 4 h 55 min 59.88 s: seconds reach 60
      {"0E00LM", NoValue, false, NoValue, 0},  // no longitude, no mean time
      {"E00LM", 19.49, false, NoValue, 0},     // the zone word is still required
      {"5X00ST", 0, false, NoValue, 0},       {"5W0XST", 0, false, NoValue, 0},
      {"ST", 0, false, NoValue, 0},           {"", 0, false, NoValue, 0},
  };
  for (const TCase& c : cases) {
    TZoneValue z = ParseZoneCode(c.code, c.longitude);
    EXPECT_EQ(z.Ok, c.ok) << c.code;
    EXPECT_NEAR(z.Zone, c.zone, kEps) << c.code;
    if (c.ok) {
      EXPECT_EQ(z.Kind, c.kind) << c.code;
    }
  }

  EXPECT_NEAR(ParseZoneField("5w30").Zone, -5.30, kEps);
  EXPECT_NEAR(ParseZoneField("12E45").Zone, 12.45, kEps);
  for (const char* bad : {"12", "5W", "W30", "5E3X", ""})
    EXPECT_FALSE(ParseZoneField(bad).Ok) << bad;
}

TEST(Zones, RuleFieldsResolveReferencesInTheRuleLines) {
  const std::vector<std::string_view> lines = {"TIME11=7E00ST", "TIME1=0E00LM,1/1/1905 7E00ST",
                                               "TIME2=5E00ST=not part of it", "XTIME3=4E00ST"};
  struct TCase {
    const char* field;
    const char* rules;
  };
  const TCase cases[] = {
      {"TIME1", "0E00LM,1/1/1905 7E00ST"},  // TIME11= does not contain TIME1=
      {"time 1", "0E00LM,1/1/1905 7E00ST"},
      {"TIME 2", "5E00ST"},
      {"TIME3", "4E00ST"},
      {"TIME9", ""},
      {"1E00ST, 3/25/1945 2E00ST", "1E00ST, 3/25/1945 2E00ST"},  // a list stands as written
      {"", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(ZoneRulesOf(c.field, lines), c.rules) << c.field;
}

TEST(Zones, ZoneAtDateTakesTheLastChangeBeforeNoonOfTheDate) {
  struct TCase {
    const char* list;
    int year, month, day;
    double zone;
    int kind;  // starts at 7 to show when it is left unchanged
  };
  const TCase cases[] = {
      {"1E00ST, 3/25/1945 2E00ST", 1945, 3, 24, 1.00, 0},
      {"1E00ST, 3/25/1945 2E00ST", 1945, 3, 25, 1.00, 0},  // a change on the day applies next day
      {"1E00ST, 3/25/1945 2E00ST", 1945, 3, 26, 2.00, 0},
      {"1E00ST, 3/25/1945 2E00ST", 2020, 1, 1, 2.00, 0},
      {"0E00LM,1/1/1905 7E00ST,5/6/1978 8E00SZ", 1900, 6, 1, 7.0740, 4},
      {"0E00LM,1/1/1905 7E00ST,5/6/1978 8E00SZ", 1978, 5, 7, 9.00, 1},
      {"3E00SZ", 1800, 1, 1, 4.00, 7},  // one entry: its zone at any date, kind untouched
      {"3E00SZ", 2100, 1, 1, 4.00, 7},
      // Changes are taken from the last entry down, whatever their order.
      {"1E00ST, 1/1/1950 3E00ST, 1/1/1940 2E00ST", 1960, 1, 1, 2.00, 0},
      {"1E00ST, 1/1/1950 3E00ST, 1/1/1940 2E00ST", 1945, 1, 1, 2.00, 0},
      // Any unreadable entry: no zone, kind untouched.
      {"1E00ST, 3/25/19452E00ST", 1990, 1, 1, NoValue, 7},  // no blank before the code
      {"1E00ST, 3/25 2E00ST", 1990, 1, 1, NoValue, 7},
      {"1E00ST, 3/25/1945 2E00ST,", 1990, 1, 1, NoValue, 7},
      {"1E00ST, x/25/1945 2E00ST", 1990, 1, 1, NoValue, 7},
      {"1X00ST, 3/25/1945 2E00ST", 1990, 1, 1, NoValue, 7},
      {"", 1990, 1, 1, NoValue, 7},
  };
  for (const TCase& c : cases) {
    int kind = 7;
    double zone = ZoneAtDate(c.list, 106.55, DateToMoment(c.year, c.month, c.day, 12.0), kind);
    EXPECT_NEAR(zone, c.zone, kEps) << c.list << " " << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(kind, c.kind) << c.list << " " << c.year << "-" << c.month << "-" << c.day;
  }
}

}  // namespace
}  // namespace ormi
