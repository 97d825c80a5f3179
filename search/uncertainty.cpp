#include "search/uncertainty.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "astro/chart_record.h"
#include "util/angles.h"
#include "util/delta_t.h"

namespace ormi {

namespace {

// Sun .. Pluto, arcseconds (see the header).
constexpr std::array<double, 10> MeasuredArcsec = {3.8, 10.7, 6.3, 12.3, 22.1,
                                                   9.0, 10.7, 8.3, 38.2, 12.9};
// The precise theories' largest longitude differences from the JPL-derived
// reference over 1800-2200 (Pluto 1890-2100; docs/accuracy.md) were 0.059,
// 0.053, 0.124, 0.129, 1.148, 0.698, 0.430, 2.07, 3.48 and 3.5 arcseconds;
// the bounds round them up by a third.
constexpr std::array<double, 10> PreciseArcsec = {0.1, 0.1, 0.2, 0.2, 1.5, 1.0, 0.6, 2.8, 4.6, 4.7};
// Over 1962-2058, where the precise fits follow JPL's DE405, the largest
// differences (20,000 moments) were 0.003, 0.016, 0.012, 0.011, 0.010,
// 0.107, 0.162, 0.367, 1.085 and 1.734 arcseconds (Pluto is Meeus's terms
// there too); rounded up by a third.
constexpr std::array<double, 10> PreciseJplArcsec = {0.01, 0.03, 0.02, 0.02, 0.02,
                                                     0.15, 0.22, 0.5,  1.45, 2.3};
constexpr double JplFromYear = 1962, JplToYear = 2058;
// Mercury .. Pluto, minutes; Sun and Moon never turn. The largest
// differences measured over every fifth year 1800-2200 (1,398 stations;
// Pluto 1890-2100) were 1.1, 2.8, 4.1, 8.4, 15.2, 25.9, 49.5 and 60.6
// minutes; the bounds round them up by a third.
constexpr std::array<double, 10> StationMinutes = {0, 0, 2, 4, 6, 12, 20, 35, 65, 80};

constexpr double AngleArcsec = 10;
// The longest time a bound may grow to: a pair that hardly moves apart is
// dated no better than within days.
constexpr double MaxSeconds = 30 * 86400.0;

double YearOf(TMoment t) { return DecimalYear(t); }

// Degrees a day of a slot's transit longitude at the event, from the
// samples around it; 0 for a natal position or one without samples.
double TransitSpeed(int slot, const TSampleTable& samples, const TSampleGrid& grid, TMoment t) {
  if (slot < 0 || slot >= 10) return 0;
  const double step = grid.StepDays();
  const double position = (t - grid.WindowStart) / (step * DayInCenturies);
  if (!(position >= 0 && position < SampleCount - 1)) return 0;
  const auto i = static_cast<std::size_t>(position);
  const double a = SampleLon(samples[i], slot), b = SampleLon(samples[i + 1], slot);
  if (a == NoValue || b == NoValue) return 0;
  return SignedArc(a, b) / step;
}

// The error of a natal position, arcseconds: its ephemeris bound and what
// the Delta T bound of the birth moves it by.
double NatalArcsec(int slot, const TChartRecord& birth, const TCalcContext& context) {
  double arcsec = EphemerisBoundArcsec(slot, birth.Moment, context.Ephemeris);
  if (slot >= 0 && slot < 10) {
    const double speed = std::fabs(birth.Speed[static_cast<std::size_t>(slot)]);  // degrees a day
    if (speed < 100) {
      arcsec += speed * 3600 * DeltaTUncertaintySeconds(birth.Moment, context.DeltaT) / 86400;
    }
  }
  return arcsec;
}

}  // namespace

double EphemerisBoundArcsec(int slot, TMoment t, TEphemerisMode mode) {
  if (slot < 0 || slot >= 10) return AngleArcsec;
  const double year = YearOf(t);
  const bool jpl = mode == TEphemerisMode::Precise && year >= JplFromYear && year <= JplToYear;
  double bound =
      (jpl                               ? PreciseJplArcsec
       : mode == TEphemerisMode::Precise ? PreciseArcsec
                                         : MeasuredArcsec)[static_cast<std::size_t>(slot)];
  if (slot == 9 && !(year >= 1890 && year <= 2100)) bound = 3600;
  if ((slot == 7 || slot == 8) && year < 1600) return 300;
  if (!(year >= 1800 && year <= 2200)) bound *= 3;
  return bound;
}

double StationBoundMinutes(int slot) {
  return slot >= 0 && slot < 10 ? StationMinutes[static_cast<std::size_t>(slot)] : 0;
}

double EventUncertaintySeconds(const TSingleEvent& e, const TSampleTable& samples,
                               const TSampleGrid& grid, const TChartRecord& birth,
                               const TCalcContext& context) {
  if (e.Moment == NoValue) return NoValue;
  const double deltaT = DeltaTUncertaintySeconds(e.Moment, context.DeltaT);
  if (std::isnan(deltaT)) return NoValue;
  if (e.Kind == ekStation) return deltaT + 60 * StationBoundMinutes(e.Body1);
  const auto error = [&](std::uint8_t chart, int slot) {
    return chart == TransitChartSource ? EphemerisBoundArcsec(slot, e.Moment, context.Ephemeris)
                                       : NatalArcsec(slot, birth, context);
  };
  const auto speed = [&](std::uint8_t chart, int slot) {
    return chart == TransitChartSource ? TransitSpeed(slot, samples, grid, e.Moment) : 0.0;
  };
  double arcsec = error(e.Chart1, e.Body1);
  double relative = speed(e.Chart1, e.Body1);  // degrees a day
  if (e.Kind == ekAspect) {
    const TAspectPart& p = e.AspectPart;
    arcsec += error(p.Chart2, p.Body2);
    relative = (relative - speed(p.Chart2, p.Body2)) * p.Harmonic;
    arcsec *= p.Harmonic;
  } else if (!e.IngressPart.HouseSet.Empty()) {
    arcsec += AngleArcsec;  // the natal cusp
  }
  const double seconds = arcsec / 3600 / std::max(std::fabs(relative), 1e-9) * 86400;
  return deltaT + std::min(seconds, MaxSeconds);
}

double PhaseChangeUncertaintySeconds(TMoment t, const TCalcContext& context) {
  if (t == NoValue) return NoValue;
  const double deltaT = DeltaTUncertaintySeconds(t, context.DeltaT);
  if (std::isnan(deltaT)) return NoValue;
  const double arcsec =
      EphemerisBoundArcsec(0, t, context.Ephemeris) + EphemerisBoundArcsec(1, t, context.Ephemeris);
  return deltaT + arcsec / 3600 / 10 * 86400;
}

}  // namespace ormi
