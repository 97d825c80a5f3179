#include "search/search_request.h"

#include <algorithm>
#include <cmath>

#include "astro/chart_record.h"
#include "search/aspects.h"
#include "search/ingress_station.h"
#include "search/phenomena.h"
#include "util/angles.h"

namespace ormi {

TPointSet ChosenAspectSet(const TPhenomenaOptions& o) {
  TPointSet s;
  if (o.Ptolemy) s = s | TPointSet{1, 2, 3, 4, 5};
  if (o.Aspects30150) s = s | TPointSet{6, 7};
  if (o.Aspects45135) s = s | TPointSet{8, 9};
  if (o.Aspects72144) s = s | TPointSet{10, 12};
  return s;
}

namespace {

TSearchRequest AspectGroup(const TPointSet& aspects, std::uint8_t chart2, TPointSet candidates2,
                           bool visible) {
  TSearchRequest r;
  r.Kind = ekAspect;
  r.Visible = visible;
  r.Candidates1 = TPointSet::Range(0, 9);
  r.AspectPart.Aspects = aspects;
  r.AspectPart.Chart2 = chart2;
  r.AspectPart.Candidates2 = candidates2;
  r.AspectPart.Orb = 6.0;
  r.AspectPart.Harmonic = 1;
  return r;
}

}  // namespace

TSearchGroups BuildSearchGroups(const TPhenomenaOptions& o) {
  const TPointSet aspects = ChosenAspectSet(o);
  TSearchGroups g;
  g.RunNatalTransit = o.NatalTransit;
  TPointSet natalPoints = TPointSet::Range(0, 9);
  natalPoints.Add(AscendantSlot);
  natalPoints.Add(MidheavenSlot);
  g.NatalTransit = AspectGroup(aspects, NatalChartSource, natalPoints, true);
  g.TransitTransit =
      AspectGroup(aspects, TransitChartSource, TPointSet::Range(0, 9), o.TransitTransit);

  g.Ingresses.Kind = ekIngress;
  g.Ingresses.Visible = o.SignIngress || o.HouseIngress;
  g.Ingresses.Candidates1 = TPointSet::Range(0, 9);
  if (o.SignIngress) g.Ingresses.IngressPart.SignSet = TPointSet::Range(1, 12);
  if (o.HouseIngress) g.Ingresses.IngressPart.HouseSet = TPointSet::Range(1, 12);

  g.Stations.Kind = ekStation;
  g.Stations.Visible = 1;
  g.Stations.Candidates1 = TPointSet::Range(0, 9);
  g.Stations.StationPart.Stations = {StationDirect, StationRetrograde};
  return g;
}

bool CandidateAvailable(const TSingleEvent& e, const TPositionSample& sample,
                        const TChartRecord& natal) {
  const auto has = [&](std::uint8_t chart, int slot) {
    if (slot < 0 || slot >= SlotCount) return false;
    if (chart == NatalChartSource) return natal.Enabled[static_cast<std::size_t>(slot)] != 0;
    return SampleLon(sample, slot) != NoValue;
  };
  if (!has(e.Chart1, e.Body1)) return false;
  return e.Kind != ekAspect || has(e.AspectPart.Chart2, e.AspectPart.Body2);
}

namespace {

// Distance of v from 0 on the circle for |v| <= 360: plain and fast, for a
// filter with a margin only.
inline double RingDistance(double v) {
  v = std::fabs(v);
  return std::min(v, 360 - v);
}

inline bool OnCircle(double x) { return x >= 0 && x < 360; }

// Longitudes of one body source at the interval's two ends, decoded once per
// call: the aspect loops read each many times.
struct TEndLongitudes {
  std::array<double, SlotCount> Start{}, End{};
  void Fill(std::uint8_t chart, const TPointSet& slots, const TSampleWindow& w,
            const TChartRecord& natal) {
    for (int b = 0; b < SlotCount; ++b) {
      if (!slots.Has(b)) continue;
      const auto k = static_cast<std::size_t>(b);
      if (chart == TransitChartSource) {
        Start[k] = SampleLon(w.Start, b);
        End[k] = SampleLon(w.End, b);
      } else {
        Start[k] = End[k] = NatalPointLon(natal, b);
      }
    }
  }
};

// The first interval after `interval` where the pair may meet an aspect:
// the separation at interval j differs from the one at `interval` by at
// most what both bodies travel between, and interval j's filter turns the
// pair away while the distance left exceeds the travel over j as well.
// Only for transit bodies with every longitude on the circle (the filter
// holds everywhere then) and natal ones, which do not move.
int SkipUntil(const TSearchSkips& skips, const TSearchRequest& r, int b1, int b2, double distance,
              int interval);

// The first interval from `interval` on where a transit body at lon may
// change its sign or natal house: it stays in both while what it travels
// from `interval` stays below its distance to the nearest sign boundary and
// natal cusp. `interval` itself when that is not sure (or the body has a
// longitude off the circle somewhere).
int IngressSkipUntil(const TSampleTravel& travel, int b, double lon, const TChartRecord& natal,
                     int interval);

// The motion bound of one interval over the circle and the margin it
// carries: it covers the rounding of the separations the filter compares.
constexpr double TravelMargin = 1e-8;
// What a skip leaves unused of the distance, against the rounding of sums.
constexpr double SkipMargin = 1e-7;

// The aspects requested, and the separations at which they are exact, A and
// 360 - A, sorted and closed around the circle, for one test per pair before
// the loop over the aspects (only when every angle is one of 0..180 degrees).
struct TAspectTargets {
  int Aspects[AspectCount];
  int Count = 0;
  std::array<double, 2 * AspectCount + 2> Targets;
  std::size_t TargetCount = 1;
  bool PairFilter = false;

