#include "search/transit_spans.h"

#include <algorithm>
#include <cmath>

#include "astro/ephemeris.h"
#include "search/aspects.h"
#include "search/find_zero.h"
#include "util/angles.h"

namespace ormi {

namespace {

constexpr double SecondInCenturies = DayInCenturies / 86400;

// Per planet, slot 4 (Mars) .. 9 (Pluto): its greatest speed (degrees a
// day) and how far a span reaches from the month at most (days; Pluto can
// stay within a degree of a point for two years).
struct TPlanetLimits {
  double MaxSpeed, ReachDays;
};
constexpr TPlanetLimits Limits[6] = {{0.80, 200}, {0.25, 400}, {0.14, 450},
                                     {0.07, 600}, {0.04, 800}, {0.04, 900}};

// The longitudes of one planet on a fixed step, computed when first read:
// those of the month at once, those beyond only where a span reaches out.
class TPlanetSamples {
 public:
  TPlanetSamples(TCalcContext& ctx, int slot, double orb, TMoment from, TMoment to)
      : Ctx_(ctx), Slot_(slot), Origin_(from) {
    const TPlanetLimits limits = Limits[slot - 4];
    // Crossing the orb's 2 * orb degrees at the greatest speed takes more
    // than three steps.
    Step_ = std::min(10.0, 0.6 * orb / limits.MaxSpeed) * DayInCenturies;
    Reach_ = long(std::ceil(limits.ReachDays * DayInCenturies / Step_));
    Last_ = long(std::ceil((to - from) / Step_));
    Lons_.resize(std::size_t(Last_ + 1 + 2 * (Reach_ + 1)), NoValue);
  }
  TMoment At(long k) const { return Origin_ + double(k) * Step_; }
  // Samples 0 .. Last cover the range; -Reach .. Last + Reach may be read.
  long LastIndex() const { return Last_; }
  long ReachCount() const { return Reach_; }
  double Lon(long k) {
    double& lon = Lons_[std::size_t(k + Reach_ + 1)];
    if (lon == NoValue) lon = PlanetPosition(Ctx_, Slot_, At(k)).Lon;
    return lon;
  }

