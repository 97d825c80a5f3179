// Refined moments on samples of known motion: the crossing tests'
// interpolation and the refinement against the exact root of the motion.
#include "search/refine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>

#include "astro/chart_record.h"
#include "search/aspects.h"
#include "search/ingress_station.h"
#include "util/angles.h"

namespace ormi {
namespace {

using TMotion = std::function<double(double days)>;  // degrees, any turn

// Samples of the grid where the body `slot` follows `motion`.
std::unique_ptr<TSampleTable> Samples(const TSampleGrid& grid, int slot, const TMotion& motion) {
  auto table = std::make_unique<TSampleTable>();
  for (int i = 0; i < SampleCount; ++i) {
    const double days = (grid.At(i) - grid.WindowStart) / DayInCenturies;
    // Real longitudes wrap at 360, so the samples do too. The 6-byte store adds its rounding: at
    // 12 degrees a day, 1e-9 degree is under 1e-5 s, far below the bounds tested.
    StoreReal48(ModReal(360, motion(days)), (*table)[std::size_t(i)].Lon[std::size_t(slot)]);
  }
  return table;
}

// The exact moment (days from the window start) where g changes sign in
// [a, b], by bisection.
double ExactDays(const TMotion& g, double a, double b) {
  // The sign at a decides which end moves, so g must change sign once between a and b; without a
  // change every midpoint replaces a and the result ends at b with no error.
  const bool negative = g(a) < 0;
  for (int k = 0; k < 80; ++k) {
    const double m = (a + b) / 2;
    ((g(m) < 0) == negative ? a : b) = m;
  }
  return (a + b) / 2;
}

TEST(RefineEventMoment, TheMoonConjunctANatalPointIsDatedToTheMillisecond) {
  const TSampleGrid grid = MonthSampleGrid(2026, 5, 0);
  const double step = grid.StepDays();
  // The Moon's mean motion with its largest term (the evection's period and
  // size): curved enough that the chord between samples misses by seconds.
  const TMotion moon = [](double d) {
    return 150 + 13.176 * d + 6.289 * std::sin(2 * std::numbers::pi * d / 27.55);
  };
  const auto samples = Samples(grid, 1, moon);
  TChartRecord natal;
  // The motion reaches 321.5 about 12.9 days into the 34-day window and would need some 27 days
  // more to return, so one conjunction is expected.
  natal.Lon[0] = 321.5;  // the natal Sun
  TSingleEvent templ;
  templ.Kind = ekAspect;
  templ.Body1 = 1;
  templ.AspectPart.Chart2 = NatalChartSource;
  templ.AspectPart.Body2 = 0;
  templ.AspectPart.Aspect = 1;
  int found = 0;
  double linearWorst = 0, refinedWorst = 0;
  for (int i = FirstSearchedSample; i <= LastSearchedSample; ++i) {
    const TSampleWindow w{(*samples)[std::size_t(i - 1)], (*samples)[std::size_t(i)],
                          (*samples)[std::size_t(i + 1)], (*samples)[std::size_t(i + 2)]};
    TSingleEvent e;
    if (!FindAspect(templ, w, natal, step, grid.At(i), e)) continue;
    ++found;
    const double from = (grid.At(i) - grid.WindowStart) / DayInCenturies;
    // The reference uses the motion itself, not the stored samples, so interpolation and rounding
    // errors both show. SignedArc makes the conjunction a sign change through 0.
    const double exact =
        ExactDays([&](double d) { return SignedArc(natal.Lon[0], ModReal(360, moon(d))); }, from,
                  from + step);
    const auto seconds = [&](TMoment t) {
      return std::fabs((t - grid.WindowStart) / DayInCenturies - exact) * 86400;
    };
    // Measured first, because RefineEventMoment overwrites e.Moment.
    linearWorst = std::max(linearWorst, seconds(e.Moment));
    ASSERT_TRUE(RefineEventMoment(e, *samples, grid, natal));
    refinedWorst = std::max(refinedWorst, seconds(e.Moment));
  }
  std::printf("Moon conjunctions: chord %.4f s, refined %.6f s from exact\n", linearWorst,
              refinedWorst);
  EXPECT_GE(found, 1);
  EXPECT_LT(refinedWorst, 0.005);
  // The relative bound fails if the refinement merely hands back the chord's moment.
  EXPECT_LT(refinedWorst, linearWorst / 10);
}

TEST(RefineEventMoment, AStationIsTheZeroOfTheRate) {
  const TSampleGrid grid = MonthSampleGrid(2026, 5, 0);
  const double step = grid.StepDays();
  // A loop of Mercury's size: rate 0.5 + 0.94 cos(...) degrees a day.
  const TMotion mercury = [](double d) {
    return 100 + 0.5 * d + 3 * std::sin(2 * std::numbers::pi * d / 20);
  };
  // The derivative of mercury. It is zero where the cosine is -0.53: about 6.8 days in (turning
  // retrograde) and 13.2 days in (turning direct), then again every 20 days.
  const TMotion rate = [](double d) {
    return 0.5 + 3 * 2 * std::numbers::pi / 20 * std::cos(2 * std::numbers::pi * d / 20);
  };
  const auto samples = Samples(grid, 2, mercury);
  // Left at its defaults: for a station, Distances returns before it reads the natal chart.
  TChartRecord natal;
  TSingleEvent templ;
  templ.Kind = ekStation;
  templ.Body1 = 2;
  templ.StationPart.Stations.Add(StationDirect);
  templ.StationPart.Stations.Add(StationRetrograde);
  int found = 0;
  for (int i = FirstSearchedSample; i <= LastSearchedSample; ++i) {
    const TSampleWindow w{(*samples)[std::size_t(i - 1)], (*samples)[std::size_t(i)],
                          (*samples)[std::size_t(i + 1)], (*samples)[std::size_t(i + 2)]};
    TSingleEvent e;
    if (!FindStation(templ, w, step, grid.At(i), e)) continue;
    ++found;
    const double at = (grid.At(i) - grid.WindowStart) / DayInCenturies;
    // The vertex of a parabola through three samples can lie on either side of the middle one, so
    // the bracket takes a step each way. Stations here are over 6 days apart, so it cannot hold
    // two.
    const double exact = ExactDays(rate, at - step, at + step);
    ASSERT_TRUE(RefineEventMoment(e, *samples, grid, natal));
    // A tenth of a second, in days; looser than for a crossing because a cubic's rate follows the
    // motion less closely than its value.
    EXPECT_NEAR((e.Moment - grid.WindowStart) / DayInCenturies, exact, 0.1 / 86400);
  }
  EXPECT_GE(found, 2);
}

TEST(RefineEventMoment, AnEventItsSamplesDoNotBracketKeepsItsMoment) {
  const TSampleGrid grid = MonthSampleGrid(2026, 5, 0);
  const auto samples = Samples(grid, 1, [](double d) { return 10 + 13 * d; });
  TChartRecord natal;
  natal.Lon[0] = 200;
  TSingleEvent e;
  e.Kind = ekAspect;
  e.Body1 = 1;
  e.AspectPart.Chart2 = NatalChartSource;
  e.AspectPart.Aspect = 1;
  // The motion reaches 200 degrees after 190 / 13 = 14.6 days, so no step near sample 3 holds the
  // crossing. Moments count in centuries, so WindowStart - 1 gives a negative position; NoValue is
  // refused at once; WindowEnd lies past the last step that has a sample two ahead.
  for (TMoment t : {grid.At(3), grid.WindowStart - 1, double(NoValue), grid.WindowEnd}) {
    e.Moment = t;
    const TSingleEvent before = e;
    EXPECT_FALSE(RefineEventMoment(e, *samples, grid, natal));
    EXPECT_EQ(e, before);
  }
}

}  // namespace
}  // namespace ormi