  explicit TAspectTargets(const TPointSet& chosen) {
    for (int a = 1; a <= AspectCount; ++a)
      if (chosen.Has(a)) Aspects[Count++] = a;
    PairFilter = Count > 0;
    for (int i = 0; i < Count; ++i) {
      const double angle = AspectTable[static_cast<std::size_t>(Aspects[i])];
      if (angle > 180) PairFilter = false;
      Targets[TargetCount++] = angle;
      Targets[TargetCount++] = 360 - angle;
    }
    if (PairFilter) {
      std::sort(Targets.begin() + 1, Targets.begin() + std::ptrdiff_t(TargetCount));
      Targets[0] = Targets[TargetCount - 1] - 360;
      Targets[TargetCount] = Targets[1] + 360;
      ++TargetCount;
    }
  }

  // How far the separation g in [0, 360) is from the nearest target.
  double Nearest(double g) const {
    const auto above =
        std::upper_bound(Targets.begin() + 1, Targets.begin() + std::ptrdiff_t(TargetCount - 1), g);
    return std::min(*above - g, g - *(above - 1));
  }
};

// The candidates of `set` that have positions, in ascending order: a natal
// body needs its enabled slot, a transit body a longitude at the start.
int AvailableMembers(const TPointSet& set, std::uint8_t chart, const TEndLongitudes& lons,
                     const TChartRecord& natal, std::array<int, SlotCount>& out) {
  int n = 0;
  for (int b = 0; b < SlotCount; ++b) {
    const auto k = static_cast<std::size_t>(b);
    if (set.Has(b) &&
        (chart == NatalChartSource ? natal.Enabled[k] != 0 : lons.Start[k] != NoValue))
      out[std::size_t(n++)] = b;
  }
  return n;
}

// The aspects of one interval between the bodies of two sources.
struct TAspectPairSearch {
  const TSearchRequest& R;
  const TEndLongitudes& First;
  const TEndLongitudes& Second;
  const TAspectTargets& Targets;
  TSingleEventsList& List;
  double StepDays;
  TMoment Moment;
  TSearchSkips* Skips;
  int Interval;

