/*
 * Checks the wording of events, eclipses, retrograde cycles, transit spans and time bounds, and
 * the names these are built from, by comparing whole strings. Event records come from the helpers
 * Ingress, Station and Aspect, and a case that needs a further field sets it before the
 * comparison. Most checks pair an input with its text in a table and loop over it with non-fatal
 * expectations, so a single run reports each mismatch. The tests share no state and can run in any
 * order.
 */
#include "text/description.h"

#include <gtest/gtest.h>

#include <cmath>

#include <set>
#include <string>

#include "search/aspects.h"
#include "text/event_text_test_util.h"
#include "text/names.h"

namespace ormi {
namespace {

// Ingress leaves HouseSource at its default, which the table expects to read as "natal"; source 1
// must read as "transit".
TSingleEvent HouseIngress(int body, int house, std::uint8_t houseSource) {
  TSingleEvent e = Ingress(body, {}, {house});
  e.IngressPart.HouseSource = houseSource;
  return e;
}

TEST(EventDescription, EachKindInWords) {
  constexpr std::uint8_t N = NatalChartSource, T = TransitChartSource;
  // Aspect does not set Chart1, and the default gives a body without the word "natal". Setting it
  // to the natal chart shows that the first body gets the prefix too.
  TSingleEvent natalFirst = Aspect(0, 5, T, 1);
  natalFirst.Chart1 = N;
  TSingleEvent otherKind;
  // A kind that is neither ingress, station nor aspect, to reach the fallback text.
  otherKind.Kind = 9;
  const struct {
    TSingleEvent Event;
    const char* Text;
  } cases[] = {
      {Aspect(1, 4, N, 3), "Moon trine natal Venus"},
      {Aspect(0, 3, T, 6), "Sun square Saturn"},
      {Aspect(4, 5, N, 18), "Mars opposition natal Ascendant"},
      {Aspect(5, 1, N, 27), "Jupiter conjunction natal Midheaven"},
      {Aspect(2, 2, N, 21), "Mercury sextile natal 4th house cusp"},
      {Aspect(3, 6, T, 9), "Venus semisextile Pluto"},
      {Aspect(7, 7, N, 0), "Uranus quincunx natal Sun"},
      {Aspect(8, 8, T, 4), "Neptune semisquare Mars"},
      {Aspect(9, 9, N, 1), "Pluto sesquiquadrate natal Moon"},
      {Aspect(6, 10, N, 2), "Saturn quintile natal Mercury"},
      {Aspect(1, 12, T, 5), "Moon biquintile Jupiter"},
      {Aspect(1, 14, N, 30), "Moon septile natal North Node"},
      {natalFirst, "natal Sun opposition Moon"},
      {Aspect(0, 0, T, 1), "Sun aspect Moon"},
      {Aspect(0, 25, N, 12), "Sun aspect natal point 12"},
      {Ingress(4, {3}, {}), "Mars enters Gemini"},
      {Ingress(1, {12}, {}), "Moon enters Pisces"},
      {Ingress(3, {}, {7}), "Venus enters natal 7th house"},
      {Ingress(1, {5}, {11}), "Moon enters Leo and natal 11th house"},
      {HouseIngress(0, 1, 1), "Sun enters transit 1st house"},
      {Ingress(2, {}, {}), "Mercury enters a new sign"},
      {Station(2, 1 << StationRetrograde), "Mercury turns retrograde"},
      {Station(6, 1 << StationDirect), "Saturn turns direct"},
      {Station(4, 0), "Mars is stationary"},
      {otherKind, "event"},
  };
  for (const auto& c : cases) EXPECT_EQ(EventDescription(c.Event), c.Text);
}

TEST(EventDescription, MarksAndPhases) {
  EXPECT_EQ(VoidOfCourseDescription("02:05 PM"), "Moon void of course until 02:05 PM");
  const char* phases[] = {"New Moon",  "Crescent Moon",      "First Quarter", "Gibbous Moon",
                          "Full Moon", "Disseminating Moon", "Last Quarter",  "Balsamic Moon"};
  // Phases are numbered from 1 and the array from 0, hence p - 1. The numbers just outside, 0 and
  // 9, must give the numbered fallback.
  for (int p = 1; p <= 8; ++p) EXPECT_EQ(MoonPhaseName(p), phases[p - 1]);
  EXPECT_EQ(MoonPhaseName(0), "Moon phase 0");
  EXPECT_EQ(MoonPhaseName(9), "Moon phase 9");
}

// Eclipses, retrograde cycles and transit spans, as the list and the
// calendar file write them.
TEST(EventDescription, EclipsesCyclesAndSpans) {
  TEclipse lunar;
  lunar.Kind = TEclipseKind::LunarTotal;
  lunar.Magnitude = 1.1786;
  EXPECT_EQ(EclipseDescription(lunar), "Total lunar eclipse, magnitude 1.18");
  TEclipse annular;
  annular.Kind = TEclipseKind::SolarAnnular;
  annular.Magnitude = 0.99925;  // three decimals: not rounded up to a total's 1.00
  EXPECT_EQ(EclipseDescription(annular), "Annular solar eclipse, magnitude 0.999");
  std::set<std::string_view> kinds;
  // Walks the kinds by number, so it relies on LunarPenumbral being the last one. The set drops
  // duplicates: a size of 7 means seven different names, and two kinds sharing a name would make
  // it smaller.
  for (int k = 0; k <= int(TEclipseKind::LunarPenumbral); ++k)
    kinds.insert(EclipseName(TEclipseKind(k)));
  EXPECT_EQ(kinds.size(), 7u);

  // The end of the period is the caller's text and must appear unchanged, comma included.
  EXPECT_EQ(RetrogradeDescription(2, TRetrogradePhase::PreShadow, "Sat 15, 06:39 AM"),
            "Mercury pre-retrograde shadow until Sat 15, 06:39 AM");
  EXPECT_EQ(RetrogradeDescription(9, TRetrogradePhase::PostShadow, "4 Feb 2026"),
            "Pluto post-retrograde shadow until 4 Feb 2026");

  // The three spans cover how exact dates are joined: two by "and", three by a comma and then
  // "and", and none with the whole "exact" part left out.
  EXPECT_EQ(TransitSpanDescription(6, 3, 0, "3 Feb", {"18 Mar", "2 Aug"}, "30 Sep"),
            "Saturn square natal Sun: from 3 Feb, exact 18 Mar and 2 Aug, until 30 Sep");
  EXPECT_EQ(TransitSpanDescription(9, 1, 27, "", {"1 Jan", "2 May", "9 Nov"}, ""),
            "Pluto conjunction natal Midheaven: from earlier, exact 1 Jan, 2 May and 9 Nov, "
            "until later");
  EXPECT_EQ(TransitSpanDescription(5, 4, 1, "5 Mar", {}, "22 Mar"),
            "Jupiter trine natal Moon: from 5 Mar, until 22 Mar");
}

// Aspects count from 1 to AspectCount. Comparing the set's size with the count catches two aspects
// with the same name, and the numbers on either side of the range must give an empty name.
TEST(Names, EveryAspectOfTheTableHasItsOwnName) {
  std::set<std::string_view> names;
  for (int k = 1; k <= AspectCount; ++k) {
    EXPECT_FALSE(AspectName(k).empty()) << k;
    names.insert(AspectName(k));
  }
  EXPECT_EQ(int(names.size()), AspectCount);
  EXPECT_TRUE(AspectName(0).empty());
  EXPECT_TRUE(AspectName(AspectCount + 1).empty());
}

// House cusps start at slot 18, so a cusp's house is its slot less 17: slot 20 is the 3rd. Slots
// 18 and 27, houses 1 and 10, have names of their own instead. Numbers without a name, such as 10,
// 40 and -1, fall back to "point" and the number.
TEST(Names, SlotsSignsHousesAndOrdinals) {
  const struct {
    int Slot;
    const char* Name;
  } slots[] = {{0, "Sun"},
               {9, "Pluto"},
               {10, "point 10"},
               {17, "Prenatal Lunation"},
               {18, "Ascendant"},
               {19, "2nd house cusp"},
               {20, "3rd house cusp"},
               {27, "Midheaven"},
               {29, "12th house cusp"},
               {30, "North Node"},
               {35, "Part of Fortune"},
               {39, "Vertex"},
               {40, "point 40"},
               {-1, "point -1"}};
  for (const auto& s : slots) EXPECT_EQ(SlotName(s.Slot), s.Name) << s.Slot;
  EXPECT_EQ(SignName(1), "Aries");
  EXPECT_EQ(SignName(9), "Sagittarius");
  EXPECT_EQ(SignName(12), "Pisces");
  EXPECT_EQ(SignName(13), "sign 13");
  EXPECT_EQ(HouseName(0), "house 0");
  // 11, 12, 13 and 111 take "th" in spite of their last digit, while 21 and 122 follow it.
  const struct {
    int N;
    const char* Text;
  } ordinals[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"},
                  {12, "12th"}, {13, "13th"}, {21, "21st"}, {111, "111th"}, {122, "122nd"}};
  for (const auto& o : ordinals) EXPECT_EQ(Ordinal(o.N), o.Text);
}

TEST(UncertaintyText, MinutesAboveHalfAMinuteHoursFromTwo) {
  // The unit is chosen after rounding up: 7140 s is exactly 119 minutes, but 7141 s rounds up to
  // 120 and so is already written as 2 h. The huge value shows that hours stop at 1000000, and NaN
  // and negative bounds give no text.
  const struct {
    double Seconds;
    const char* Text;
  } cases[] = {{0, ""},
               {30, ""},
               {30.5, "about +-1 min"},
               {61, "about +-2 min"},
               {7140, "about +-119 min"},
               {7141, "about +-2 h"},
               {7200, "about +-2 h"},
               {90000, "about +-25 h"},
               {1e300, "about +-1000000 h"},
               {std::nan(""), ""},
               {-5, ""}};
  for (const auto& c : cases) EXPECT_EQ(UncertaintyText(c.Seconds), c.Text) << c.Seconds;
}

}  // namespace
}  // namespace ormi
