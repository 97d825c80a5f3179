#include "month/month_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "month/month_events.h"
#include "util/angles.h"
#include "util/moment.h"

namespace ormi {
namespace {

bool SameSamples(const TSampleTable& a, const TSampleTable& b) {
  return std::memcmp(a.data(), b.data(), sizeof(TSampleTable)) == 0;
}

std::unique_ptr<TMonthEvents> Cold(const TFormReading& reading, int threads = 1) {
  auto samples = std::make_unique<TSampleTable>();
  auto m = std::make_unique<TMonthEvents>();
  ComputeMonthEvents(reading, *samples, *m, threads);
  return m;
}

std::unique_ptr<TMonthEvents> From(TMonthSampleCache& cache, const TFormReading& reading) {
  auto m = std::make_unique<TMonthEvents>();
  ComputeMonthEvents(reading, cache, *m);
  return m;
}

// Every event, its text, void mark and local date, and the list behind them.
void ExpectSameEvents(const TMonthEvents& a, const TMonthEvents& b, const char* what) {
  ASSERT_EQ(a.Events.size(), b.Events.size()) << what;
  ASSERT_EQ(a.List.GetCount(), b.List.GetCount()) << what;
  for (int j = 0; j < a.List.GetCount(); ++j) EXPECT_EQ(a.List[j], b.List[j]) << what << j;
  for (std::size_t j = 0; j < a.Events.size(); ++j) {
    const TMonthEvent &x = a.Events[j], &y = b.Events[j];
    EXPECT_EQ(x.Event, y.Event) << what << j;
    EXPECT_EQ(x.Visible, y.Visible) << what << j;
    EXPECT_EQ(x.Text.str(), y.Text.str()) << what << j;
    EXPECT_EQ(x.StartsVoid, y.StartsVoid) << what << j;
    EXPECT_EQ(x.Local.Year, y.Local.Year) << what << j;
    EXPECT_EQ(x.Local.Month, y.Local.Month) << what << j;
    EXPECT_EQ(x.Local.Day, y.Local.Day) << what << j;
    EXPECT_EQ(x.Local.Hours, y.Local.Hours) << what << j;
  }
  EXPECT_EQ(a.NatalChart.Lon, b.NatalChart.Lon) << what;
  EXPECT_EQ(a.Grid.WindowStart, b.Grid.WindowStart) << what;
  EXPECT_EQ(a.Grid.WindowEnd, b.Grid.WindowEnd) << what;
}

struct TVisitor {
  const char* Name;
  TFormValues Form;
};

// Readings whose samples differ in every way the key knows of.
std::vector<TVisitor> Visitors() {
  std::vector<TVisitor> v;
  v.push_back({"defaults", TFormValues{}});
  TFormValues topo;
  topo.Topocentric = 1;
  topo.Apparent = 1;
  topo.TransitTransit = true;
  v.push_back({"topocentric", topo});
  TFormValues north;
  north.Latitude = "70.30";  // equal houses beyond 67 degrees
  north.Topocentric = 1;
  north.HouseIngress = true;
  north.CalendarYear = "1987";
  north.CalendarMonth = 1;
  north.CurrentZone = "3.30";
  north.CurrentZoneSide = 0;
  v.push_back({"topocentric at 70.30 N", north});
  TFormValues south;
  south.Latitude = "33.52";
  south.LatitudeSide = 1;
  south.Longitude = "151.12";
  south.LongitudeSide = 0;
  south.CurrentZone = "10";
  south.CurrentZoneSide = 0;
  south.NatalTransit = false;
  south.SignIngress = false;  // no aspects or ingresses: the Sun and Moon are not enabled
  v.push_back({"south, no aspects", south});
  return v;
}

TEST(MonthSamplesTest, CachedEventsAreTheColdOnesForEveryVisitorSharingTheSamples) {
  TMonthSampleCache cache(std::size_t(64) << 20);
  for (const TVisitor& visitor : Visitors()) {
    const TFormReading reading = ReadForm(visitor.Form, {});
    const auto cold = Cold(reading);
    // Another visitor's birth data (and so houses and natal chart) on the
    // same samples: the first asks for them, the second finds them.
    TFormValues other = visitor.Form;
    other.BirthYear = "1962";
    other.BirthTime = "11:40";
    if (visitor.Form.Topocentric == 0) {
      other.Latitude = "71.10";  // geocentric samples do not depend on the place
      other.Longitude = "20.00";
    }
    const TFormReading otherReading = ReadForm(other, {});
    ASSERT_EQ(MonthSampleKey(otherReading), MonthSampleKey(reading)) << visitor.Name;
    const auto first = cache.Stats();
    const auto otherWarm = From(cache, otherReading);
    const auto warm = From(cache, reading);
    const auto second = cache.Stats();
    EXPECT_EQ(second.Misses, first.Misses + 1) << visitor.Name;
    EXPECT_EQ(second.Hits, first.Hits + 1) << visitor.Name;
    ExpectSameEvents(*cold, *warm, visitor.Name);
    ExpectSameEvents(*Cold(otherReading), *otherWarm, visitor.Name);
    EXPECT_GT(cold->Events.size(), 20u) << visitor.Name;
  }
}

TEST(MonthSamplesTest, KeyHoldsExactlyWhatTheSamplesDependOn) {
  const TFormValues base;
  const TMonthSampleKey baseKey = MonthSampleKey(ReadForm(base, {}));
  struct TCase {
    const char* What;
    void (*Change)(TFormValues&);
    bool SameKey;
  } cases[] = {
      {"birth date", [](TFormValues& f) { f.BirthYear = "1950"; }, true},
      {"geocentric place", [](TFormValues& f) { f.Latitude = "10.00"; }, true},
      {"equal houses", [](TFormValues& f) { f.Latitude = "75.00"; }, true},
      {"house ingress", [](TFormValues& f) { f.HouseIngress = true; }, true},
      {"aspect set", [](TFormValues& f) { f.Aspects72144 = true; }, true},
      {"font size", [](TFormValues& f) { f.FontSize = 2; }, true},
      {"month", [](TFormValues& f) { f.CalendarMonth = 10; }, false},
      {"year", [](TFormValues& f) { f.CalendarYear = "2007"; }, false},
      {"current zone", [](TFormValues& f) { f.CurrentZone = "4"; }, false},
      {"apparent", [](TFormValues& f) { f.Apparent = 1; }, false},
      {"topocentric", [](TFormValues& f) { f.Topocentric = 1; }, false},
      {"Delta T rule", [](TFormValues& f) { f.DeltaT = TDeltaTRule::Observed; }, false},
      {"ephemeris", [](TFormValues& f) { f.Ephemeris = TEphemerisMode::Precise; }, false},
      {"no aspects or ingresses",
       [](TFormValues& f) {
         f.NatalTransit = false;
         f.SignIngress = false;
       },
       false},
  };
  for (const TCase& c : cases) {
    TFormValues f = base;
    c.Change(f);
    EXPECT_EQ(MonthSampleKey(ReadForm(f, {})) == baseKey, c.SameKey) << c.What;
  }
  // Topocentric samples are seen from the birth place, to the minute.
  TFormValues topo = base;
  topo.Topocentric = 1;
  const TMonthSampleKey topoKey = MonthSampleKey(ReadForm(topo, {}));
  topo.BirthYear = "1950";
  EXPECT_EQ(MonthSampleKey(ReadForm(topo, {})), topoKey);
  topo.Longitude = "74.01";
  EXPECT_FALSE(MonthSampleKey(ReadForm(topo, {})) == topoKey);
  // Equal keys hash alike.
  TFormValues moved = base;
  moved.Latitude = "10.00";
  EXPECT_EQ(TMonthSampleKeyHash{}(MonthSampleKey(ReadForm(moved, {}))),
            TMonthSampleKeyHash{}(baseKey));
}

TEST(MonthSamplesTest, ThreadsGiveTheSameSamplesAndEvents) {
  for (const TVisitor& visitor : Visitors()) {
    const TFormReading reading = ReadForm(visitor.Form, {});
    const TMonthSampleKey key = MonthSampleKey(reading);
    auto one = std::make_unique<TSampleTable>();
    auto seven = std::make_unique<TSampleTable>();
    ComputeMonthSamples(key, *one, 1);
    ComputeMonthSamples(key, *seven, 7);
    EXPECT_TRUE(SameSamples(*one, *seven)) << visitor.Name;
    ExpectSameEvents(*Cold(reading, 1), *Cold(reading, 5), visitor.Name);
  }
}

// The ephemeris mode is part of the key: the precise samples are others, and
// they too are the same on any number of threads (each thread's context
// keeps its own ephemeris state).
TEST(MonthSamplesTest, EphemerisModeIsPartOfTheKey) {
  TMonthSampleKey classic = MonthSampleKey(ReadForm(TFormValues{}, {}));
  classic.Ephemeris = TEphemerisMode::Classic;
  TMonthSampleKey precise = classic;
  precise.Ephemeris = TEphemerisMode::Precise;
  EXPECT_FALSE(classic == precise);
  auto a = std::make_unique<TSampleTable>(), b = std::make_unique<TSampleTable>();
  ComputeMonthSamples(classic, *a, 1);
  ComputeMonthSamples(precise, *b, 1);
  EXPECT_FALSE(SameSamples(*a, *b));
  ComputeMonthSamples(precise, *a, 7);
  EXPECT_TRUE(SameSamples(*a, *b));
}

// The planets read between their computed moments: every longitude the
// search reads within a hair of the chart's own at that moment, and the
// month's events the same ones at moments seconds apart at most,
// across the visitors, the years the program supports and both ends of it.
TEST(MonthSamplesTest, PlanetsReadBetweenComputedMomentsKeepTheEvents) {
  std::vector<TVisitor> visitors = Visitors();
  for (const char* year : {"1900", "1951", "2026", "2099"}) {
    for (int month : {0, 6, 11}) {
      TFormValues f;
      f.CalendarYear = year;
      f.CalendarMonth = month;
      f.TransitTransit = true;
      visitors.push_back({year, f});
      // Seen from the place: the planets' parallax read between computed
      // moments, at a southern and a far northern place.
      f.Topocentric = 1;
      f.Latitude = month == 6 ? "65.10" : "33.52";
      f.LatitudeSide = month == 6 ? 0 : 1;
      visitors.push_back({year, f});
    }
  }
  double worstLon = 0, worstMoment = 0;
  for (const TVisitor& visitor : visitors) {
    const TFormReading reading = ReadForm(visitor.Form, {});
    const TMonthSampleKey key = MonthSampleKey(reading);
    auto strided = std::make_unique<TSampleTable>();
    auto everywhere = std::make_unique<TSampleTable>();
    ComputeMonthSamples(key, *strided);
    ComputeMonthSamplesEverywhere(key, *everywhere);
    for (int i = 0; i < SampleCount; ++i) {
      for (int slot = SunSlot; slot <= PlutoSlot; ++slot) {
        const double a = SampleLon((*strided)[std::size_t(i)], slot);
        const double b = SampleLon((*everywhere)[std::size_t(i)], slot);
        ASSERT_EQ(a == NoValue, b == NoValue) << visitor.Name << ' ' << i << ' ' << slot;
        if (a != NoValue) worstLon = std::max(worstLon, std::fabs(SignedArc(a, b)));
      }
    }
    auto x = std::make_unique<TMonthEvents>();
    auto y = std::make_unique<TMonthEvents>();
    SearchMonthEvents(reading, *strided, *x);
    SearchMonthEvents(reading, *everywhere, *y);
    ASSERT_EQ(x->List.GetCount(), y->List.GetCount()) << visitor.Name;
    for (int j = 0; j < x->List.GetCount(); ++j) {
      TSingleEvent a = x->List[j], b = y->List[j];
      worstMoment = std::max(worstMoment, std::fabs(a.Moment - b.Moment) / DayInCenturies * 86400);
      a.Moment = b.Moment;
      EXPECT_EQ(a, b) << visitor.Name << ' ' << j;
    }
  }
  // Within 1e-7 degree where the ephemeris is smooth; near 1900 the time
  // scale's table has a kink, which a cubic over hours rounds off by a few
  // 1e-6 degree (seconds of time), far inside the events' own tolerances.
  EXPECT_LT(worstLon, 1e-5);
  EXPECT_LT(worstMoment, 10.0);  // seconds
  std::printf("strided samples: longitudes within %.2g degree, moments within %.3g s\n", worstLon,
              worstMoment);
}

TEST(MonthSamplesTest, LeastRecentlyUsedTableLeavesFirst) {
  TMonthSampleCache cache(2 * sizeof(TSampleTable));
  TMonthSampleKey a = MonthSampleKey(ReadForm(TFormValues{}, {}));
  TMonthSampleKey b = a, c = a;
  b.ApparentPositions = 1;
  c.MeanNode = 1;
  const auto tableA = cache.Samples(a);
  cache.Samples(b);
  EXPECT_EQ(cache.Samples(a), tableA);  // a is now the most recently used
  cache.Samples(c);                     // b leaves
  EXPECT_EQ(cache.Samples(a), tableA);
  auto stats = cache.Stats();
  EXPECT_EQ(stats.Misses, 3u);
  EXPECT_EQ(stats.Hits, 2u);
  EXPECT_EQ(stats.Entries, 2u);
  EXPECT_EQ(stats.Capacity, 2u);
  cache.Samples(b);
  EXPECT_EQ(cache.Stats().Misses, 4u);
  // A table that left the cache stays whole for whoever still reads it.
  auto check = std::make_unique<TSampleTable>();
  ComputeMonthSamples(a, *check);
  cache.Samples(c);
  cache.Samples(b);  // a leaves
  EXPECT_TRUE(SameSamples(*tableA, *check));
  EXPECT_NE(cache.Samples(a), tableA);
}

TEST(MonthSamplesTest, NoCapacityKeepsNothing) {
  TMonthSampleCache cache(sizeof(TSampleTable) - 1);
  const TMonthSampleKey key = MonthSampleKey(ReadForm(TFormValues{}, {}));
  const auto first = cache.Samples(key);
  const auto second = cache.Samples(key);
  EXPECT_NE(first, second);
  EXPECT_TRUE(SameSamples(*first, *second));
  const auto stats = cache.Stats();
  EXPECT_EQ(stats.Misses, 2u);
  EXPECT_EQ(stats.Entries, 0u);
  EXPECT_EQ(stats.Capacity, 0u);
}

TEST(MonthSamplesTest, VisitorsAskingAtOnceShareOneComputation) {
  TMonthSampleCache cache(std::size_t(8) << 20);
  const TMonthSampleKey key = MonthSampleKey(ReadForm(TFormValues{}, {}));
  constexpr int visitors = 6;
  std::vector<std::shared_ptr<const TSampleTable>> got(visitors);
  {
    std::vector<std::jthread> threads;
    for (int v = 0; v < visitors; ++v)
      threads.emplace_back([&, v] { got[v] = cache.Samples(key); });
  }
  for (const auto& table : got) EXPECT_EQ(table, got[0]);
  const auto stats = cache.Stats();
  EXPECT_EQ(stats.Misses, 1u);
  EXPECT_EQ(stats.Hits + stats.Waits, std::uint64_t(visitors - 1));
}

TEST(MonthSamplesTest, RunPartsRunsEveryPartAndPassesOnTheFirstError) {
  std::vector<int> ran(5, 0);
  RunParts(5, [&](int part) { ran[std::size_t(part)] += 1; });
  EXPECT_EQ(ran, std::vector<int>(5, 1));
  try {
    RunParts(4, [](int part) {
      if (part >= 2) throw std::runtime_error("part " + std::to_string(part));
    });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 2");
  }
}

}  // namespace
}  // namespace ormi
