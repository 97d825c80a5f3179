// One chart of the month search, the birth chart with speeds, and the same
// positions from Swiss Ephemeris as the peer, side by side. Where a
// benchmark takes the ephemeris as its argument, 0 is the classic one and 1
// the precise one.
#include <benchmark/benchmark.h>
#include <swephexp.h>

#include <cstdint>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "util/moment.h"

namespace ormi {
namespace {

constexpr TMoment Start = 1.0675;                          // 2006 September
constexpr TMoment SampleStep = 34 * DayInCenturies / 949;  // the month search's grid spacing

TChartRecord NewYorkChart() {
  TChartRecord c;
  c.Latitude = 40.43;
  c.Longitude = -74.00;
  c.Zone = -5.0;
  c.Year = 1987, c.Month = 10, c.Day = 1, c.LocalTime = 1.0;
  return c;
}

// A sample of the month search: the Sun to Pluto and the always-computed
// points; with argument 1 also the page's twelve Placidus cusps and the node.
void BM_TransitChartAt(benchmark::State& state) {
  TCalcContext ctx;
  TChartRecord c = NewYorkChart();
  for (int k = 0; k <= 9; ++k) c.Enabled[k] = 1;
  if (state.range(0) == 1) {
    for (int k = 18; k <= 30; ++k) c.Enabled[k] = 1;
  }
  TMoment t = Start;
  for (auto _ : state) {
    c.Moment = t;
    ComputeChartAt(ctx, c, ChartFromMoment);
    benchmark::DoNotOptimize(c.Lon[9]);
    t += SampleStep;
  }
}
BENCHMARK(BM_TransitChartAt)->Arg(0)->Arg(1);

TCalcContext ContextFor(std::int64_t mode) {
  TCalcContext ctx;
  ctx.Ephemeris = mode == 1 ? TEphemerisMode::Precise : TEphemerisMode::Classic;
  return ctx;
}

// A sample as the month search computes it: the Sun to Pluto, places only.
void BM_SampleChartPlacesAt(benchmark::State& state) {
  TCalcContext ctx = ContextFor(state.range(0));
  TChartRecord c = NewYorkChart();
  for (int k = 0; k <= 9; ++k) c.Enabled[k] = 1;
  TMoment t = Start;
  for (auto _ : state) {
    c.Moment = t;
    ComputeChartPlacesAt(ctx, c, ChartFromMoment);
    benchmark::DoNotOptimize(c.Lon[9]);
    t += SampleStep;
  }
}
BENCHMARK(BM_SampleChartPlacesAt)->Arg(0)->Arg(1);

// The birth chart as "Calculate for" computes it: two computations.
void BM_BirthChartWithSpeeds(benchmark::State& state) {
  TCalcContext ctx = ContextFor(state.range(0));
  TChartRecord c = NewYorkChart();
  for (int k = 0; k <= 9; ++k) c.Enabled[k] = 1;
  for (int k = 18; k <= 30; ++k) c.Enabled[k] = 1;
  for (auto _ : state) {
    ComputeChartWithSpeeds(ctx, c, ChartFromCivil, 1);
    benchmark::DoNotOptimize(c.Speed[1]);
  }
}
BENCHMARK(BM_BirthChartWithSpeeds)->Arg(0)->Arg(1);

// The peer: Sun to Pluto and the node by swe_calc_ut, and Placidus cusps.
void BM_SwissEphemerisPeer(benchmark::State& state) {
  swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR));
  constexpr int Bodies[] = {SE_SUN,    SE_MOON,   SE_MERCURY, SE_VENUS, SE_MARS,     SE_JUPITER,
                            SE_SATURN, SE_URANUS, SE_NEPTUNE, SE_PLUTO, SE_TRUE_NODE};
  double jd = Start * 36525 + 2415020.0;
  const double step = SampleStep * 36525;
  for (auto _ : state) {
    double xx[6], cusps[13], ascmc[10];
    char err[256];
    for (int body : Bodies) {
      swe_calc_ut(jd, body, SEFLG_SWIEPH, xx, err);
      benchmark::DoNotOptimize(xx[0]);
    }
    swe_houses(jd, 40.7167, -74.0, 'P', cusps, ascmc);
    benchmark::DoNotOptimize(cusps[1]);
    jd += step;
  }
}
BENCHMARK(BM_SwissEphemerisPeer);

}  // namespace
}  // namespace ormi

BENCHMARK_MAIN();
