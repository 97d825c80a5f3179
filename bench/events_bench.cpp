// The month's events for the page's default options, whole and in parts:
// the birth and month-start charts, the 950 sample charts, the four search
// groups over the 946 intervals, the sort and the texts; cold (samples
// computed), warm (samples from the shared cache), on several threads, and
// the cache's hit rate for a realistic mix of visitors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "month/form_values.h"
#include "month/month_events.h"
#include "month/month_samples.h"
#include "search/retrograde_periods.h"
#include "search/search_request.h"
#include "search/transit_spans.h"

namespace ormi {
namespace {

const TFormReading& DefaultReading() {
  static const TFormReading reading = ReadForm(FormDefaults({2026, 12, 22, 15, 30}), {});
  return reading;
}

void BM_MonthEvents(benchmark::State& state) {
  auto samples = std::make_unique<TSampleTable>();
  auto m = std::make_unique<TMonthEvents>();
  for (auto _ : state) {
    ComputeMonthEvents(DefaultReading(), *samples, *m);
    benchmark::DoNotOptimize(m->Events.data());
  }
  state.counters["events"] = double(m->Events.size());
}
BENCHMARK(BM_MonthEvents)->Unit(benchmark::kMillisecond);

// The same in the fronts' default modes: the observed Delta T and the
// precise mode's refined moments (the classic series until the full
// theories compute it).
const TFormReading& DefaultModesReading() {
  static const TFormReading reading = [] {
    TFormValues form = FormDefaults({2026, 12, 22, 15, 30});
    form.Ephemeris = TEphemerisMode::Precise;
    form.DeltaT = TDeltaTRule::Observed;
    return ReadForm(form, {});
  }();
  return reading;
}

void BM_MonthEventsDefaultModes(benchmark::State& state) {
  auto samples = std::make_unique<TSampleTable>();
  auto m = std::make_unique<TMonthEvents>();
  for (auto _ : state) {
    ComputeMonthEvents(DefaultModesReading(), *samples, *m);
    benchmark::DoNotOptimize(m->Events.data());
  }
  state.counters["events"] = double(m->Events.size());
}
BENCHMARK(BM_MonthEventsDefaultModes)->Unit(benchmark::kMillisecond);

void BM_MonthEventsWarmDefaultModes(benchmark::State& state) {
  TMonthSampleCache cache(std::size_t(8) << 20);
  auto m = std::make_unique<TMonthEvents>();
  ComputeMonthEvents(DefaultModesReading(), cache, *m);
  for (auto _ : state) {
    ComputeMonthEvents(DefaultModesReading(), cache, *m);
    benchmark::DoNotOptimize(m->Events.data());
  }
  state.counters["events"] = double(m->Events.size());
}
BENCHMARK(BM_MonthEventsWarmDefaultModes)->Unit(benchmark::kMillisecond);

// A visitor whose samples are in the cache pays the charts and the search.
void BM_MonthEventsWarm(benchmark::State& state) {
  TMonthSampleCache cache(std::size_t(8) << 20);
  auto m = std::make_unique<TMonthEvents>();
  ComputeMonthEvents(DefaultReading(), cache, *m);
  for (auto _ : state) {
    ComputeMonthEvents(DefaultReading(), cache, *m);
    benchmark::DoNotOptimize(m->Events.data());
  }
  state.counters["events"] = double(m->Events.size());
}
BENCHMARK(BM_MonthEventsWarm)->Unit(benchmark::kMillisecond);

// The month's eclipses alone (the New and Full Moons of the month, the
// shadow geometry at those near a node), for a month with two and for the
// default month.
void BM_MonthEclipses(benchmark::State& state) {
  TFormReading reading = DefaultReading();
  if (state.range(0) == 1) {
    reading.CalendarYear = 2025;
    reading.CalendarMonth = 3;
  }
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<TEclipse> eclipses = MonthEclipses(reading);
    found = eclipses.size();
    benchmark::DoNotOptimize(eclipses.data());
  }
  state.counters["eclipses"] = double(found);
}
BENCHMARK(BM_MonthEclipses)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The retrograde periods whose shadows overlap the default month, Mercury
// to Pluto (the stations and the shadows' ends by root finding).
void BM_MonthRetrogrades(benchmark::State& state) {
  TCalcContext context;
  ApplyCalcOptions(DefaultReading(), context);
  const TMoment start = MonthStartMoment(DefaultReading());
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<TRetrogradePeriod> periods =
        RetrogradePeriodsOverlapping(context, start, start + 31 * DayInCenturies);
    found = periods.size();
    benchmark::DoNotOptimize(periods.data());
  }
  state.counters["periods"] = double(found);
}
BENCHMARK(BM_MonthRetrogrades)->Unit(benchmark::kMicrosecond);

