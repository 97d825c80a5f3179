// One chart's worth of ephemeris: the Sun, the Moon, Mercury to Pluto and
// the lunar node for one moment, ours against the reference library's
// swe_calc for the same set (apparent places, its compressed planetary and
// lunar files). The moment moves on by a little more than an hour per
// iteration so that no side can reuse a previous result. One thread.
// Argument 0: the classic ephemeris; 1: the precise one (its Chebyshev
// fits), side by side in one run.

#include <swephexp.h>

#include <string>

#include <benchmark/benchmark.h>

#include "astro/calc_context.h"
#include "astro/ephemeris.h"
#include "astro/full_theory.h"
#include "astro/precession.h"
#include "astro/precise_ephemeris.h"

namespace {

constexpr double Step = 0.0457 / 36525;  // centuries

ormi::TCalcContext ContextFor(const benchmark::State& state) {
  ormi::TCalcContext ctx;
  ctx.Ephemeris =
      state.range(0) == 1 ? ormi::TEphemerisMode::Precise : ormi::TEphemerisMode::Classic;
  return ctx;
}

void BM_OursChartSet(benchmark::State& state) {
  ormi::TCalcContext ctx = ContextFor(state);
  double T = 1.1;
  for (auto _ : state) {
    double sum = ormi::SunPosition(ctx, T).Lon + ormi::MoonPosition(ctx, T).Lon;
    for (int slot = 2; slot <= 9; ++slot) sum += ormi::PlanetPosition(ctx, slot, T).Lon;
    sum += ormi::LunarNode(ctx, T);
    benchmark::DoNotOptimize(sum);
    T += Step;
  }
}
BENCHMARK(BM_OursChartSet)->Arg(0)->Arg(1);

// The month search's share: the same set at the 950 moments of a month's
// grid (34 days), per month.
void BM_OursMonthOfSets(benchmark::State& state) {
  constexpr int Samples = 950;
  constexpr double SampleStep = 34.0 / 36525 / (Samples - 1);
  ormi::TCalcContext ctx = ContextFor(state);
  double start = 1.0675;
  for (auto _ : state) {
    double sum = 0;
    for (int k = 0; k < Samples; ++k) {
      const double T = start + k * SampleStep;
      sum += ormi::SunPosition(ctx, T).Lon + ormi::MoonPosition(ctx, T).Lon;
      for (int slot = 2; slot <= 9; ++slot) sum += ormi::PlanetPosition(ctx, slot, T).Lon;
      sum += ormi::LunarNode(ctx, T);
    }
    benchmark::DoNotOptimize(sum);
    start += 34.0 / 36525;
  }
  state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_OursMonthOfSets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReferenceChartSet(benchmark::State& state) {
  std::string path = ORMI_SWE_EPHE_DIR;
  swe_set_ephe_path(path.data());
  const int bodies[] = {SE_SUN,    SE_MOON,   SE_MERCURY, SE_VENUS, SE_MARS,     SE_JUPITER,
                        SE_SATURN, SE_URANUS, SE_NEPTUNE, SE_PLUTO, SE_TRUE_NODE};
  double jd = 1.1 * 36525 + 2415020;
  double xx[6];
  char err[256];
  for (auto _ : state) {
    double sum = 0;
    for (const int body : bodies) {
      swe_calc(jd, body, SEFLG_SWIEPH, xx, err);
      sum += xx[0];
    }
    benchmark::DoNotOptimize(sum);
    jd += Step * 36525;
  }
  swe_close();
}
BENCHMARK(BM_ReferenceChartSet);

// The series alone, for the share of the coordinate chain.
void BM_OursSeriesOnly(benchmark::State& state) {
  double tau = 0.1;
  for (auto _ : state) {
    double sum = ormi::SunSeries(tau).Lon + ormi::MoonSeries(tau).Lon;
    for (int slot = 2; slot <= 9; ++slot) sum += ormi::PlanetSeries(slot, tau).Lon;
    benchmark::DoNotOptimize(sum);
    tau += Step;
  }
}
BENCHMARK(BM_OursSeriesOnly);

// The full theories term by term (what the precise ephemeris falls back on
// outside its fits): the Earth, the Moon and Mercury to Neptune.
void BM_FullSeriesOnly(benchmark::State& state) {
  double t = 0.1;
  for (auto _ : state) {
    double sum = 0;
    for (int b = 0; b < 9; ++b) sum += ormi::FullSeriesPosition(ormi::TPreciseBody(b), t).X;
    benchmark::DoNotOptimize(sum);
    t += Step;
  }
}
BENCHMARK(BM_FullSeriesOnly)->Unit(benchmark::kMicrosecond);

// The precise ephemeris's nutation at the 950 moments of a month's grid:
// 0 the series at every moment, 1 from the grid of nodes of a context new
// each month (what a calculation does); 2 the same for a scan's pairs of
// moments an hour either side of every 12th day (nodes seldom shared).
void BM_NutationOfMonth(benchmark::State& state) {
  constexpr int Samples = 950;
  const bool scan = state.range(0) == 2;
  const double step = scan ? 12.0 / 36525 : 34.0 / 36525 / (Samples - 1);
  const double hour = 1.0 / 24 / 36525;
  double start = 1.0675;
  for (auto _ : state) {
    ormi::TCalcContext ctx;
    double sum = 0;
    for (int k = 0; k < Samples; ++k) {
      const double T = start + k * step;
      double dpsi = 0, deps = 0;
      if (state.range(0) == 0) {
        ormi::Nutation2000B(T, dpsi, deps);
      } else if (scan) {
        ormi::InterpolatedNutation(ctx, T - hour, dpsi, deps);
        sum += dpsi;
        ormi::InterpolatedNutation(ctx, T + hour, dpsi, deps);
      } else {
        ormi::InterpolatedNutation(ctx, T, dpsi, deps);
      }
      sum += dpsi + deps;
    }
    benchmark::DoNotOptimize(sum);
    start += 34.0 / 36525;
  }
  state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_NutationOfMonth)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
