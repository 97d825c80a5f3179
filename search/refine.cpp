#include "search/refine.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "astro/chart_record.h"
#include "search/aspects.h"
#include "util/angles.h"

namespace ormi {

namespace {

// The cubic through f(-1), f(0), f(1), f(2): c0 + c1 x + c2 x^2 + c3 x^3.
struct TCubic {
  double C0 = 0, C1 = 0, C2 = 0, C3 = 0;
  explicit TCubic(const std::array<double, 4>& f) {
    C3 = (f[3] - 3 * f[2] + 3 * f[1] - f[0]) / 6;
    C2 = (f[0] + f[2]) / 2 - f[1];
    C1 = (f[2] - f[0]) / 2 - C3;
    C0 = f[1];
  }
  double Value(double x) const { return C0 + x * (C1 + x * (C2 + x * C3)); }
  double Rate(double x) const { return C1 + x * (2 * C2 + x * 3 * C3); }
  double Slope(double x) const { return 2 * C2 + 6 * C3 * x; }
};

// The root of g in [lo, hi], where g(lo) and g(hi) differ in sign: Newton's
// steps from `start`, bisection where a step would leave the bracket, until
// a step is below `tolerance` (all in units of the grid step).
template <class G, class DG>
double Root(G g, DG dg, double lo, double hi, double start, double tolerance) {
  double glo = g(lo);
  double x = start > lo && start < hi ? start : (lo + hi) / 2;
  for (int k = 0; k < 100; ++k) {
    const double gx = g(x);
    if (gx == 0) return x;
    if ((gx < 0) == (glo < 0)) {
      lo = x;
      glo = gx;
    } else {
      hi = x;
    }
    const double slope = dg(x);
    double next = slope != 0 ? x - gx / slope : (lo + hi) / 2;
    if (!(next > lo && next < hi)) next = (lo + hi) / 2;
    const bool settled = std::fabs(next - x) < tolerance || hi - lo < tolerance;
    x = next;
    if (settled) break;
  }
  return x;
}

// Values of four samples made continuous: each within 180 degrees of the
// one before (a longitude or a distance that passes 0/360).
std::array<double, 4> Unwrapped(std::array<double, 4> f) {
  for (std::size_t k = 1; k < 4; ++k) f[k] = f[k - 1] + SignedArc(f[k - 1], f[k]);
  return f;
}

double BodyLon(std::uint8_t chart, int slot, const TPositionSample& sample,
               const TChartRecord& natal) {
  if (slot < 0 || slot >= SlotCount) return NoValue;
  return chart == TransitChartSource ? SampleLon(sample, slot)
                                     : natal.Lon[static_cast<std::size_t>(slot)];
}

// The signed distance (degrees) of the event from exact at each of the
// samples i - 1 .. i + 2; false when a position is missing.
bool Distances(const TSingleEvent& e, const TSampleTable& samples, int i, const TChartRecord& natal,
               std::array<double, 4>& f) {
  const auto sample = [&](int k) -> const TPositionSample& {
    return samples[static_cast<std::size_t>(i - 1 + k)];
  };
  if (e.Kind == ekAspect) {
    const TAspectPart& part = e.AspectPart;
    const auto harmonic = [&](double x) {
      return part.Harmonic == 1 && x >= 0 && x < 360 ? x
                                                     : ModReal(360, (long double)x * part.Harmonic);
    };
    for (int k = 0; k < 4; ++k) {
      const double x1 = BodyLon(e.Chart1, e.Body1, sample(k), natal);
      const double x2 = BodyLon(part.Chart2, part.Body2, sample(k), natal);
      if (x1 == NoValue || x2 == NoValue) return false;
      f[std::size_t(k)] = AspectDistance(part.Aspect, harmonic(x2), harmonic(x1));
    }
    f = Unwrapped(f);
    return true;
  }
  std::array<double, 4> lon{};
  for (int k = 0; k < 4; ++k) {
    lon[std::size_t(k)] = SampleLon(sample(k), e.Body1);
    if (lon[std::size_t(k)] == NoValue) return false;
  }
  if (e.Kind == ekStation) {
    f = Unwrapped(lon);
    return true;
  }
  // An ingress: the boundary the crossing test interpolated to, the house
  // cusp when a house was entered, else the sign's.
  const double p0 = lon[1], p1 = lon[2];
  double boundary = NoValue;
  if (!e.IngressPart.SignSet.Empty()) {
    const int s0 = SignOf(p0), s1 = SignOf(p1);
    const int d = SignedArc(30.0 * s0, 30.0 * s1) < 0 ? -1 : 1;
    boundary = d > 0 ? 30.0 * (s1 - 1) : 30.0 * s1;
  }
  if (!e.IngressPart.HouseSet.Empty()) {
    const int h0 = HouseOf(natal, p0), h1 = HouseOf(natal, p1);
    const int d = SignedArc(30.0 * h0, 30.0 * h1) < 0 ? -1 : 1;
    boundary = natal.Lon[static_cast<std::size_t>(17 + (d > 0 ? h1 : h0))];
  }
  if (boundary == NoValue) return false;
  for (std::size_t k = 0; k < 4; ++k) f[k] = SignedArc(boundary, lon[k]);
  f = Unwrapped(f);
  return true;
}

}  // namespace

bool RefineEventMoment(TSingleEvent& e, const TSampleTable& samples, const TSampleGrid& grid,
                       const TChartRecord& natal) {
  if (e.Moment == NoValue) return false;
  const double stepDays = grid.StepDays();
  const long double delta = (long double)stepDays * DayInCenturies;
  const long double position = ((long double)e.Moment - grid.WindowStart) / delta;
  if (!(position >= 1 && position <= SampleCount - 3)) return false;
  const double tolerance = RefineToleranceSeconds / (stepDays * 86400);
  // The cubic on samples i - 1 .. i + 2 whose middle step [i, i + 1] holds
  // the moment (rounding may put it on a neighbour's side).
  const int nearest = static_cast<int>(std::floor(position));
  for (int i : {nearest, nearest - 1, nearest + 1}) {
    if (i < 1 || i > SampleCount - 3) continue;
    std::array<double, 4> f{};
    if (!Distances(e, samples, i, natal, f)) return false;
    const TCubic cubic(f);
    const double start = static_cast<double>(position - i);
    double x = 0;
    if (e.Kind == ekStation) {
      // The zero of the rate.
      if (!(cubic.Rate(0) * cubic.Rate(1) < 0)) continue;
      x = Root([&](double v) { return cubic.Rate(v); }, [&](double v) { return cubic.Slope(v); }, 0,
               1, start, tolerance);
    } else {
      if (!(f[1] * f[2] < 0)) continue;
      x = Root([&](double v) { return cubic.Value(v); }, [&](double v) { return cubic.Rate(v); }, 0,
               1, start, tolerance);
    }
    e.Moment = static_cast<double>((long double)grid.At(i) + x * delta);
    return true;
  }
  return false;
}

void RefineEventMoments(TSingleEventsList& list, const TSampleTable& samples,
                        const TSampleGrid& grid, const TChartRecord& natal) {
  for (int j = 0; j < list.GetCount(); ++j) RefineEventMoment(list[j], samples, grid, natal);
}

}  // namespace ormi
