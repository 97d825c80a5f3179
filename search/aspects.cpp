/*
 * Measures how far a pair of longitudes is from an aspect and finds the moment inside one sample
 * interval when that aspect becomes exact. FindAspect fetches both bodies' longitudes at the
 * interval's two ends and passes them to AspectCrossing, which rejects missing values, applies the
 * harmonic and checks the orb window at both ends. A sign change of the distance between the ends
 * then gives the moment by interpolation. No state is kept between calls, and found is written
 * only on success.
 */
#include "search/aspects.h"

#include <cmath>

#include "astro/chart_record.h"
#include "util/angles.h"

namespace ormi {

namespace {

// The table's degrees end at 180 and its codes start at 1000, so 500 separates the two, and
// aspects 19 and 20 never pass the orb test.
constexpr bool IsCode(double angle) { return angle >= 500; }

}  // namespace

bool AspectWithinOrb(double x1, double x2, double w, double angle) {
  if (x1 == NoValue || x2 == NoValue || IsCode(angle)) return false;
  const double g = ModReal(360, (long double)x2 - x1);
  return std::fmin(std::fabs(g - angle), std::fabs(g - (360 - angle))) < w;
}

int FirstAspectWithinOrb(const TPointSet& aspects, double x1, double x2, double w) {
  for (int k = 1; k <= AspectCount; ++k) {
    if (!aspects.Has(k) || k == 22 || k == 23) continue;
    if (AspectWithinOrb(x1, x2, w, AspectTable[static_cast<std::size_t>(k)])) return k;
  }
  return 0;
}

double AspectPoint(int k, double x, double r) {
  switch (k) {
    case 1:
      return r;
    case 5:
      return ModReal(360, (long double)r + 180);
    case 19:
      return ModReal(360, 180 - (long double)r);
    case 20:
      return ModReal(360, -(long double)r);
    default:
      break;
  }
  const double a = (k >= 1 && k <= AspectCount) ? AspectTable[static_cast<std::size_t>(k)] : 0;
  const double p = ModReal(360, (long double)r + a);
  const double m = ModReal(360, (long double)r - a);
  // Both candidates lie the aspect's angle away from r, so the one nearer to x counts: for aspect
  // 3 with r 10 and x 275 they are 100 and 280, and 280 wins by 5 degrees against 175.
  return ArcDistance(m - x) <= ArcDistance(p - x) ? m : p;
}

double AspectDistance(int k, double x, double r) { return SignedArc(AspectPoint(k, x, r), x); }

bool AspectCrossing(const TSingleEvent& templ, double x1Start, double x1End, double x2Start,
                    double x2End, TMoment moment, double stepDays, TSingleEvent& found) {
  const TAspectPart& part = templ.AspectPart;
  // Positions without a value must not take part: the harmonic's reduction
  // would turn NoValue into an ordinary angle.
  if (x1Start == NoValue || x1End == NoValue || x2Start == NoValue || x2End == NoValue)
    return false;
  // Longitudes already in [0, 360) with harmonic 1 are their own reduction.
  const auto harmonic = [&](double x) {
    return part.Harmonic == 1 && x >= 0 && x < 360 ? x
                                                   : ModReal(360, (long double)x * part.Harmonic);
  };
  const double y10 = harmonic(x1Start), y11 = harmonic(x1End);
  const double y20 = harmonic(x2Start), y21 = harmonic(x2End);
  TPointSet wanted;
  wanted.Add(part.Aspect);
  const double capture = part.Harmonic == 1 ? AspectCaptureOrb : HarmonicCaptureOrb;
  const int a0 = FirstAspectWithinOrb(wanted, y10, y20, capture);
  const int a1 = FirstAspectWithinOrb(wanted, y11, y21, capture);
  if (a1 == 0 || a0 != a1) return false;
  const double d0 = AspectDistance(a0, y20, y10);
  const double d1 = AspectDistance(a1, y21, y11);
  // A distance of exactly 0 at either end gives no event, and a product that is not a number fails
  // here as well.
  if (!(d0 * d1 < 0)) return false;
  // Except for the conjunction and the opposition, both distances must refer
  // to the same aspect point (the bodies have not changed sides).
  if (a1 != 1 && a1 != 5 && SignedArc(y20, y10) * SignedArc(y21, y11) < 0) return false;
  const long double t0 = moment;
  const long double t1 = t0 + (long double)stepDays * DayInCenturies;
  found = templ;
  found.AspectPart.Aspect = static_cast<std::uint8_t>(a1);
  // The distances take the place of positions and 0 is the target: +0.3 to -0.3 puts the moment
  // halfway.
  found.Moment = ArcInterp(t0, t1, d0, d1, 0);
  return true;
}

namespace {

double BodyLon(std::uint8_t chart, int slot, const TPositionSample& sample,
               const TChartRecord& natal) {
  if (slot < 0 || slot >= SlotCount) return NoValue;
  // Any chart other than the transit one reads the natal point, which is the same at both ends of
  // the interval.
  return chart == TransitChartSource ? SampleLon(sample, slot) : NatalPointLon(natal, slot);
}

}  // namespace

bool FindAspect(const TSingleEvent& templ, const TSampleWindow& samples, const TChartRecord& natal,
                double stepDays, TMoment moment, TSingleEvent& found) {
  const TAspectPart& part = templ.AspectPart;
  return AspectCrossing(templ, BodyLon(templ.Chart1, templ.Body1, samples.Start, natal),
                        BodyLon(templ.Chart1, templ.Body1, samples.End, natal),
                        BodyLon(part.Chart2, part.Body2, samples.Start, natal),
                        BodyLon(part.Chart2, part.Body2, samples.End, natal), moment, stepDays,
                        found);
}

}  // namespace ormi
