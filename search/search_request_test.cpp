// Search groups, the sample grid, the interval driver and the void-of-course rule.
#include "search/search_request.h"

#include <gtest/gtest.h>

#include "astro/chart_record.h"
#include "search/phenomena.h"
#include "search/void_of_course.h"
#include "util/moment.h"

namespace ormi {
namespace {

TEST(SearchGroups, FromTheCheckBoxes) {
  TPhenomenaOptions o;  // the page's defaults
  TSearchGroups g = BuildSearchGroups(o);
  EXPECT_TRUE(g.RunNatalTransit);
  EXPECT_EQ(g.NatalTransit.AspectPart.Aspects, (TPointSet{1, 2, 3, 4, 5}));
  TPointSet natalPoints = TPointSet::Range(0, 9);
  natalPoints.Add(18);
  natalPoints.Add(27);
  EXPECT_EQ(g.NatalTransit.AspectPart.Candidates2, natalPoints);
  EXPECT_EQ(g.NatalTransit.AspectPart.Chart2, NatalChartSource);
  EXPECT_EQ(g.TransitTransit.Visible, 0);  // unchecked, but searched for the void of course
  EXPECT_EQ(g.TransitTransit.AspectPart.Chart2, TransitChartSource);
  EXPECT_EQ(g.Ingresses.Visible, 1);
  EXPECT_EQ(g.Ingresses.IngressPart.SignSet, TPointSet::Range(1, 12));
  EXPECT_TRUE(g.Ingresses.IngressPart.HouseSet.Empty());
  EXPECT_EQ(g.Stations.Visible, 1);
  EXPECT_EQ(g.Stations.StationPart.Stations.Bits[0], 3);
  for (const TSearchRequest* r : {&g.NatalTransit, &g.TransitTransit, &g.Ingresses, &g.Stations}) {
    EXPECT_EQ(r->Mode, 1);
    EXPECT_EQ(r->Chart1, TransitChartSource);
    EXPECT_EQ(r->Candidates1, TPointSet::Range(0, 9));
  }
  EXPECT_EQ(g.NatalTransit.AspectPart.Orb, 6.0);

  o = {};
  o.NatalTransit = false;
  o.TransitTransit = true;
  o.SignIngress = false;
  o.HouseIngress = false;
  o.Ptolemy = false;
  o.Aspects45135 = true;
  o.Aspects72144 = true;
  g = BuildSearchGroups(o);
  EXPECT_FALSE(g.RunNatalTransit);
  EXPECT_EQ(g.TransitTransit.Visible, 1);
  EXPECT_EQ(g.TransitTransit.AspectPart.Aspects, (TPointSet{8, 9, 10, 12}));
  EXPECT_EQ(g.Ingresses.Visible, 0);
  EXPECT_TRUE(g.Ingresses.IngressPart.SignSet.Empty());
}

TEST(SampleGridTest, OctoberInZoneFiveWest) {
  // From local midnight of 30 September to three days after local midnight
  // of 31 October, at 5 h west.
  const TSampleGrid g = MonthSampleGrid(2006, 10, -5.0);
  const double hour = DayInCenturies / 24;
  EXPECT_NEAR(g.WindowStart, DateToMoment(2006, 9, 30, 5), 1e-12);
  EXPECT_NEAR(g.WindowEnd, DateToMoment(2006, 11, 3, 5), 1e-12);
  EXPECT_NEAR(g.At(0), g.WindowStart, 1e-15);
  EXPECT_NEAR(g.At(949), g.WindowEnd, 1e-15);
  EXPECT_NEAR(g.StepDays(), 34.0 / 949, 1e-9);
  EXPECT_NEAR(g.At(1) - g.At(0), g.StepDays() * DayInCenturies, 1e-15);
  // February of a leap year has 29 days; December's window ends in January.
  EXPECT_NEAR(MonthSampleGrid(2024, 2, 0).WindowEnd, DateToMoment(2024, 3, 3, 0), 1e-12);
  EXPECT_NEAR(MonthSampleGrid(2026, 12, 5.30).WindowEnd, DateToMoment(2027, 1, 3, 0) - 5.5 * hour,
              1e-12);
}

// Samples with the given longitudes in slots 0..9, the others missing.
TPositionSample Sample(std::initializer_list<double> lons) {
  TPositionSample s{};
  for (auto& r : s.Lon) r = ToReal48(NoValue);
  int k = 0;
  for (double x : lons) s.Lon[std::size_t(k++)] = ToReal48(x);
  return s;
}

TEST(SearchIntervalTest, TransitPairsAreUnorderedAndNatalPairsOrdered) {
  // Sun 0.0 -> 1.0 and Moon 0.5 -> 0.6: a conjunction between them. Every
  // other body missing.
  const TPositionSample a = Sample({0.0, 0.5}), b = Sample({1.0, 0.6});
  TChartRecord natal;
  natal.Lon.fill(NoValue);
  natal.Enabled.fill(0);
  natal.Lon[1] = 0.5;  // the natal Moon where the transit Moon is
  natal.Enabled[1] = 1;
  TPhenomenaOptions o;
  o.TransitTransit = true;
  const TSearchGroups g = BuildSearchGroups(o);
  TSingleEventsList list;
  EXPECT_EQ(SearchInterval(g.TransitTransit, {a, a, b, b}, natal, list, 0.05, 1.0), 1);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list[0].Body1, 0);  // Sun-Moon, never Moon-Sun
  EXPECT_EQ(list[0].AspectPart.Body2, 1);
  EXPECT_EQ(list[0].Origin, 1);
  EXPECT_EQ(list[0].Visible, 1);
  EXPECT_NEAR(list[0].Moment, 1.0 + 0.05 * DayInCenturies * 0.5 / 0.9, 1e-12);

