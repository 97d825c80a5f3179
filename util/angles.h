#pragma once
// Angle arithmetic in degrees: reduction to a circle, arcs, interpolation,
// the sign and the house of a longitude.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "util/moment.h"

namespace ormi {

// How a longitude's house is found (fixed setting).
// 0: between consecutive cusps; 1: the house whose cusp lies in the same sign.
inline constexpr std::uint8_t HouseMode = 0;

// The largest integer not above x (NaN gives 0, saturating).
std::int64_t FloorInt(long double x);
// x - FloorInt(x), in [0, 1).
long double PosFrac(long double x);

// x reduced into [0, m); exact negative multiples of m give 0. m = 0 gives 0.
// Values within a turn of [0, m), the usual case, take one exact step here.
double ModRealReduced(std::uint16_t m, long double x);
inline double ModReal(std::uint16_t m, long double x) {
  if (!(x >= -m && x < 2 * m)) return ModRealReduced(m, x);
  // The remainder of x is x, or x - m (exact: x is within a factor 2 of m);
  // a negative one is moved up by m.
  const long double r = x < 0 ? x + m : x >= m ? x - m : x;
  const double d = static_cast<double>(r);
  return d >= m || d == 0 ? 0 : d;  // just below m rounds up to m, which is 0 on the circle
}

// True when a lies 0..180 degrees ahead of b.
bool IsAhead(double a, double b);
// Distance of x from 0 on the circle, in [0, 180].
double ArcDistance(double x);
// Signed shortest arc from `from` to `to`, in [-180, 180]; a half circle is +180.
double SignedArc(double from, double to);
// True when x lies on the shorter arc between a and b, both ends included.
bool InArc(double a, double x, double b);

// Direction bytes of CycleStep.
inline constexpr std::uint8_t CycleForward = 1;
inline constexpr std::uint8_t CycleBackward = 255;
// The next (dir 1) or previous (dir 255) index in 1..n with wrap-around; any
// other dir returns i.
std::uint8_t CycleStep(std::uint8_t i, std::uint8_t n, std::uint8_t dir);

// The value at x on the line through (x0, y0) and (x1, y1); y0 when x1 = x0
// or when the arithmetic faults (a non-finite result).
double LinearInterp(long double y0, long double y1, long double x0, long double x1, long double x);
// The same where x0, x1 and x are angles: differences are signed arcs.
double ArcInterp(long double y0, long double y1, long double x0, long double x1, long double x);

// Angle of the point (x, y) in radians, in [0, 2 pi).
double PolarAngle(double y, double x);

// Degrees, minutes, seconds and hundredths of a second, all truncated. The
// degrees carry the sign of x, so a negative value below one degree loses it.
struct TDms {
  int Degrees = 0;
  int Minutes = 0;
  int Seconds = 0;
  int Hundredths = 0;
};
TDms SplitDms(double x);

// Sign 1..12 (1 = Aries) of a longitude in [0, 360]; 360 gives 1.
int SignOf(double lon);
// The sign of lon less the sidereal offset at t.
int SiderealSignOf(TMoment t, double lon);

// Body slots of the house cusps: slot HouseCuspSlot + k - 1 holds the cusp of
// house k (18 the Ascendant).
inline constexpr std::size_t HouseCuspSlot = 18;

// House 1..12 of lon among the twelve cusps (cusps[k - 1] is the cusp of
// house k), or 0 when a cusp is NoValue or no house qualifies.
int HouseOfCusps(const std::array<double, 12>& cusps, double lon, std::uint8_t mode = HouseMode);

// The house of lon among the cusps of a 40-slot position array read through
// an accessor: slotLon(slot) gives the longitude held in a slot (for stored
// sample reals, their conversion to double).
template <class SlotLon>
requires std::is_invocable_r_v<double, const SlotLon&, std::size_t>
int HouseOf(const SlotLon& slotLon, double lon) {
  std::array<double, 12> cusps;
  for (std::size_t k = 0; k < 12; ++k) cusps[k] = slotLon(HouseCuspSlot + k);
  return HouseOfCusps(cusps, lon);
}

// The same on any array indexable by slot whose values convert to double: a
// chart's Lon array, a bare double[40], a std::array, a span.
template <class Positions>
requires requires(const Positions& p) { static_cast<double>(p[std::size_t{18}]); }
int HouseOf(const Positions& positions, double lon) {
  return HouseOf([&positions](std::size_t slot) { return static_cast<double>(positions[slot]); },
                 lon);
}

// The same on a chart record, or any record whose `Lon` values convert to double.
template <class Chart>
requires requires(const Chart& c) { static_cast<double>(c.Lon[std::size_t{18}]); }
int HouseOf(const Chart& chart, double lon) { return HouseOf(chart.Lon, lon); }

}  // namespace ormi
