/*
 * Checks the choice of font code, the choice of day cell and the order of lines within a day. The
 * events are built by hand and placed in a January 2011 grid without phases, so a cell holds just
 * its day number line until a test adds to it. Expected strings begin with the raw font code as an
 * escape, which lets one comparison cover colour, emphasis, text and local time together.
 */
#include "calendar/event_lines.h"

#include <gtest/gtest.h>

#include "month/month_events.h"

namespace ormi {
namespace {

// Builds an aspect from plain numbers; the moment is left for the caller to set. In the cases
// below, bodies 0 to 6 are Sun, Moon, Mercury, Venus, Mars, Jupiter and Saturn, and 9 is Pluto.
TSingleEvent Aspect(int aspect, int chart1, int body1, int chart2, int body2) {
  TSingleEvent e;
  e.Kind = ekAspect;
  e.Chart1 = static_cast<std::uint8_t>(chart1);
  e.Body1 = static_cast<std::uint8_t>(body1);
  e.AspectPart.Aspect = static_cast<std::uint8_t>(aspect);
  e.AspectPart.Chart2 = static_cast<std::uint8_t>(chart2);
  e.AspectPart.Body2 = static_cast<std::uint8_t>(body2);
  return e;
}

constexpr int T = TransitChartSource;
constexpr int N = NatalChartSource;

TEST(EventFont, ColourAndEmphasis) {
  // Bodies 6 and 0 would matter for colour and emphasis in an aspect; the expected code 2 for both
  // events shows that the kind decides first.
  TSingleEvent ingress;
  ingress.Kind = ekIngress;
  ingress.Body1 = 6;
  TSingleEvent station;
  station.Kind = ekStation;
  station.Body1 = 0;
  struct TCase {
    const char* what;
    TSingleEvent event;
    int font;
  };
  // The expected code is 2 plus the colour, or 6 plus the colour when emphasised. The first case
  // is a square (1) to the natal Sun (emphasised), hence 7; the sextile of the transiting Sun is 6
  // + 2 = 8.
  const TCase cases[] = {
      {"transit Mars square natal Sun", Aspect(3, T, 4, N, 0), 7},
      {"transit Venus trine transit Jupiter", Aspect(4, T, 3, T, 5), 4},
      {"transit Saturn enters a sign", ingress, 2},
      {"transit Sun station is no aspect", station, 2},
      {"transit Mars conjunct natal Venus", Aspect(1, T, 4, N, 3), 3},
      {"transit Venus conjunct natal Mars", Aspect(1, T, 3, N, 4), 4},
      {"transit Venus conjunct transit Pluto", Aspect(1, T, 3, T, 9), 3},
      {"transit Moon opposite natal Moon", Aspect(5, T, 1, N, 1), 7},
      {"transit Sun sextile natal Jupiter", Aspect(2, T, 0, N, 5), 8},
      {"transit Jupiter semisquare natal Saturn", Aspect(8, T, 5, N, 6), 3},
      {"transit Mercury quincunx natal Mars", Aspect(7, T, 2, N, 4), 2},
      {"transit Moon quintile natal Sun", Aspect(10, T, 1, N, 0), 6},
      {"transit Moon semisextile transit Sun", Aspect(6, T, 1, T, 0), 8},
      {"transit Moon trine transit Mars", Aspect(4, T, 1, T, 4), 4},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(EventFontCode(EventColour(c.event), EventEmphasis(c.event)), c.font) << c.what;
  // Colours outside 0 to 2 give code 0 whether or not emphasis is set.
  EXPECT_EQ(EventFontCode(3, false), 0);
  EXPECT_EQ(EventFontCode(-1, true), 0);
}

// January 2011 at 5 W with the Moon's phases left out.
TMonthGrid January() {
  return BuildMonthGrid(2011, 1, -5, false, [](int, TMoment) { return 0.0; });
}

const TCellLines& Day(const TMonthGrid& g, int day) {
  return g.MonthTable.Cells(g.DayCells[day].Col, g.DayCells[day].Row);
}

TEST(PlaceEventLine, LocalDayAndText) {
  TMonthGrid g = January();
  // 2011-01-10 14:05 UT is 09:05 AM at 5 W.
  EXPECT_TRUE(PlaceEventLine(g, "TRS (MARS)!", 1, true, DateToMoment(2011, 1, 10, 14 + 5 / 60.0)));
  // The day number line comes first, so the event is the second entry.
  ASSERT_EQ(Day(g, 10).size(), 2u);
  EXPECT_EQ(Day(g, 10)[1], "\x07 TRS MARS! 09:05 AM");

  // 03:00 UT on the 1st is still December 31st locally; Feb 1st 04:00 UT is January 31st.
  EXPECT_FALSE(PlaceEventLine(g, "x", 0, false, DateToMoment(2011, 1, 1, 3.0)));
  EXPECT_TRUE(PlaceEventLine(g, "y", 2, false, DateToMoment(2011, 2, 1, 4.0)));
  EXPECT_EQ(Day(g, 31).back(), "\x04 y 11:00 PM");
  // Still the number line alone: the refused event left no trace in day 1.
  EXPECT_EQ(Day(g, 1).size(), 1u);

  // A typed year 0 is 1 BC, whose days the grid shows: its events belong there.
  TMonthGrid bc = BuildMonthGrid(0, 6, 0, false, [](int, TMoment) { return 0.0; });
  // The grid is asked for year 0, but the moment needs year -1 for the same 1 BC.
  EXPECT_TRUE(PlaceEventLine(bc, "z", 0, false, DateToMoment(-1, 6, 10, 12.0)));
  EXPECT_EQ(Day(bc, 10).back(), "\x02 z 12:00 PM");
}

TEST(PlaceMonthEvents, VoidOfCourseFollowsItsAspect) {
  TMonthEvents events;
  auto add = [&](TMoment t, bool visible, bool startsVoid, const char* text) {
    TMonthEvent m;
    // A square from the transiting Moon to natal Saturn is red without emphasis, so each visible
    // line below carries code 3.
    m.Event = Aspect(3, T, 1, N, 6);
    m.Event.Moment = t;
    m.Visible = visible;
    m.Text = text;
    m.StartsVoid = startsVoid;
    events.Events.push_back(m);
  };
  // 17:00 UT less five hours; the later events follow at one-hour steps.
  const TMoment noon = DateToMoment(2011, 1, 12, 17.0);  // 12:00 PM local
  add(noon, true, false, "A");
  add(noon + DayInCenturies / 24, true, true, "B");  // a visible aspect begins the period
  add(noon + DayInCenturies / 12, true, false, "C");
  add(noon + DayInCenturies / 8, false, true, "");  // an invisible one still marks it

  TMonthGrid g = January();
  PlaceMonthEvents(g, events, true);
  // Event B gives two lines at 01:00 PM, its own and then the void line in code 6 (black,
  // emphasised). The hidden event at 03:00 PM gives the void line alone.
  const std::vector<std::string> expected = {"\x01  12",        "\x03 A 12:00 PM",
                                             "\x03 B 01:00 PM", "\x06 VOID COURSE 01:00 PM",
                                             "\x03 C 02:00 PM", "\x06 VOID COURSE 03:00 PM"};
  EXPECT_EQ(Day(g, 12), expected);

  TMonthGrid without = January();
  PlaceMonthEvents(without, events, false);
  // The number line and A, B and C remain; the hidden event now adds nothing.
  EXPECT_EQ(Day(without, 12).size(), 4u);
}

}  // namespace
}  // namespace ormi
