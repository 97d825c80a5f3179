#include "search/transit_spans.h"

#include <algorithm>
#include <cmath>

#include "astro/ephemeris.h"
#include "search/aspects.h"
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

// The sampled longitudes of one planet.
struct TPlanetSamples {
  TMoment First = 0;
  double Step = 0;  // centuries
  std::vector<double> Lon;
  TMoment At(std::size_t k) const { return First + double(k) * Step; }
};

TPlanetSamples Sample(TCalcContext& ctx, int slot, double orb, TMoment from, TMoment to) {
  const TPlanetLimits limits = Limits[slot - 4];
  // Crossing the orb's 2 * orb degrees at the greatest speed takes more than
  // three steps.
  const double stepDays = std::min(10.0, 0.6 * orb / limits.MaxSpeed);
  TPlanetSamples s;
  s.Step = stepDays * DayInCenturies;
  s.First = from - limits.ReachDays * DayInCenturies;
  const TMoment last = to + limits.ReachDays * DayInCenturies;
  for (TMoment t = s.First; t <= last + s.Step; t = s.First + double(s.Lon.size()) * s.Step)
    s.Lon.push_back(PlanetPosition(ctx, slot, t).Lon);
  return s;
}

// The zero of f in [a, b] (f(a), f(b) of opposite signs) to ten seconds.
template <class F>
TMoment Zero(F f, TMoment a, TMoment b) {
  double fa = f(a), fb = f(b);
  int kept = 0;
  TMoment last = NoValue;
  for (int i = 0; i < 100 && b - a > 10 * SecondInCenturies; ++i) {
    TMoment m = fb != fa ? (a * fb - b * fa) / (fb - fa) : 0.5 * (a + b);
    if (!(m > a && m < b)) m = 0.5 * (a + b);
    if (std::abs(m - last) < 10 * SecondInCenturies) return m;
    last = m;
    const double fm = f(m);
    if ((fm > 0) == (fa > 0)) {
      a = m;
      fa = fm;
      if (kept == -1) fb /= 2;
      kept = -1;
    } else {
      b = m;
      fb = fm;
      if (kept == 1) fa /= 2;
      kept = 1;
    }
  }
  return 0.5 * (a + b);
}

// The spans of the planet about the longitude `target` (exact there).
void SpansAbout(TCalcContext& ctx, int slot, const TPlanetSamples& s, double target, double orb,
                std::vector<TTransitSpan>& out) {
  const auto offset = [&](TMoment t) {
    return SignedArc(target, PlanetPosition(ctx, slot, t).Lon);
  };
  const auto outside = [&](TMoment t) { return std::abs(offset(t)) - orb; };
  TTransitSpan span;
  bool in = false;
  double previous = 0;
  for (std::size_t k = 0; k < s.Lon.size(); ++k) {
    const double f = SignedArc(target, s.Lon[k]);
    const bool nowIn = std::abs(f) <= orb;
    if (k == 0) {
      if (nowIn) span = TTransitSpan{};  // entered before the samples: Start stays NoValue
      in = nowIn;
      previous = f;
      continue;
    }
    const TMoment a = s.At(k - 1), b = s.At(k);
    if (!in && nowIn) {
      span = TTransitSpan{};
      span.Start = Zero(outside, a, b);
    }
    // A pass over exact: the offset changes sign near zero (not at the
    // opposite point, where it jumps from 180 to -180).
    if ((in || nowIn) && (previous > 0) != (f > 0) && std::abs(previous - f) < 90) {
      span.Exact.push_back(Zero(offset, a, b));
    }
    if (in && !nowIn) {
      span.End = Zero(outside, a, b);
      out.push_back(span);
    }
    in = nowIn;
    previous = f;
  }
  if (in) out.push_back(span);  // still within the orb after the samples: End stays NoValue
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
    const TPlanetSamples samples = Sample(ctx, slot, orb, from, to);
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
  const TPlanetSamples samples = Sample(ctx, slot, orb, from, to);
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