 private:
  TCalcContext& Ctx_;
  int Slot_;
  TMoment Origin_;
  double Step_ = 0;
  long Reach_ = 0, Last_ = 0;
  std::vector<double> Lons_;  // NoValue: not computed yet
};

// The zero of f in [a, b] (f(a), f(b) of opposite signs) to ten seconds.
template <class F>
TMoment Zero(F f, TMoment a, TMoment b) {
  return FindZero(f, a, b, 10 * SecondInCenturies);
}

// The spans of the planet about the longitude `target` (exact there) that
// overlap [from, to]: the runs of samples within the orb in the range,
// followed outwards as far as they go (to the reach), then refined.
void SpansAbout(TCalcContext& ctx, int slot, TPlanetSamples& s, double target, double orb,
                std::vector<TTransitSpan>& out) {
  const auto offset = [&](TMoment t) {
    return SignedArc(target, PlanetPosition(ctx, slot, t).Lon);
  };
  const auto outside = [&](TMoment t) { return std::abs(offset(t)) - orb; };
  const auto in = [&](long k) { return std::abs(SignedArc(target, s.Lon(k))) <= orb; };
  const long lo = -s.ReachCount(), hi = s.LastIndex() + s.ReachCount();
  long k = -1;  // one sample before the range: a span may end between it and the first
  while (k <= s.LastIndex() + 1) {
    while (k <= s.LastIndex() + 1 && !in(k)) ++k;
    if (k > s.LastIndex() + 1) break;
    long first = k, last = k;
    while (first > lo && in(first - 1)) --first;
    while (last < hi && in(last + 1)) ++last;
    k = last + 2;
    TTransitSpan span;
    if (first > lo) span.Start = Zero(outside, s.At(first - 1), s.At(first));
    for (long j = std::max(first, lo + 1); j <= std::min(last + 1, hi); ++j) {
      const double a = SignedArc(target, s.Lon(j - 1)), b = SignedArc(target, s.Lon(j));
      // A pass over exact: the offset changes sign near zero (not at the
      // opposite point, where it jumps from 180 to -180).
      if ((a > 0) != (b > 0) && std::abs(a - b) < 90)
        span.Exact.push_back(Zero(offset, s.At(j - 1), s.At(j)));
    }
    if (last < hi) span.End = Zero(outside, s.At(last), s.At(last + 1));
    out.push_back(std::move(span));
  }
}

// The angles of an aspect from the natal point: both sides, once for the
// conjunction and the opposition.
std::vector<double> AngleSides(double angle) {
  if (angle == 0 || angle == 180) return {angle};
  return {angle, 360 - angle};
}

bool HasMomentIn(const TTransitSpan& s, TMoment from, TMoment to) {
  const auto inside = [&](TMoment t) { return t != NoValue && t >= from && t <= to; };
  return inside(s.Start) || inside(s.End) || std::any_of(s.Exact.begin(), s.Exact.end(), inside);
}

}  // namespace

std::vector<TTransitSpan> TransitSpansWithMomentIn(const TCalcContext& options,
                                                   const TTransitSpanRequest& request, TMoment from,
                                                   TMoment to) {
  std::vector<TTransitSpan> spans;
  if (!(from <= to) || from == NoValue || to == NoValue || !(request.OrbDegrees > 0)) return spans;
  const double orb = std::min(request.OrbDegrees, 15.0);
  TCalcContext ctx = options;
  for (int slot = request.WithMars ? 4 : 5; slot <= 9; ++slot) {
    TPlanetSamples samples(ctx, slot, orb, from, to);
    for (int aspect = 1; aspect <= AspectCount; ++aspect) {
      if (!request.Aspects.Has(aspect)) continue;
      for (int natal = 0; natal < int(request.NatalLon.size()); ++natal) {
        if (!request.NatalPoints.Has(natal)) continue;
        const double natalLon = request.NatalLon[std::size_t(natal)];
        if (natalLon == NoValue) continue;
        std::vector<TTransitSpan> found;
        for (double side : AngleSides(AspectTable[std::size_t(aspect)]))
          SpansAbout(ctx, slot, samples, ModReal(360, natalLon + side), orb, found);
        std::sort(found.begin(), found.end(), [](const TTransitSpan& x, const TTransitSpan& y) {
          const TMoment a = x.Start != NoValue ? x.Start : x.Exact.empty() ? x.End : x.Exact[0];
          const TMoment b = y.Start != NoValue ? y.Start : y.Exact.empty() ? y.End : y.Exact[0];
          return a < b;
        });
        for (TTransitSpan& s : found) {
          if (!HasMomentIn(s, from, to)) continue;
          s.Body1 = slot;
          s.Aspect = aspect;
          s.Body2 = natal;
          spans.push_back(std::move(s));
        }
      }
    }
  }
  return spans;
}

std::vector<TTransitSpan> TransitSpansOf(const TCalcContext& options, int slot, double natalLon,
                                         double angle, double orb, TMoment from, TMoment to) {
  std::vector<TTransitSpan> spans;
  if (slot < 4 || slot > 9 || !(orb > 0)) return spans;
  TCalcContext ctx = options;
  TPlanetSamples samples(ctx, slot, orb, from, to);
  for (double side : AngleSides(angle))
    SpansAbout(ctx, slot, samples, ModReal(360, natalLon + side), orb, spans);
  std::vector<TTransitSpan> overlapping;
  for (TTransitSpan& s : spans) {
    s.Body1 = slot;
    if ((s.Start == NoValue || s.Start <= to) && (s.End == NoValue || s.End >= from))
      overlapping.push_back(std::move(s));
  }
  return overlapping;
}

}  // namespace ormi