  // Transit Sun to the natal Moon; the transit Moon passes nothing fixed.
  list.Clear();
  EXPECT_EQ(SearchInterval(g.NatalTransit, {a, a, b, b}, natal, list, 0.05, 1.0), 1);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list[0].Body1, 0);
  EXPECT_EQ(list[0].AspectPart.Chart2, NatalChartSource);
  // A natal slot that is not enabled is no candidate.
  natal.Enabled[1] = 0;
  list.Clear();
  EXPECT_EQ(SearchInterval(g.NatalTransit, {a, a, b, b}, natal, list, 0.05, 1.0), 0);
}

TEST(SearchIntervalTest, IngressesAndStationsOverTheBodies) {
  // Mercury turns retrograde at sample i and the Moon enters Taurus.
  const TPositionSample before = Sample({100, 29.0, 50.0});
  const TPositionSample start = Sample({101, 29.9, 50.1});
  const TPositionSample end = Sample({102, 30.2, 50.0});
  TChartRecord natal;
  natal.Lon.fill(NoValue);
  TPhenomenaOptions o;
  const TSearchGroups g = BuildSearchGroups(o);
  TSingleEventsList list;
  EXPECT_EQ(SearchInterval(g.Ingresses, {before, start, end, end}, natal, list, 0.05, 1.0), 1);
  EXPECT_EQ(SearchInterval(g.Stations, {before, start, end, end}, natal, list, 0.05, 1.0), 1);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list[0].Kind, ekIngress);
  EXPECT_EQ(list[0].Body1, 1);
  EXPECT_EQ(list[0].IngressPart.SignSet, TPointSet{2});
  EXPECT_EQ(list[1].Kind, ekStation);
  EXPECT_EQ(list[1].Body1, 2);
  EXPECT_EQ(list[1].StationPart.Stations.Bits[0], 2);

  // With neither ingress box checked the ingress group finds nothing.
  o.SignIngress = o.HouseIngress = false;
  list.Clear();
  EXPECT_EQ(SearchInterval(BuildSearchGroups(o).Ingresses, {before, start, end, end}, natal, list,
                           0.05, 1.0),
            0);
}

