#include "month/month_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "search/aspects.h"
#include "search/search_request.h"
#include "search/void_of_course.h"
#include "text/event_text_test_util.h"
#include "util/moment.h"

namespace ormi {
namespace {

std::unique_ptr<TMonthEvents> Month(const TFormValues& form) {
  auto samples = std::make_unique<TSampleTable>();
  auto m = std::make_unique<TMonthEvents>();
  ComputeMonthEvents(ReadForm(form, {}), *samples, *m);
  return m;
}

int Count(const TMonthEvents& m, auto predicate) {
  return int(std::count_if(m.Events.begin(), m.Events.end(), predicate));
}

bool NatalAspect(const TMonthEvent& e) {
  return e.Event.Kind == ekAspect && e.Event.AspectPart.Chart2 == NatalChartSource;
}
bool TransitAspect(const TMonthEvent& e) {
  return e.Event.Kind == ekAspect && e.Event.AspectPart.Chart2 == TransitChartSource;
}

TEST(MonthEventsTest, PageDefaults) {
  // October 2006 for the stored birth data (1 October 2006, 9:00 AM, 40.43 N 74.00 W).
  const auto m = Month(TFormValues{});
  const TMonthEvents& e = *m;
  ASSERT_EQ(e.Events.size(), std::size_t(e.List.GetCount()));
  EXPECT_GT(Count(e, NatalAspect), 100);
  EXPECT_GT(Count(e, TransitAspect), 50);
  // Sorted, inside the searched range, texts only where visible.
  const TMoment from = e.Grid.At(FirstSearchedSample), to = e.Grid.At(LastSearchedSample + 1);
  for (std::size_t j = 0; j < e.Events.size(); ++j) {
    const TMonthEvent& x = e.Events[j];
    if (j > 0) {
      EXPECT_LE(e.Events[j - 1].Event.Moment, x.Event.Moment);
    }
    EXPECT_GE(x.Event.Moment, from);
    EXPECT_LE(x.Event.Moment, to);
    EXPECT_EQ(x.Visible, !x.Text.empty());
    EXPECT_EQ(x.Visible, !TransitAspect(x)) << j;  // the transit/transit box is unchecked
    if (NatalAspect(x)) {
      EXPECT_EQ(x.Text.view().substr(0, 4), "TRS ");
    }
    EXPECT_EQ(x.StartsVoid, StartsVoidOfCourse(e.List, int(j)));
    const TCalendarDate local = MomentToDate(x.Event.Moment - 5 * DayInCenturies / 24);
    EXPECT_EQ(x.Local.Day, local.Day);
    EXPECT_EQ(x.Local.Month, local.Month);
  }
  // The Moon changes sign every two or three days; each change ends a
  // void-of-course period begun by an (invisible) transit aspect.
  const int moonIngresses = Count(e, [](const TMonthEvent& x) { return IsMoonIngress(x.Event); });
  EXPECT_GE(moonIngresses, 13);
  EXPECT_LE(moonIngresses, 16);
  EXPECT_GE(Count(e, [](const TMonthEvent& x) { return x.StartsVoid; }), moonIngresses - 1);
  // The charts: birth with speeds at 14:00 UT, the month start at 05:00 UT.
  EXPECT_NEAR(e.BirthChart.Moment, DateToMoment(2006, 10, 1, 14), 1e-12);
  EXPECT_GT(e.BirthChart.Speed[1], 11);
  EXPECT_NEAR(e.MonthStartChart.Moment, DateToMoment(2006, 10, 1, 5), 1e-12);
  EXPECT_NE(e.NatalChart.Lon[27], NoValue);
}

TEST(MonthEventsTest, CheckBoxes) {
  TFormValues f;
  f.NatalTransit = false;
  f.SignIngress = false;
  f.HouseIngress = true;
  f.CalendarMonth = 2;
  auto m = Month(f);
  EXPECT_EQ(Count(*m, NatalAspect), 0);  // not searched at all
  // Moon house ingresses end void-of-course periods too.
  int houseIngresses = 0;
  for (const TMonthEvent& x : m->Events) {
    if (x.Event.Kind != ekIngress) continue;
    EXPECT_TRUE(x.Event.IngressPart.SignSet.Empty());
    EXPECT_FALSE(x.Event.IngressPart.HouseSet.Empty());
    ++houseIngresses;
  }
  EXPECT_GT(houseIngresses, 12);
  EXPECT_GT(Count(*m, [](const TMonthEvent& x) { return x.StartsVoid; }), 10);

  // No ingress boxes: no ingress events, no void of course; stations stay visible.
  f.HouseIngress = false;
  f.CalendarYear = "2010";
  f.CalendarMonth = 7;  // August 2010: Mercury turns retrograde on the 20th
  m = Month(f);
  EXPECT_EQ(Count(*m, [](const TMonthEvent& x) { return x.Event.Kind == ekIngress; }), 0);
  EXPECT_EQ(Count(*m, [](const TMonthEvent& x) { return x.StartsVoid; }), 0);
  const int stations = Count(*m, [](const TMonthEvent& x) {
    return x.Event.Kind == ekStation && x.Visible && x.Event.Body1 == 2 &&
           x.Event.StationPart.Stations.Bits[0] == 2 && x.Local.Day == 20;
  });
  EXPECT_EQ(stations, 1);

  // No aspect group: no aspects and no void-of-course marks.
  f.Ptolemy = false;
  f.SignIngress = true;
  m = Month(f);
  EXPECT_EQ(Count(*m, [](const TMonthEvent& x) { return x.Event.Kind == ekAspect; }), 0);
  EXPECT_EQ(Count(*m, [](const TMonthEvent& x) { return x.StartsVoid; }), 0);
}

// Calculations share nothing: two months computed at once on two threads
// equal the same months computed one after the other.
TEST(MonthEventsTest, ParallelCalculationsAreIndependent) {
  TFormValues a, b;
  b.CalendarYear = "1999";
  b.CalendarMonth = 1;
  b.Apparent = 1;
  b.Latitude = "70.10";  // equal houses
  const auto one = Month(a), two = Month(b);
  std::unique_ptr<TMonthEvents> x, y;
  std::thread t1([&] { x = Month(a); });
  std::thread t2([&] { y = Month(b); });
  t1.join();
  t2.join();
  ASSERT_EQ(x->List.GetCount(), one->List.GetCount());
  ASSERT_EQ(y->List.GetCount(), two->List.GetCount());
  for (int j = 0; j < x->List.GetCount(); ++j) EXPECT_EQ(x->List[j], one->List[j]);
  for (int j = 0; j < y->List.GetCount(); ++j) EXPECT_EQ(y->List[j], two->List[j]);
}

// The driver's quick rejection of triples must not lose any: the same
// samples run through the plain enumeration (every triple, CandidateAvailable
// and FindAspect) give the same events in the same order.
TEST(MonthEventsTest, DriverMatchesPlainEnumeration) {
  TFormValues f;
  f.TransitTransit = true;
  f.Aspects30150 = f.Aspects45135 = f.Aspects72144 = true;
  auto samples = std::make_unique<TSampleTable>();
  auto m = std::make_unique<TMonthEvents>();
  const TFormReading reading = ReadForm(f, {});
  ComputeMonthEvents(reading, *samples, *m);
  const TSearchGroups groups = BuildSearchGroups(reading.Phenomena);
  const TSampleTable& s = *samples;
  for (const TSearchRequest* r : {&groups.NatalTransit, &groups.TransitTransit}) {
    TSingleEventsList fast, plain;
    for (int i = FirstSearchedSample; i <= LastSearchedSample; ++i) {
      const TSampleWindow w{s[i - 1], s[i], s[i + 1], s[i + 2]};
      const TMoment t = m->Grid.At(i);
      const double step = m->Grid.StepDays();
      SearchInterval(*r, w, m->NatalChart, fast, step, t);
      TSingleEvent e;
      e.Visible = r->Visible;
      e.Kind = ekAspect;
      e.Moment = 0;
      static_cast<TAspectFields&>(e.AspectPart) = r->AspectPart;
      for (int b1 = 0; b1 < 40; ++b1)
        for (int b2 = 0; b2 < 40; ++b2)
          for (int a = 1; a <= 24; ++a) {
            if (!r->Candidates1.Has(b1) || !r->AspectPart.Candidates2.Has(b2) ||
                !r->AspectPart.Aspects.Has(a))
              continue;
            if (r->AspectPart.Chart2 == TransitChartSource && b1 >= b2) continue;
            e.Body1 = std::uint8_t(b1);
            e.AspectPart.Body2 = std::uint8_t(b2);
            e.AspectPart.Aspect = std::uint8_t(a);
            TSingleEvent hit;
            if (CandidateAvailable(e, w.Start, m->NatalChart) &&
                FindAspect(e, w, m->NatalChart, step, t, hit)) {
              hit.Origin = 1;
              plain.Add(hit);
            }
          }
    }
    ASSERT_EQ(fast.GetCount(), plain.GetCount());
    EXPECT_GT(fast.GetCount(), 100);
    for (int j = 0; j < fast.GetCount(); ++j) EXPECT_EQ(fast[j], plain[j]) << j;
  }
}

// The aspect groups skip the intervals where a pair cannot meet an aspect,
// the ingresses those where a body stays in its sign and house: every
// interval of every pair and body tested instead gives the same list, for
// slow and fast months, every aspect set, sign and house ingresses, a
// pole's equal houses and more threads than one.
TEST(MonthEventsTest, SkippedIntervalsLoseNoEvent) {
  std::vector<TFormValues> forms(5);
  forms[1].TransitTransit = true;
  forms[1].Aspects30150 = forms[1].Aspects45135 = forms[1].Aspects72144 = true;
  forms[2].CalendarYear = "1901";
  forms[2].CalendarMonth = 7;
  forms[2].TransitTransit = true;
  forms[3].CalendarYear = "2099";
  forms[3].CalendarMonth = 11;
  forms[3].Latitude = "75.00";
  forms[3].Aspects72144 = true;
  forms[4].Ptolemy = false;
  forms[4].Aspects45135 = true;
  forms[4].TransitTransit = true;
  for (TFormValues& f : forms) f.SignIngress = true;
  forms[0].HouseIngress = forms[2].HouseIngress = forms[3].HouseIngress = true;
  for (std::size_t k = 0; k < forms.size(); ++k) {
    const TFormReading reading = ReadForm(forms[k], {});
    auto samples = std::make_unique<TSampleTable>();
    auto m = std::make_unique<TMonthEvents>();
    ComputeMonthEvents(reading, *samples, *m, k % 2 == 0 ? 1 : 3);
    const TSearchGroups groups = BuildSearchGroups(reading.Phenomena);
    const TSampleTable& s = *samples;
    TSingleEventsList every;
    for (int i = FirstSearchedSample; i <= LastSearchedSample; ++i) {
      const TSampleWindow w{s[i - 1], s[i], s[i + 1], s[i + 2]};
      const TMoment t = m->Grid.At(i);
      const double step = m->Grid.StepDays();
      if (groups.RunNatalTransit)
        SearchInterval(groups.NatalTransit, w, m->NatalChart, every, step, t);
      SearchInterval(groups.TransitTransit, w, m->NatalChart, every, step, t);
      SearchInterval(groups.Ingresses, w, m->NatalChart, every, step, t);
      SearchInterval(groups.Stations, w, m->NatalChart, every, step, t);
    }
    every.SortByMoment();
    ASSERT_EQ(m->List.GetCount(), every.GetCount()) << k;
    EXPECT_GT(every.GetCount(), 50) << k;
    for (int j = 0; j < every.GetCount(); ++j) EXPECT_EQ(m->List[j], every[j]) << k << ' ' << j;
  }
}

// The search's natal chart leaves out the eclipses before and after birth
// (slots 15 and 16, which it never reads); every place it reads is that of
// the chart with every allowed slot.
TEST(MonthEventsTest, NatalChartWithoutTheBirthEclipsesReadsTheSame) {
  TFormValues f;
  f.BirthYear = "1962";
  f.Latitude = "70.10";  // equal houses
  const auto m = Month(f);
  TChartRecord full = m->NatalChart;
  for (int slot = 0; slot < SlotCount; ++slot)
    full.Enabled[std::size_t(slot)] = IsAllowedSlot(slot) ? 1 : 0;
  TCalcContext context;
  ApplyCalcOptions(m->Reading, context);
  ComputeChartAt(context, full, 0);
  for (int slot = 0; slot < SlotCount; ++slot) {
    if (slot == PrenatalEclipseSlot || slot == PostnatalEclipseSlot) continue;
    EXPECT_EQ(m->NatalChart.Lon[std::size_t(slot)], full.Lon[std::size_t(slot)]) << slot;
    EXPECT_EQ(m->NatalChart.Enabled[std::size_t(slot)], full.Enabled[std::size_t(slot)]) << slot;
  }
  EXPECT_EQ(m->NatalChart.Enabled[PrenatalEclipseSlot], 0);
}

TEST(CalendarEventTextTest, ShortenedAsInTheCells) {
  EXPECT_EQ(CalendarEventText(Aspect(4, 3, 0, 0)).str(),
            "TRS (" + Mars + ") (" + Square + ") (" + Sun + ")");
  EXPECT_EQ(CalendarEventText(Aspect(3, 4, 1, 5)).str(),
            "TRS (" + Venus + ") (" + Trine + ") TRS (" + Jupiter + ")");
  EXPECT_EQ(CalendarEventText(Ingress(6, {1}, {})).str(),
            " (" + G(109) + ")" + Conn + "(" + Aries + ")");
  EXPECT_EQ(CalendarEventText(Station(2, 1)).str(), " (" + G(97) + ") " + Conn + "(D)");
}

}  // namespace
}  // namespace ormi
