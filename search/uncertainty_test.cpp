// The bounds published with each event: the bodies' measured bounds, and an
// event's bound from Delta T and the time the places' errors are worth.
#include "search/uncertainty.h"

#include <gtest/gtest.h>

#include <memory>

#include "astro/chart_record.h"
#include "util/angles.h"
#include "util/delta_t.h"

namespace ormi {
namespace {

TMoment YearMoment(double year) { return (year - 1900) / 100; }

TEST(EphemerisBound, MeasuredWithinTheRangeConservativeOutside) {
  EXPECT_EQ(EphemerisBoundArcsec(8, YearMoment(2026), TEphemerisMode::Classic), 38.2);
  EXPECT_EQ(EphemerisBoundArcsec(1, YearMoment(1850), TEphemerisMode::Classic), 10.7);
  EXPECT_EQ(EphemerisBoundArcsec(1, YearMoment(1850), TEphemerisMode::Precise), 0.1);
  // DE405's years, 1962-2058, and either side of them.
  EXPECT_EQ(EphemerisBoundArcsec(8, YearMoment(2026), TEphemerisMode::Precise), 1.45);
  EXPECT_EQ(EphemerisBoundArcsec(8, YearMoment(1961.9), TEphemerisMode::Precise), 4.6);
  EXPECT_EQ(EphemerisBoundArcsec(8, YearMoment(2058.1), TEphemerisMode::Precise), 4.6);
  EXPECT_EQ(EphemerisBoundArcsec(9, YearMoment(1850), TEphemerisMode::Classic), 3600);
  EXPECT_EQ(EphemerisBoundArcsec(9, YearMoment(2050), TEphemerisMode::Classic), 12.9);
  EXPECT_EQ(EphemerisBoundArcsec(7, YearMoment(1500), TEphemerisMode::Classic), 300);
  EXPECT_DOUBLE_EQ(EphemerisBoundArcsec(4, YearMoment(2500), TEphemerisMode::Classic), 3 * 22.1);
  EXPECT_EQ(EphemerisBoundArcsec(MidheavenSlot, YearMoment(2026), TEphemerisMode::Classic), 10);
  EXPECT_EQ(StationBoundMinutes(8), 65);
  EXPECT_EQ(StationBoundMinutes(0), 0);
}

TEST(EventUncertainty, DeltaTAndThePlacesErrorsAtTheRelativeSpeed) {
  const TSampleGrid grid = MonthSampleGrid(2026, 5, 0);
  auto samples = std::make_unique<TSampleTable>();
  for (int i = 0; i < SampleCount; ++i) {
    const double days = (grid.At(i) - grid.WindowStart) / DayInCenturies;
    StoreReal48(ModReal(360, 10 + 12 * days), (*samples)[std::size_t(i)].Lon[1]);  // the Moon
  }
  TCalcContext context;
  context.DeltaT = TDeltaTRule::Observed;
  TChartRecord birth;
  birth.Moment = YearMoment(1990);
  birth.Speed[0] = 1;  // the natal Sun
  TSingleEvent e;
  e.Kind = ekAspect;
  e.Body1 = 1;
  e.AspectPart.Chart2 = NatalChartSource;
  e.AspectPart.Body2 = 0;
  e.Moment = grid.At(400);
  // The Moon's 10.7" and the natal Sun's 3.8" (and its degree a day times
  // the 0.1 s of 1990) at 12 degrees a day, after the Delta T bound.
  const double natalSun = 3.8 + 3600 * 0.1 / 86400;
  const double expected = DeltaTUncertaintySeconds(e.Moment, TDeltaTRule::Observed) +
                          (10.7 + natalSun) / 3600 / 12 * 86400;
  EXPECT_NEAR(EventUncertaintySeconds(e, *samples, grid, birth, context), expected, 0.01);

  // A station: Delta T and the body's station bound.
  TSingleEvent station;
  station.Kind = ekStation;
  station.Body1 = 8;
  station.Moment = e.Moment;
  EXPECT_DOUBLE_EQ(EventUncertaintySeconds(station, *samples, grid, birth, context),
                   DeltaTUncertaintySeconds(e.Moment, TDeltaTRule::Observed) + 65 * 60);

  // No moment, no bound; a pair that does not move apart is capped at 30 days.
  e.Moment = NoValue;
  EXPECT_EQ(EventUncertaintySeconds(e, *samples, grid, birth, context), NoValue);
  EXPECT_EQ(PhaseChangeUncertaintySeconds(NoValue, context), NoValue);
  TSingleEvent still = station;
  still.Kind = ekAspect;
  still.Body1 = 5;  // Jupiter, not in these samples: no speed
  still.AspectPart.Chart2 = NatalChartSource;
  EXPECT_LE(EventUncertaintySeconds(still, *samples, grid, birth, context),
            DeltaTUncertaintySeconds(still.Moment, TDeltaTRule::Observed) + 30 * 86400.0);
}

}  // namespace
}  // namespace ormi