// The slow transits' spans with a moment in the default month: Jupiter to
// Pluto sampled around the month, their aspects to the natal points refined.
void BM_MonthTransitSpans(benchmark::State& state) {
  auto m = std::make_unique<TMonthEvents>();
  {
    auto samples = std::make_unique<TSampleTable>();
    ComputeMonthEvents(DefaultReading(), *samples, *m);
  }
  TCalcContext context;
  ApplyCalcOptions(DefaultReading(), context);
  const TSearchGroups groups = BuildSearchGroups(DefaultReading().Phenomena);
  TTransitSpanRequest request;
  request.Aspects = groups.NatalTransit.AspectPart.Aspects;
  request.NatalPoints = groups.NatalTransit.AspectPart.Candidates2;
  for (int slot = 0; slot < SlotCount; ++slot)
    request.NatalLon[std::size_t(slot)] = m->NatalChart.Lon[std::size_t(slot)];
  request.WithMars = state.range(0) == 1;
  const TMoment start = MonthStartMoment(DefaultReading());
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<TTransitSpan> spans =
        TransitSpansWithMomentIn(context, request, start, start + 31 * DayInCenturies);
    found = spans.size();
    benchmark::DoNotOptimize(spans.data());
  }
  state.counters["spans"] = double(found);
}
BENCHMARK(BM_MonthTransitSpans)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The commands' road: samples and search shared among threads.
void BM_MonthEventsThreads(benchmark::State& state) {
  auto samples = std::make_unique<TSampleTable>();
  auto m = std::make_unique<TMonthEvents>();
  for (auto _ : state) {
    ComputeMonthEvents(DefaultReading(), *samples, *m, int(state.range(0)));
    benchmark::DoNotOptimize(m->Events.data());
  }
}
BENCHMARK(BM_MonthEventsThreads)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument 0: the classic ephemeris, 1: the precise one (the search itself
// reads only the samples, so the month's events differ by these and the two
// base charts).
void BM_MonthSamples(benchmark::State& state) {
  TMonthSampleKey key = MonthSampleKey(DefaultReading());
  key.Ephemeris = state.range(0) == 1 ? TEphemerisMode::Precise : TEphemerisMode::Classic;
  auto samples = std::make_unique<TSampleTable>();
  for (auto _ : state) {
    ComputeMonthSamples(key, *samples);
    benchmark::DoNotOptimize(samples->data());
  }
  // Body places computed, of the 9500 every body at every moment would be.
  state.counters["body_places"] = MonthSampleBodyPlaces(key);
}
BENCHMARK(BM_MonthSamples)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every body at every moment, as the samples were computed before the
// planets had steps of their own.
void BM_MonthSamplesEverywhere(benchmark::State& state) {
  const TMonthSampleKey key = MonthSampleKey(DefaultReading());
  auto samples = std::make_unique<TSampleTable>();
  for (auto _ : state) {
    ComputeMonthSamplesEverywhere(key, *samples);
    benchmark::DoNotOptimize(samples->data());
  }
}
BENCHMARK(BM_MonthSamplesEverywhere)->Unit(benchmark::kMillisecond);

// Seen from the birth place (topocentric), default ephemeris. Argument 0:
// the planets read between their computed moments and shifted to the
// observer at every moment; 1: every body computed at every moment, as
// topocentric samples were computed before.
void BM_MonthSamplesTopocentric(benchmark::State& state) {
  TFormReading reading = DefaultReading();
  reading.TopocentricPositions = true;
  const TMonthSampleKey key = MonthSampleKey(reading);
  auto samples = std::make_unique<TSampleTable>();
  for (auto _ : state) {
    if (state.range(0) == 0) {
      ComputeMonthSamples(key, *samples);
    } else {
      ComputeMonthSamplesEverywhere(key, *samples);
    }
    benchmark::DoNotOptimize(samples->data());
  }
}
BENCHMARK(BM_MonthSamplesTopocentric)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Visitors as the load tool's realistic mix draws them: most in a few zones
// asking for the current or the next month with the default options, a few
// topocentric or apparent, and some from anywhere for any month.
class TVisitorMix {
 public:
  explicit TVisitorMix(std::uint64_t seed) : Rng_(seed) {}
  TFormValues Next() {
    struct TZone {
      const char* Hours;
      int West, Weight;
    };
    static constexpr TZone zones[] = {{"5", 1, 30}, {"8", 1, 15},   {"0", 0, 10}, {"1", 0, 15},
                                      {"3", 0, 15}, {"5.30", 0, 5}, {"10", 0, 5}, {"3", 1, 5}};
    TFormValues f = FormDefaults({2026, 12, 22, 15, 30});
    f.BirthYear = std::to_string(Int(1940, 2008));
    f.Latitude = std::to_string(Int(20, 56)) + ".30";
    if (Chance(0.85)) {
      int pick = Int(0, 99);
      const TZone* zone = zones;
      while (pick >= zone->Weight) pick -= (zone++)->Weight;
      f.CurrentZone = zone->Hours;
      f.CurrentZoneSide = zone->West;
      if (Chance(0.25)) f.CalendarMonth = 0, f.CalendarYear = "2027";
      const double flip = 0.1;
      f.Topocentric = Chance(flip);
      f.Apparent = Chance(flip);
      if (Chance(flip)) f.NatalTransit = !f.NatalTransit;
      if (Chance(flip)) f.SignIngress = !f.SignIngress;
    } else {
      f.CurrentZone = std::to_string(Int(0, 12));
      f.CurrentZoneSide = Int(0, 1);
      f.CalendarYear = std::to_string(Int(1950, 2050));
      f.CalendarMonth = Int(0, 11);
      f.Topocentric = Chance(0.5);
      f.Apparent = Chance(0.5);
    }
    return f;
  }

 private:
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(Rng_); }
  std::mt19937_64 Rng_;
};

