/*
 * Checks the glyph lines byte for byte, first for sets through GroupText, then for whole events.
 * Events built by the shared helpers pass through EventToDescription and then EventText, as the
 * helper Text does, so the line cases cover both steps together. The last test looks at the
 * request between the two steps. Expected texts are put together from named glyph bytes, and
 * spaces count, since complete strings are compared.
 */
#include "text/event_text.h"

#include <gtest/gtest.h>

#include <string>

#include "text/event_text_test_util.h"

namespace ormi {
namespace {

TEST(GroupTextTest, Sets) {
  // The ten planets and one more slot, to reach the "PLANETS AND " form.
  TPointSet planetsAndAsc = TPointSet::Range(0, 9);
  planetsAndAsc.Add(18);
  struct TCase {
    TPointSet set;
    int kind;
    std::string text;
  };
  // Besides the named groups, the table has near misses: signs {1, 5} lack 9 and so stay glyphs.
  // Aspect 24 has the same glyph as aspect 8, so a glyph alone does not always tell the aspect.
  const TCase cases[] = {
      {{}, GroupBodies, ""},
      {{4}, GroupBodies, Mars},
      {{0, 1, 27}, GroupBodies, Sun + Moon + G(155)},
      {TPointSet::Range(0, 9), GroupBodies, "PLANETS"},
      {planetsAndAsc, GroupBodies, "PLANETS AND " + Asc},
      {{3, 24}, GroupAspects, Square + G(215)},
      {{1, 5, 9}, GroupSigns, "FIRE SIGNS"},
      {TPointSet::Range(1, 12), GroupSigns, "ALL ZOD"},
      {{3, 6, 9, 12}, GroupSigns, "MUTABLE SIGNS"},
      {{1, 5}, GroupSigns, Aries + G(177)},
      {{3}, GroupHouses, House3},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupText(c.set, c.kind).view(), c.text) << c.text;
}

// Replaces the mode that came from the event, so one event can be written in either mode. The orb
// is always requested, which makes the mode 1 cases also prove that it is left out there.
std::string Text(const TSingleEvent& e, std::uint8_t mode = 1) {
  TSearchRequest d = EventToDescription(e);
  d.Mode = mode;
  return EventText(d, true, "MAXORB").str();
}

TEST(EventTextTest, Lines) {
  // Sign 12 with coordinate 8 and neither house nor direction filter: the conditions for " RISES"
  // in mode 1.
  TSingleEvent mundane = Ingress(4, {12}, {});
  mundane.IngressPart.Coordinate = 8;
  // Coordinate 5 is "DECLIN"; the expected line shows it ahead of " FIRST".
  TSingleEvent first = Ingress(4, {1}, {});
  first.IngressPart.DirectionFilter = 1;
  first.IngressPart.Coordinate = 5;
  // The filter on sign 2 must end up inside the first body's parentheses, with its own blanks
  // kept: hence " ) ) (" in the expected text.
  TSingleEvent filtered = Aspect(4, 3, 0, 0);
  filtered.AspectPart.Filter1.Signs.Add(2);
  // Direction and harmonic together fix their order, " BACK" before " H5".
  TSingleEvent harmonic = Aspect(4, 3, 0, 0);
  harmonic.AspectPart.Harmonic = 5;
  harmonic.AspectPart.DirectionFilter = 2;
  struct TCase {
    const char* what;
    TSingleEvent event;
    std::uint8_t mode;
    std::string text;
  };
  const TCase cases[] = {
      {"sign ingress", Ingress(4, {1}, {}), 1, "TRANS (" + Mars + ")" + Conn + "(" + Aries + ")"},
      {"house ingress", Ingress(4, {}, {3}), 1, "TRANS (" + Mars + ")" + Conn + "(" + House3 + ")"},
      {"sign and house", Ingress(1, {2}, {3}), 1,
       "TRANS (" + Moon + ")" + Conn + "(" + Taurus + ") OR (" + House3 + ")"},
      {"nothing entered", Ingress(4, {}, {}), 1, ""},
      {"mode 0 connector", Ingress(4, {1}, {}), 0,
       "TRANS (" + Mars + ")" + G(246) + "(" + Aries + ")"},
      {"rising in mundo", mundane, 1, Mars + " RISES"},
      {"coordinate and direction", first, 1,
       "TRANS (" + Mars + ")" + Conn + "(" + Aries + ")  DECLIN FIRST"},
      {"turns retrograde", Station(2, 2), 1, "TRANS (" + G(97) + ") " + Conn + "(#)"},
      {"turns direct", Station(2, 1), 1, "TRANS (" + G(97) + ") " + Conn + "(D)"},
      {"both stations", Station(2, 3), 1, "TRANS (" + G(97) + ") " + Conn + "(D,#)"},
      {"both stations, mode 0", Station(2, 3), 0, "TRANS (" + G(97) + ") "},
      {"natal aspect", Aspect(4, 3, 0, 0), 1,
       "TRANS(" + Mars + ") (" + Square + ") (" + Sun + ")" + Conn + "!"},
      {"transit aspect", Aspect(3, 4, 1, 5), 1,
       "TRANS(" + Venus + ") (" + Trine + ") TRANS(" + Jupiter + ")" + Conn + "!"},
      {"orb in mode 0", Aspect(4, 3, 0, 0), 0,
       "TRANS(" + Mars + ") (" + Square + ") (" + Sun + ")  MAXORB 06" + G(176)},
      {"no aspect", Aspect(4, 0, 0, 0), 1, ""},
      {"body filter", filtered, 1,
       "TRANS(" + Mars + " (IN " + Taurus + " ) ) (" + Square + ") (" + Sun + ")" + Conn + "!"},
      {"harmonic", harmonic, 1,
       "TRANS(" + Mars + ") (" + Square + ") (" + Sun + ")" + Conn + "! BACK H5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.event, c.mode), c.text) << c.what;

  // Only the applying bit is set, and the mode is 0 because mode 1 does not write phases. The word
  // must stand before the orb.
  TSingleEvent applying = Aspect(4, 3, 0, 0);
  applying.AspectPart.AspectPhases.Add(0);
  EXPECT_EQ(Text(applying, 0),
            "TRANS(" + Mars + ") (" + Square + ") (" + Sun + ") APPLY  MAXORB 06" + G(176));
}

// Each set must hold exactly the event's own member, while the orb is carried over unchanged, so
// an exact comparison is fine.
TEST(EventTextTest, DescriptionNarrowsToTheEvent) {
  const TSingleEvent e = Aspect(4, 3, 0, 27);
  const TSearchRequest d = EventToDescription(e);
  EXPECT_EQ(d.Candidates1, TPointSet{4});
  EXPECT_EQ(d.AspectPart.Aspects, TPointSet{3});
  EXPECT_EQ(d.AspectPart.Candidates2, TPointSet{27});
  EXPECT_EQ(d.AspectPart.Orb, 6.0);
  // Ingress sets the origin to 1, so this shows that the field is copied from the event.
  EXPECT_EQ(EventToDescription(Ingress(1, {2}, {})).Origin, 1);
}

}  // namespace
}  // namespace ormi