  // The crossings of bodies b1 and b2 into the list; their count.
  int Search(TSingleEvent& e, int b1, int b2) const {
    const TAspectRequestPart& ap = R.AspectPart;
    const auto k1 = static_cast<std::size_t>(b1), k2 = static_cast<std::size_t>(b2);
    e.Body1 = static_cast<std::uint8_t>(b1);
    e.AspectPart.Body2 = static_cast<std::uint8_t>(b2);
    // A crossing needs the pair's separation to pass the aspect's angle (or
    // 360 less it) inside the interval: within the capture window both
    // distances refer to the same angle, so the distance at the start is at
    // most the change of the separation. This test, in plain doubles with
    // a margin for their rounding, turns away almost every triple before
    // the crossing test decides exactly.
    const double x1s = First.Start[k1], x1e = First.End[k1];
    const double x2s = Second.Start[k2], x2e = Second.End[k2];
    if (x1s == NoValue || x1e == NoValue || x2s == NoValue || x2e == NoValue) return 0;
    const bool prefilter =
        ap.Harmonic == 1 && OnCircle(x1s) && OnCircle(x1e) && OnCircle(x2s) && OnCircle(x2e);
    // Separations in [0, 360); then g0 - A and g0 + A - 360 lie within
    // one turn of 0 for the angles 0..180 of the aspects requested.
    const double g0 = x2s >= x1s ? x2s - x1s : x2s - x1s + 360;
    const double g1 = x2e >= x1e ? x2e - x1e : x2e - x1e + 360;
    const double change = RingDistance(g1 - g0) + 1e-9;
    if (prefilter && Targets.PairFilter) {
      const double distance = Targets.Nearest(g0);
      if (distance > change) {
        if (Skips != nullptr)
          Skips->Next[k1][k2] = SkipUntil(*Skips, R, b1, b2, distance, Interval);
        return 0;
      }
    }
    int found = 0;
    for (int i = 0; i < Targets.Count; ++i) {
      const int a = Targets.Aspects[i];
      const double angle = AspectTable[static_cast<std::size_t>(a)];
      if (prefilter && angle <= 180 &&
          std::min(RingDistance(g0 - angle), RingDistance(g0 + angle - 360)) > change)
        continue;
      e.AspectPart.Aspect = static_cast<std::uint8_t>(a);
      TSingleEvent hit;
      if (AspectCrossing(e, x1s, x1e, x2s, x2e, Moment, StepDays, hit)) {
        hit.Origin = 1;
        List.Add(hit);
        ++found;
      }
    }
    return found;
  }
};

int SearchAspects(const TSearchRequest& r, TSingleEvent& e, const TSampleWindow& w,
                  const TChartRecord& natal, TSingleEventsList& list, double stepDays,
                  TMoment moment, TSearchSkips* skips, int interval) {
  const TAspectRequestPart& ap = r.AspectPart;
  TEndLongitudes first, second;
  first.Fill(r.Chart1, r.Candidates1, w, natal);
  second.Fill(ap.Chart2, ap.Candidates2, w, natal);
  const TAspectTargets targets(ap.Aspects);
  std::array<int, SlotCount> bodies1, bodies2;
  const int count1 = AvailableMembers(r.Candidates1, r.Chart1, first, natal, bodies1);
  const int count2 = AvailableMembers(ap.Candidates2, ap.Chart2, second, natal, bodies2);
  const TAspectPairSearch pairs{r, first, second, targets, list, stepDays, moment, skips, interval};

  int found = 0;
  const bool unordered = r.Chart1 == ap.Chart2;
  for (int i1 = 0; i1 < count1; ++i1) {
    const int b1 = bodies1[std::size_t(i1)];
    for (int i2 = 0; i2 < count2; ++i2) {
      const int b2 = bodies2[std::size_t(i2)];
      // A pair of one source is searched once, in ascending order.
      if (unordered && ap.Candidates2.Has(b1) && r.Candidates1.Has(b2) && !(b1 < b2)) continue;
      if (skips != nullptr && interval < skips->Next[std::size_t(b1)][std::size_t(b2)]) continue;
      found += pairs.Search(e, b1, b2);
    }
  }
  return found;
}

}  // namespace

int SearchInterval(const TSearchRequest& r, const TSampleWindow& w, const TChartRecord& natal,
                   TSingleEventsList& list, double stepDays, TMoment moment) {
  return SearchInterval(r, w, natal, list, stepDays, moment, nullptr, 0);
}

int SearchInterval(const TSearchRequest& r, const TSampleWindow& w, const TChartRecord& natal,
                   TSingleEventsList& list, double stepDays, TMoment moment, TSearchSkips* skips,
                   int interval) {
  TSingleEvent e;
  e.Mode = r.Mode;
  e.Visible = r.Visible;
  e.Kind = r.Kind;
  e.Chart1 = r.Chart1;
  e.Moment = 0;
  int found = 0;
  switch (r.Kind) {
    case ekIngress:
      e.IngressPart = r.IngressPart;
      break;
    case ekStation:
      e.StationPart = r.StationPart;
      break;
    case ekAspect:
      static_cast<TAspectFields&>(e.AspectPart) = r.AspectPart;
      return SearchAspects(r, e, w, natal, list, stepDays, moment, skips, interval);
    default:
      return 0;
  }
  const bool skipIngress =
      skips != nullptr && r.Kind == ekIngress && r.Chart1 == TransitChartSource;
  for (int b = 0; b < SlotCount; ++b) {
    if (!r.Candidates1.Has(b)) continue;
    e.Body1 = static_cast<std::uint8_t>(b);
    if (!CandidateAvailable(e, w.Start, natal)) continue;
    if (skipIngress && b < 10) {
      int& next = skips->NextBody[std::size_t(b)];
      if (interval < next) continue;
      next = IngressSkipUntil(*skips->Travel, b, SampleLon(w.Start, b), natal, interval);
      if (interval < next) continue;
    }
    TSingleEvent hit;
    const bool ok = r.Kind == ekIngress ? FindIngress(e, w, natal, stepDays, moment, hit)
                                        : FindStation(e, w, stepDays, moment, hit);
    if (ok) {
      hit.Origin = 1;
      list.Add(hit);
      ++found;
    }
  }
  return found;
}

void MeasureSampleTravel(const TSampleTable& samples, TSampleTravel& out) {
  for (std::size_t b = 0; b < out.Travel.size(); ++b) {
    bool onCircle = true;
    double sum = 0;
    double previous = SampleLon(samples[0], int(b));
    for (int k = 0; k < SampleCount; ++k) {
      const double x = SampleLon(samples[std::size_t(k)], int(b));
      onCircle = onCircle && OnCircle(x);
      if (k > 0) sum += RingDistance(x - previous) + TravelMargin;
      out.Travel[b][std::size_t(k)] = sum;
      previous = x;
    }
    out.OnCircle[b] = onCircle;
  }
}

namespace {

int SkipUntil(const TSearchSkips& skips, const TSearchRequest& r, int b1, int b2, double distance,
              int interval) {
  const TSampleTravel& t = *skips.Travel;
  const bool m1 = r.Chart1 == TransitChartSource;
  const bool m2 = r.AspectPart.Chart2 == TransitChartSource;
  if ((m1 && (b1 >= 10 || !t.OnCircle[std::size_t(b1)])) ||
      (m2 && (b2 >= 10 || !t.OnCircle[std::size_t(b2)])))
    return interval + 1;
  const auto travel = [&](int k) {
    double sum = 0;
    if (m1) sum += t.Travel[std::size_t(b1)][std::size_t(k)];
    if (m2) sum += t.Travel[std::size_t(b2)][std::size_t(k)];
    return sum;
  };
  // Interval j is skipped when travel(j + 1) - travel(interval) stays below
  // the distance: the largest such j by bisection (travel only grows).
  const double limit = travel(interval) + distance - SkipMargin;
  int lo = interval, hi = SampleCount - 2;  // j + 1 <= SampleCount - 1
  if (travel(lo + 1) >= limit) return interval + 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (travel(mid + 1) < limit) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo + 1;
}

int IngressSkipUntil(const TSampleTravel& t, int b, double lon, const TChartRecord& natal,
                     int interval) {
  if (!t.OnCircle[std::size_t(b)] || !OnCircle(lon)) return interval;
  const double inSign = std::fmod(lon, 30.0);
  double distance = std::min(inSign, 30 - inSign);
  // A house cusp without a place leaves every house 0: no cusp then bounds.
  bool cusps = true;
  for (int k = FirstCuspSlot; k <= LastCuspSlot; ++k)
    cusps = cusps && natal.Lon[std::size_t(k)] != NoValue;
  if (cusps)
    for (int k = FirstCuspSlot; k <= LastCuspSlot; ++k)
      distance = std::min(distance, RingDistance(ModReal(360, lon - natal.Lon[std::size_t(k)])));
  const auto& travel = t.Travel[std::size_t(b)];
  // Intervals interval..j hold no crossing when travel[j + 1] stays below
  // the limit: the first j + 1 where it does not, by bisection.
  const double limit = travel[std::size_t(interval)] + distance - SkipMargin;
  const auto first = travel.begin() + interval + 1, last = travel.end();
  return int(std::lower_bound(first, last, limit) - travel.begin()) - 1;
}

}  // namespace

}  // namespace ormi
