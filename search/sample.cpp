/*
 * Packs a computed chart into the 6-byte reals of a position sample, and lays out the evenly
 * spaced moments of a month's search window. MonthSampleGrid fixes the window's two ends; At and
 * StepDays derive everything else from them, so a sample's index alone gives its moment.
 */
#include "search/sample.h"

#include "astro/chart_record.h"
#include "util/angles.h"
#include "util/moment.h"

namespace ormi {

namespace {

template <std::size_t N, std::size_t M>
void Store(std::array<TReal48, N>& to, const std::array<double, M>& from) {
  // A sample may keep fewer leading slots than the chart has, never more, or the loop would read
  // past from.
  static_assert(N <= M);
  for (std::size_t k = 0; k < N; ++k) StoreReal48(from[k], to[k]);
}

}  // namespace

TPositionSample MakeSample(const TChartRecord& chart) {
  TPositionSample s;
  Store(s.Lon, chart.Lon);
  Store(s.HelioLon, chart.HelioLon);
  Store(s.Declination, chart.Declination);
  Store(s.Lat, chart.Lat);
  Store(s.RightAscension, chart.RightAscension);
  Store(s.Distance, chart.Distance);
  Store(s.HelioLat, chart.HelioLat);
  return s;
}

TMoment TSampleGrid::At(int i) const {
  return LinearInterp(WindowStart, WindowEnd, 0, SampleCount - 1, i);
}

double TSampleGrid::StepDays() const {
  // SampleCount samples enclose SampleCount - 1 steps. The count is fixed, so the step varies with
  // the month: the window is 34 days for a 31-day month, 31 for a 28-day one.
  return (WindowEnd - WindowStart) / (SampleCount - 1) / DayInCenturies;
}

TSampleGrid MonthSampleGrid(int year, int month, double packedZone) {
  const long double zone = PackedToDecimal(packedZone) * (long double)DayInCenturies / 24;
  TSampleGrid g;
  // Subtracting the zone turns local midnight into universal time: at +2 hours, the 1st begins at
  // 22h the day before. The window opens one day earlier still and closes two days after the
  // month's end, which leaves neighbouring samples around events at its edges.
  g.WindowStart = static_cast<double>(DateToMoment(year, month, 1, 0) - zone - DayInCenturies);
  g.WindowEnd = static_cast<double>(DateToMoment(year, month, DaysInMonth(year, month), 0) - zone +
                                    3 * (long double)DayInCenturies);
  return g;
}

}  // namespace ormi
