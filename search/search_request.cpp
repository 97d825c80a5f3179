#include "search/search_request.h"

#include <cmath>

#include "astro/chart_record.h"
#include "search/aspects.h"
#include "search/form_values.h"
#include "search/ingress_station.h"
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

bool CandidateAvailable(const TSingleEvent& e, const PositionSample& sample,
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
        Start[k] = End[k] = natal.Lon[k];
      }
    }
  }
};

int SearchAspects(const TSearchRequest& r, TSingleEvent& e, const TSampleWindow& w,
                  const TChartRecord& natal, TSingleEventsList& list, double stepDays,
                  TMoment moment) {
  const TAspectRequestPart& ap = r.AspectPart;
  TEndLongitudes first, second;
  first.Fill(r.Chart1, r.Candidates1, w, natal);
  second.Fill(ap.Chart2, ap.Candidates2, w, natal);
  int aspects[AspectCount];
  int aspectCount = 0;
  for (int a = 1; a <= AspectCount; ++a)
    if (ap.Aspects.Has(a)) aspects[aspectCount++] = a;

  int found = 0;
  const bool unordered = r.Chart1 == ap.Chart2;
  for (int b1 = 0; b1 < SlotCount; ++b1) {
    if (!r.Candidates1.Has(b1)) continue;
    for (int b2 = 0; b2 < SlotCount; ++b2) {
      if (!ap.Candidates2.Has(b2)) continue;
      if (unordered && ap.Candidates2.Has(b1) && r.Candidates1.Has(b2) && !(b1 < b2)) continue;
      e.Body1 = static_cast<std::uint8_t>(b1);
      e.AspectPart.Body2 = static_cast<std::uint8_t>(b2);
      if (!CandidateAvailable(e, w.Start, natal)) continue;
      const auto k1 = static_cast<std::size_t>(b1), k2 = static_cast<std::size_t>(b2);
      for (int i = 0; i < aspectCount; ++i) {
        const int a = aspects[i];
        e.AspectPart.Aspect = static_cast<std::uint8_t>(a);
        // The capture test at the end of the interval rejects almost every
        // triple before the crossing test repeats it in full.
        if (ap.Harmonic == 1 && !AspectWithinOrb(first.End[k1], second.End[k2], AspectCaptureOrb,
                                                 AspectTable[static_cast<std::size_t>(a)]))
          continue;
        TSingleEvent hit;
        if (AspectCrossing(e, first.Start[k1], first.End[k1], second.Start[k2], second.End[k2],
                           moment, stepDays, hit)) {
          hit.Origin = 1;
          list.Add(hit);
          ++found;
        }
      }
    }
  }
  return found;
}

}  // namespace

int SearchInterval(const TSearchRequest& r, const TSampleWindow& w, const TChartRecord& natal,
                   TSingleEventsList& list, double stepDays, TMoment moment) {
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
      return SearchAspects(r, e, w, natal, list, stepDays, moment);
    default:
      return 0;
  }
  for (int b = 0; b < SlotCount; ++b) {
    if (!r.Candidates1.Has(b)) continue;
    e.Body1 = static_cast<std::uint8_t>(b);
    if (!CandidateAvailable(e, w.Start, natal)) continue;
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

}  // namespace ormi
