/*
 * Detects two kinds of event of a single body between samples: entering a sign or house, and
 * reversing its motion. FindIngress and FindStation only pick the body's longitudes from the
 * sample window; IngressCrossing and StationCrossing do the tests on plain numbers. An ingress
 * needs the two ends of the interval, a station also the sample before it. Each test writes found
 * only when it returns true.
 */
#include "search/ingress_station.h"

#include "astro/chart_record.h"
#include "util/angles.h"

namespace ormi {

namespace {

// DirectionFilter 1 keeps only ingresses moving forward, 2 only retrograde ones.
bool DirectionWanted(std::uint8_t filter, int direction) {
  return filter == 0 || (filter == 1 && direction > 0) || (filter == 2 && direction < 0);
}

}  // namespace

bool IngressCrossing(const TSingleEvent& templ, double p0, double p1, const TChartRecord& natal,
                     TMoment moment, double stepDays, TSingleEvent& found) {
  if (p0 == NoValue || p1 == NoValue) return false;
  const long double t0 = moment;
  const long double t1 = t0 + (long double)stepDays * DayInCenturies;
  TSingleEvent f = templ;
  f.IngressPart.SignSet = {};
  f.IngressPart.HouseSet = {};

  const int s0 = SignOf(p0), s1 = SignOf(p1);
  // The direction comes from the shorter way between sign numbers, so 12 to 1 is +30 and counts as
  // forward, 1 to 12 as backward.
  const int ds = SignedArc(30.0 * s0, 30.0 * s1) < 0 ? -1 : 1;
  if (s0 != s1 && templ.IngressPart.SignSet.Has(s1) &&
      DirectionWanted(templ.IngressPart.DirectionFilter, ds)) {
    const int d = ds;
    f.IngressPart.SignSet.Add(s1);
    // Forward motion enters a sign at its start, backward motion at its end: from sign 2 back into
    // sign 1 the boundary is 30 * 1 = 30.
    const double boundary = d > 0 ? 30.0 * (s1 - 1) : 30.0 * s1;
    f.Moment = ArcInterp(t0, t1, p0, p1, boundary);
  }

  // (Without wanted houses the natal houses need not be looked up.)
  const int h0 = templ.IngressPart.HouseSet.Empty() ? 0 : HouseOf(natal, p0);
  const int h1 = templ.IngressPart.HouseSet.Empty() ? 0 : HouseOf(natal, p1);
  const int dh = SignedArc(30.0 * h0, 30.0 * h1) < 0 ? -1 : 1;
  if (h0 != h1 && templ.IngressPart.HouseSet.Has(h1) &&
      DirectionWanted(templ.IngressPart.DirectionFilter, dh)) {
    const int d = dh;
    f.IngressPart.HouseSet.Add(h1);
    // The cusp of house k is at index 17 + k. Moving backward, the body crosses the cusp of the
    // house it leaves: from house 1 into 12 that is index 18.
    const double boundary = natal.Lon[static_cast<std::size_t>(17 + (d > 0 ? h1 : h0))];
    f.Moment = ArcInterp(t0, t1, p0, p1, boundary);
  }

  if (f.IngressPart.SignSet.Empty() && f.IngressPart.HouseSet.Empty()) return false;
  found = f;
  return true;
}

bool StationCrossing(const TSingleEvent& templ, double xBefore, double x0, double x1,
                     TMoment moment, double stepDays, TSingleEvent& found) {
  if (xBefore == NoValue || x0 == NoValue || x1 == NoValue) return false;
  const long double va = SignedArc(xBefore, x0);
  const long double vb = SignedArc(x0, x1);
  if (!(va * vb < 0)) return false;
  TByteSet turn;
  // The strict sign test above leaves va and vb nonzero and opposite, so the sign of vb alone
  // tells the new direction.
  turn.Add(vb < 0 ? StationRetrograde : StationDirect);
  const TByteSet stations = turn & templ.StationPart.Stations;
  if (stations.Empty()) return false;
  const long double delta = (long double)stepDays * DayInCenturies;
  found = templ;
  found.StationPart.Stations = stations;
  // The motions va and vb hold at the middles of the two steps, and the vertex is where the line
  // through them reaches 0, within half a step of sample i. With va 0.1 and vb -0.1 the quotient
  // is 0.2 / -0.2 = -1, which gives moment itself.
  found.Moment = static_cast<double>(((long double)moment - delta) -
                                     delta * (1.5L * va - 0.5L * vb) / (vb - va));
  return true;
}

bool FindIngress(const TSingleEvent& templ, const TSampleWindow& samples, const TChartRecord& natal,
                 double stepDays, TMoment moment, TSingleEvent& found) {
  return IngressCrossing(templ, SampleLon(samples.Start, templ.Body1),
                         SampleLon(samples.End, templ.Body1), natal, moment, stepDays, found);
}

bool FindStation(const TSingleEvent& templ, const TSampleWindow& samples, double stepDays,
                 TMoment moment, TSingleEvent& found) {
  return StationCrossing(templ, SampleLon(samples.Before, templ.Body1),
                         SampleLon(samples.Start, templ.Body1), SampleLon(samples.End, templ.Body1),
                         moment, stepDays, found);
}

}  // namespace ormi
