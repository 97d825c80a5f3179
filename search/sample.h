#pragma once
// The positions of one moment of the month search's grid, stored as 6-byte
// reals, and the grid itself.
#include <array>

#include "search/real48.h"
#include "util/moment.h"

namespace ormi {

struct TChartRecord;

struct TPositionSample {
  std::array<TReal48, 40> Lon;
  std::array<TReal48, 40> HelioLon;
  std::array<TReal48, 40> Declination;
  std::array<TReal48, 10> Lat;
  std::array<TReal48, 10> RightAscension;
  std::array<TReal48, 10> Distance;
  std::array<TReal48, 10> Unused;  // kept in the layout, never filled
  std::array<TReal48, 10> HelioLat;
};

// The arrays of a computed chart in reduced precision.
TPositionSample MakeSample(const TChartRecord& chart);
// Longitude of a slot 0..39 (NoValue where the chart had none).
inline double SampleLon(const TPositionSample& s, int slot) {
  return FromReal48(s.Lon[static_cast<std::size_t>(slot)]);
}

// The grid: SampleCount moments in equal steps from the local midnight that
// begins the last day of the previous month to three days after the local
// midnight that begins the month's last day, in the current zone.
inline constexpr int SampleCount = 950;
using TSampleTable = std::array<TPositionSample, SampleCount>;  // about 1 MB: keep it off the stack

struct TSampleGrid {
  TMoment WindowStart = 0;
  TMoment WindowEnd = 0;
  // Moment of sample i, 0 <= i < SampleCount.
  TMoment At(int i) const;
  // The spacing in days, as the interval search takes it.
  double StepDays() const;
};

// The grid of a calendar month; packedZone is the current zone (H.MM, east
// positive).
TSampleGrid MonthSampleGrid(int year, int month, double packedZone);

// The first and last sample index whose interval to the next sample is searched.
inline constexpr int FirstSearchedSample = 2;
inline constexpr int LastSearchedSample = 947;

}  // namespace ormi
