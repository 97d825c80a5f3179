// The month's events for the page's default options, whole and in parts:
// the birth and month-start charts, the 950 sample charts, the four search
// groups over the 946 intervals, the sort and the texts.
#include <benchmark/benchmark.h>

#include <memory>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "month/form_values.h"
#include "month/month_events.h"
#include "search/search_request.h"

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
      ShortString text = CalendarEventText(e.Event);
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
  int i = 0;
  for (auto _ : state) {
    transit.Moment = prepared.Month->Grid.At(i++ % SampleCount);
    ComputeChartPlacesAt(context, transit, 1);
    benchmark::DoNotOptimize(MakeSample(transit));
  }
}
BENCHMARK(BM_SampleChart)->Unit(benchmark::kMicrosecond);

void BM_NatalChart(benchmark::State& state) {
  static const TPrepared prepared;
  TCalcContext context;
  ApplyCalcOptions(DefaultReading(), context);
  for (auto _ : state) {
    TChartRecord natal = prepared.Month->NatalChart;
    ComputeChartAt(context, natal, 0);
    benchmark::DoNotOptimize(natal.Lon.data());
  }
}
BENCHMARK(BM_NatalChart)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormi

BENCHMARK_MAIN();