void BM_SampleCacheRealisticMix(benchmark::State& state) {
  const int visitors = 3000;
  double hitRate = 0;
  for (auto _ : state) {
    TMonthSampleCache cache(std::size_t(state.range(0)) << 20);
    TVisitorMix mix(1);
    for (int v = 0; v < visitors; ++v) cache.Samples(MonthSampleKey(ReadForm(mix.Next(), {})));
    const TMonthSampleCache::TStats stats = cache.Stats();
    hitRate = double(stats.Hits + stats.Waits) / visitors;
  }
  state.counters["visitors"] = visitors;
  state.counters["hit_rate"] = hitRate;
}
BENCHMARK(BM_SampleCacheRealisticMix)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_BaseCharts(benchmark::State& state) {
  TChartRecord birth, start;
  for (auto _ : state) {
    ComputeBaseCharts(DefaultReading(), birth, start);
    benchmark::DoNotOptimize(start.Lon.data());
  }
}
BENCHMARK(BM_BaseCharts)->Unit(benchmark::kMicrosecond);

// Everything after the samples: the searches, the sort and the texts, as the
// unit runs them (measured by running the unit on prepared samples).
struct TPrepared {
  std::unique_ptr<TSampleTable> Samples = std::make_unique<TSampleTable>();
  std::unique_ptr<TMonthEvents> Month = std::make_unique<TMonthEvents>();
  TPrepared() { ComputeMonthEvents(DefaultReading(), *Samples, *Month); }
};

void BM_SearchGroups(benchmark::State& state) {
  static const TPrepared prepared;
  const TSearchGroups groups = BuildSearchGroups(DefaultReading().Phenomena);
  const TSampleTable& s = *prepared.Samples;
  const TSampleGrid& grid = prepared.Month->Grid;
  TSingleEventsList list;
  for (auto _ : state) {
    list.Clear();
    for (int i = FirstSearchedSample; i <= LastSearchedSample; ++i) {
      const TSampleWindow w{s[i - 1], s[i], s[i + 1], s[i + 2]};
      const TMoment t = grid.At(i);
      const double step = grid.StepDays();
      SearchInterval(groups.NatalTransit, w, prepared.Month->NatalChart, list, step, t);
      SearchInterval(groups.TransitTransit, w, prepared.Month->NatalChart, list, step, t);
      SearchInterval(groups.Ingresses, w, prepared.Month->NatalChart, list, step, t);
      SearchInterval(groups.Stations, w, prepared.Month->NatalChart, list, step, t);
    }
    list.SortByMoment();
  }
  state.counters["events"] = list.GetCount();
}
BENCHMARK(BM_SearchGroups)->Unit(benchmark::kMillisecond);

void BM_Texts(benchmark::State& state) {
  static const TPrepared prepared;
  for (auto _ : state) {
    for (const TMonthEvent& e : prepared.Month->Events) {
      TShortString text = CalendarEventText(e.Event);
      benchmark::DoNotOptimize(text);
    }
  }
}
BENCHMARK(BM_Texts)->Unit(benchmark::kMicrosecond);

void BM_SampleChart(benchmark::State& state) {
  static const TPrepared prepared;
  TChartRecord transit = prepared.Month->MonthStartChart;
  transit.Enabled.fill(0);
  for (int b = 0; b < 10; ++b) transit.Enabled[std::size_t(b)] = 1;
  TCalcContext context;
  ApplyCalcOptions(DefaultReading(), context);
  if (state.range(0) == 1) context.Ephemeris = TEphemerisMode::Precise;
  int i = 0;
  for (auto _ : state) {
    transit.Moment = prepared.Month->Grid.At(i++ % SampleCount);
    ComputeChartPlacesAt(context, transit, 1);
    benchmark::DoNotOptimize(MakeSample(transit));
  }
}
BENCHMARK(BM_SampleChart)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_NatalChart(benchmark::State& state) {
  static const TPrepared prepared;
  TCalcContext context;
  ApplyCalcOptions(DefaultReading(), context);
  if (state.range(0) == 1) context.Ephemeris = TEphemerisMode::Precise;
  for (auto _ : state) {
    TChartRecord natal = prepared.Month->NatalChart;
    ComputeChartAt(context, natal, 0);
    benchmark::DoNotOptimize(natal.Lon.data());
  }
}
BENCHMARK(BM_NatalChart)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormi

BENCHMARK_MAIN();