// Beyond the polar limit the cusps may come from a system whose first and
// tenth cusps are not the angles: aspects go to the angles, house ingresses
// to the cusps.
TEST(SearchIntervalTest, NatalAnglesForAspectsCuspsForHouseIngresses) {
  // The transit Moon passes 200 (the natal Ascendant) and 15 (cusp 1) at once:
  // two Moons would be needed, so the Sun takes the cusp.
  const TPositionSample a = Sample({14.5, 199.5}), b = Sample({15.5, 200.5});
  TChartRecord natal;
  natal.Lon.fill(NoValue);
  natal.Enabled.fill(0);
  for (int k = 1; k <= 12; ++k) natal.Lon[static_cast<std::size_t>(17 + k)] = 15.0 + 30 * (k - 1);
  natal.Enabled[AscendantSlot] = natal.Enabled[MidheavenSlot] = 1;
  natal.Ascendant = 200;
  natal.Midheaven = 110;
  TPhenomenaOptions o;
  o.HouseIngress = true;
  o.SignIngress = false;
  const TSearchGroups g = BuildSearchGroups(o);
  TSingleEventsList list;
  EXPECT_EQ(SearchInterval(g.NatalTransit, {a, a, b, b}, natal, list, 0.05, 1.0), 2);
  ASSERT_EQ(list.GetCount(), 2);
  // The Moon conjunct the Ascendant (200) and square the Midheaven (110);
  // the Sun meets neither angle, although it crosses cusp 1.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(list[i].Body1, MoonSlot);
    EXPECT_NEAR(list[i].Moment, 1.0 + 0.05 * DayInCenturies * 0.5, 1e-12);
  }
  EXPECT_EQ(list[0].AspectPart.Body2 + list[1].AspectPart.Body2, AscendantSlot + MidheavenSlot);
  list.Clear();
  EXPECT_EQ(SearchInterval(g.Ingresses, {a, a, b, b}, natal, list, 0.05, 1.0), 1);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list[0].Body1, SunSlot);
  EXPECT_EQ(list[0].IngressPart.HouseSet, TPointSet{1});
}

TSingleEvent MoonAspect(int other, std::uint8_t chart2 = TransitChartSource) {
  TSingleEvent e;
  e.Kind = ekAspect;
  e.Body1 = 1;
  e.AspectPart.Body2 = static_cast<std::uint8_t>(other);
  e.AspectPart.Chart2 = chart2;
  return e;
}

TSingleEvent Ingress(int body, bool house = false) {
  TSingleEvent e;
  e.Kind = ekIngress;
  e.Body1 = static_cast<std::uint8_t>(body);
  if (house)
    e.IngressPart.HouseSet.Add(3);
  else
    e.IngressPart.SignSet.Add(2);
  return e;
}

TEST(VoidOfCourse, StartsAtTheLastMoonAspectBeforeAnIngress) {
  TSingleEvent sunMoon = MoonAspect(0);
  std::swap(sunMoon.Body1, sunMoon.AspectPart.Body2);  // the Moon as second body
  struct TCase {
    const char* what;
    std::vector<TSingleEvent> events;
    std::vector<bool> starts;
  };
  const TCase cases[] = {
      {"sextile Mars, trine Saturn, ingress",
       {MoonAspect(4), MoonAspect(6), Ingress(1)},
       {false, true, false}},
      {"the last Moon event of the list", {Ingress(1), MoonAspect(4)}, {false, false}},
      {"a house ingress ends it too",
       {MoonAspect(4), Ingress(1, true), Ingress(1)},
       {true, false, false}},
      {"other bodies' events do not count",
       {MoonAspect(4), Ingress(3), MoonAspect(3, NatalChartSource), Ingress(1)},
       {true, false, false, false}},
      {"the Moon as second body", {sunMoon, Ingress(1)}, {true, false}},
      {"no ingress at all", {MoonAspect(4), MoonAspect(5)}, {false, false}},
  };
  for (const auto& c : cases) {
    TSingleEventsList list;
    for (const auto& e : c.events) list.Add(e);
    for (int j = 0; j < list.GetCount(); ++j)
      EXPECT_EQ(StartsVoidOfCourse(list, j), c.starts[std::size_t(j)]) << c.what << " " << j;
  }
  EXPECT_FALSE(IsMoonAspect(MoonAspect(4, NatalChartSource)));
  EXPECT_TRUE(IsMoonIngress(Ingress(1, true)));
}

}  // namespace
}  // namespace ormi
