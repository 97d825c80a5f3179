// The util routines on the month search's hot path: calendar conversions,
// the sidereal offset lookup, houses, and the time text of every event line.
#include <benchmark/benchmark.h>

#include <array>

#include "util/angles.h"
#include "util/moment.h"
#include "util/texts.h"

namespace ormi {
namespace {

void BM_DateToMomentAndBack(benchmark::State& state) {
  int day = 0;
  for (auto _ : state) {
    TMoment t = DateToMoment(2006, 5, 1 + day % 28, 13.25);
    benchmark::DoNotOptimize(MomentToDate(t));
    ++day;
  }
}
BENCHMARK(BM_DateToMomentAndBack);

// The table scan from its first row: worst at the last rows.
void BM_AyanamsaAt(benchmark::State& state) {
  const TMoment t = static_cast<double>(state.range(0)) / 100;
  for (auto _ : state) benchmark::DoNotOptimize(AyanamsaAt(t));
}
BENCHMARK(BM_AyanamsaAt)->Arg(-3000)->Arg(106)->Arg(1500);

void BM_HouseOf(benchmark::State& state) {
  std::array<double, 40> lon{};
  for (std::size_t k = 0; k < 12; ++k) lon[HouseCuspSlot + k] = 340 + 30.0 * k;
  double x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HouseOf(lon, x));
    x += 7.3;
  }
}
BENCHMARK(BM_HouseOf);

void BM_TimeOfDayText(benchmark::State& state) {
  TMoment t = DateToMoment(2006, 5, 17, 9.1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(TimeOfDayText(2, t));
    t += DayInCenturies / 7;
  }
}
BENCHMARK(BM_TimeOfDayText);

}  // namespace
}  // namespace ormi

BENCHMARK_MAIN();
