// The month's events against an independent search: exact moments found by
// root finding on Swiss Ephemeris positions (geometric places of date at our
// ephemeris time, so the Delta T models do not mix in), with the natal
// points taken from our own natal chart. Every event of one side must be on
// the other, except where the grid explains it: a double crossing inside a
// few grid steps (a touch) and the edges of the searched window. Prints the
// largest time differences.
#include <swephexp.h>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "month/month_events.h"
#include "search/aspects.h"
#include "search/swe_oracle_test_util.h"
#include "util/angles.h"
#include "util/moment.h"

namespace ormi {
namespace {

using testing::Jd1900;
using testing::SweBodies;
constexpr std::int32_t Geometric = SEFLG_SWIEPH | SEFLG_TRUEPOS | SEFLG_NOABERR | SEFLG_NOGDEFL;

struct TPlace {
  double Lon = 0, Speed = 0;  // degrees, degrees per day
};

// Julian day (universal time) of a moment, for the failure messages.
std::string UtcJd(TMoment t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "JD %.5f", t * 36525 + Jd1900);
  return buffer;
}

// The Delta T rule of the month being compared: the reference's places are
// taken at our ephemeris time by that rule.
thread_local TDeltaTRule CaseRule = TDeltaTRule::Classic;

// The body's place at universal time t, computed at our ephemeris time.
TPlace Place(int slot, TMoment t) {
  double xx[6] = {};
  char err[256] = {};
  swe_calc(ToEphemerisTime(t, CaseRule) * 36525 + Jd1900, SweBodies[slot], Geometric | SEFLG_SPEED,
           xx, err);
  return {xx[0], xx[3]};
}

// One phenomenon, identified independently of how it was found.
struct TFound {
  int Kind = 0;  // ekIngress, ekStation, ekAspect
  int Body1 = 0, Chart2 = 0, Body2 = 0, Aspect = 0, Sign = 0;
  TMoment Moment = 0;
  double RelativeSpeed = 0;  // degrees per day at the moment (for the tolerance)
  bool SameAs(const TFound& o) const {
    return Kind == o.Kind && Body1 == o.Body1 && Chart2 == o.Chart2 && Body2 == o.Body2 &&
           Aspect == o.Aspect && Sign == o.Sign;
  }
};

// The bodies' places on a fine scan of [from, to], computed once.
struct TScan {
  TMoment From = 0;
  double Step = 0;  // centuries
  int Count = 0;
  std::vector<TPlace> Places;  // [k * 10 + slot]
  TScan(TMoment from, TMoment to, double stepDays) : From(from), Step(stepDays * DayInCenturies) {
    Count = int(std::ceil((to - from) / Step)) + 1;  // the last point at or after `to`
    for (int k = 0; k < Count; ++k)
      for (int b = 0; b < 10; ++b) Places.push_back(Place(b, At(k)));
  }
  TMoment At(int k) const { return From + k * Step; }
  const TPlace& Of(int slot, int k) const { return Places[std::size_t(k * 10 + slot)]; }
};

// Roots of f (degrees, continuous where |f| is small): sign changes on the
// scan with |f| below 10 at both ends (fk(k) is f at scan point k), refined
// by bisection on f to about 0.01 second.
template <class FK, class F>
std::vector<TMoment> Roots(const TScan& scan, FK fk, F f) {
  std::vector<TMoment> roots;
  double f0 = fk(0);
  for (int k = 1; k < scan.Count; ++k) {
    const double f1 = fk(k);
    if (f0 * f1 < 0 && std::fabs(f0) < 10 && std::fabs(f1) < 10) {
      double a = scan.At(k - 1), b = scan.At(k), fa = f0;
      for (int i = 0; i < 40; ++i) {
        const double m = (a + b) / 2, fm = f(m);
        if ((fa < 0) == (fm < 0)) {
          a = m;
          fa = fm;
        } else {
          b = m;
        }
      }
      roots.push_back((a + b) / 2);
    }
    f0 = f1;
  }
  return roots;
}

struct TOracleCase {
  const char* Name;
  TFormValues Form;
};

// Shown in test listings by its name instead of the record's bytes.
void PrintTo(const TOracleCase& c, std::ostream* os) { *os << c.Name; }

class MonthEventsOracle : public ::testing::TestWithParam<TOracleCase> {
 protected:
  static void SetUpTestSuite() { swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR)); }
  static void TearDownTestSuite() { swe_close(); }
};

std::vector<TFound> Independent(const TMonthEvents& m, const TPointSet& aspects, TMoment from,
                                TMoment to) {
  std::vector<TFound> found;
  const TScan scan(from, to, 1.0 / 24);
  const TPhenomenaOptions& p = m.Reading.Phenomena;
  const int natalPoints[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, AscendantSlot, MidheavenSlot};
  for (int b1 = 0; b1 < 10; ++b1) {
    for (int a = 1; a <= AspectCount; ++a) {
      if (!aspects.Has(a)) continue;
      const double angle = AspectTable[std::size_t(a)];
      // Both separations of the aspect: A and 360 - A (the same for 0 and 180).
      std::vector<double> targets = {angle};
      if (angle != 0 && angle != 180) targets.push_back(360 - angle);
      for (double s : targets) {
        const auto distance = [s](double lon1, double lon2) {
          return SignedArc(s, ModReal(360, (long double)lon2 - lon1));
        };
        if (p.NatalTransit) {
          for (int b2 : natalPoints) {
            const double lon2 = m.NatalChart.Lon[std::size_t(b2)];
            const auto fk = [&](int k) { return distance(scan.Of(b1, k).Lon, lon2); };
            const auto f = [&](TMoment t) { return distance(Place(b1, t).Lon, lon2); };
            for (TMoment t : Roots(scan, fk, f))
              found.push_back({ekAspect, b1, NatalChartSource, b2, a, 0, t, Place(b1, t).Speed});
          }
        }
        for (int b2 = b1 + 1; b2 < 10; ++b2) {
          const auto fk = [&](int k) { return distance(scan.Of(b1, k).Lon, scan.Of(b2, k).Lon); };
          const auto f = [&](TMoment t) { return distance(Place(b1, t).Lon, Place(b2, t).Lon); };
          for (TMoment t : Roots(scan, fk, f))
            found.push_back({ekAspect, b1, TransitChartSource, b2, a, 0, t,
                             Place(b1, t).Speed - Place(b2, t).Speed});
        }
      }
    }
    if (p.SignIngress) {
      for (int sign = 1; sign <= 12; ++sign) {
        const double boundary = 30.0 * (sign - 1);
        const auto fk = [&](int k) { return SignedArc(boundary, scan.Of(b1, k).Lon); };
        const auto f = [&](TMoment t) { return SignedArc(boundary, Place(b1, t).Lon); };
        for (TMoment t : Roots(scan, fk, f)) {
          const TPlace pl = Place(b1, t);
          // Moving forward the body enters `sign`, backwards the sign before it.
          const int entered = pl.Speed >= 0 ? sign : (sign == 1 ? 12 : sign - 1);
          found.push_back({ekIngress, b1, 0, 0, 0, entered, t, pl.Speed});
        }
      }
    }
    if (b1 >= 2) {  // the Sun and the Moon never turn
      const auto fk = [&](int k) { return scan.Of(b1, k).Speed; };
      const auto f = [&](TMoment t) { return Place(b1, t).Speed; };
      for (TMoment t : Roots(scan, fk, f)) {
        const int turn = Place(b1, t + DayInCenturies).Speed < 0 ? 2 : 1;
        found.push_back({ekStation, b1, 0, 0, 0, turn, t, 0});
      }
    }
  }
  return found;
}

TFound Identity(const TSingleEvent& e) {
  TFound f{e.Kind, e.Body1, 0, 0, 0, 0, e.Moment, 0};
  if (e.Kind == ekAspect) {
    f.Chart2 = e.AspectPart.Chart2;
    f.Body2 = e.AspectPart.Body2;
    f.Aspect = e.AspectPart.Aspect;
  } else if (e.Kind == ekIngress) {
    for (int k = 1; k <= 12; ++k)
      if (e.IngressPart.SignSet.Has(k)) f.Sign = k;
  } else {
    f.Sign = e.StationPart.Stations.Bits[0];
  }
  return f;
}

// Allowed time difference in days: 2 minutes for the Moon, else the time of
// 10 arcseconds of relative motion. Stations are judged by position.
double ToleranceDays(const TFound& e) {
  if (e.Kind == ekStation) return NoValue;
  const bool moon = e.Body1 == 1 || (e.Chart2 == TransitChartSource && e.Body2 == 1);
  if (moon) return 2.0 / 1440;
  return (10.0 / 3600) / std::max(std::fabs(e.RelativeSpeed), 1e-9);
}

// Our own transit longitudes at any moment (a full chart computation, as the
// samples are made, without the samples' grid and reduced precision).
struct TOurPlaces {
  const TMonthEvents& Month;
  double Lon(int slot, TMoment t) const {
    TCalcContext context;
    ApplyCalcOptions(Month.Reading, context);
    TChartRecord chart = Month.MonthStartChart;
    chart.Enabled.fill(0);
    for (int b = 0; b < 10; ++b) chart.Enabled[std::size_t(b)] = 1;
    chart.Moment = t;
    ComputeChartAt(context, chart, 1);
    return chart.Lon[std::size_t(slot)];
  }
};

// How far (arcseconds) an event's geometry is from exact at t: the
// separation from the nearest separation of the aspect, or the longitude
// from the sign boundary; with our positions or with the reference's.
double Miss(const TFound& e, TMoment t, const TMonthEvents& m, bool ours) {
  const TOurPlaces our{m};
  const auto lon = [&](int slot) { return ours ? our.Lon(slot, t) : Place(slot, t).Lon; };
  if (e.Kind == ekIngress) {
    const double boundary = e.RelativeSpeed >= 0 ? 30.0 * (e.Sign - 1) : 30.0 * e.Sign;
    return std::fabs(SignedArc(boundary, lon(e.Body1))) * 3600;
  }
  const double lon2 =
      e.Chart2 == NatalChartSource ? m.NatalChart.Lon[std::size_t(e.Body2)] : lon(e.Body2);
  const double sep = ModReal(360, (long double)lon2 - lon(e.Body1));
  const double angle = AspectTable[std::size_t(e.Aspect)];
  return std::min(std::fabs(SignedArc(angle, sep)), std::fabs(SignedArc(360 - angle, sep))) * 3600;
}

// A crossing that has a twin of the same identity within a few grid steps
// is a touch: the linear interpolation between samples may see neither.
bool IsTouch(const TFound& e, const std::vector<TFound>& all, double gridStep) {
  for (const TFound& o : all)
    if (&o != &e && o.SameAs(e) && std::fabs(o.Moment - e.Moment) < 3 * gridStep) return true;
  return false;
}

// The largest differences of one month (times at our ephemeris time).
struct TMonthFigures {
  std::vector<double> MoonSeconds;  // every matched Moon event
  double OtherArcsec = 0;           // others: time difference times relative speed
  double StationMinutes = 0;
  double SunIngressSeconds = 0;
  double SearchArcsec = 0;  // our moment against our own positions, where the ephemerides differ
};

// One month's events, ours and the independent ones, over the searched
// range [t_2, t_948]: events within one step of its ends may fall on either
// side of them, so only the inner ones are compared.
struct TComparedMonth {
  std::unique_ptr<TSampleTable> Samples = std::make_unique<TSampleTable>();
  std::unique_ptr<TMonthEvents> M = std::make_unique<TMonthEvents>();
  std::vector<TFound> Oracle, Ours;
  TMoment From = 0, To = 0;
  double Grid = 0;  // the sample step, centuries

  explicit TComparedMonth(const TOracleCase& c) {
    const TFormReading reading = ReadForm(c.Form, {});
    CaseRule = reading.DeltaT;
    ComputeMonthEvents(reading, *Samples, *M);
    Grid = M->Grid.StepDays() * DayInCenturies;
    From = M->Grid.At(FirstSearchedSample);
    To = M->Grid.At(LastSearchedSample + 1);
    Oracle = Independent(*M, ChosenAspectSet(reading.Phenomena), From + Grid, To - Grid);
    for (const TMonthEvent& e : M->Events) Ours.push_back(Identity(e.Event));
    // Pluto's series is made for 1890-2100; outside it Pluto's events are
    // left out (its place is measured in the ephemeris test).
    if (reading.CalendarYear < 1890 || reading.CalendarYear > 2100) {
      const auto pluto = [](const TFound& e) {
        return e.Body1 == 9 ||
               (e.Kind == ekAspect && e.Chart2 == TransitChartSource && e.Body2 == 9);
      };
      Oracle.erase(std::remove_if(Oracle.begin(), Oracle.end(), pluto), Oracle.end());
      Ours.erase(std::remove_if(Ours.begin(), Ours.end(), pluto), Ours.end());
    }
  }
  bool Inner(const TFound& e) const { return e.Moment > From + Grid && e.Moment < To - Grid; }
  // Our event of the same identity nearest to o; null when there is none.
  const TFound* NearestOurs(const TFound& o) const {
    const TFound* best = nullptr;
    for (const TFound& e : Ours)
      if (e.SameAs(o) &&
          (!best || std::fabs(e.Moment - o.Moment) < std::fabs(best->Moment - o.Moment)))
        best = &e;
    return best;
  }
};

// What the matching of one month has seen so far.
struct TMatchTally {
  double MoonMinutes = 0, SlowArcsec = 0, StationHours = 0, StationArcsec = 0;
  double SearchArcsec = 0, EphemerisArcsec = 0;
  int Matched = 0, Touches = 0, ByEphemeris = 0;
  std::size_t Considered = 0;
  std::vector<const TFound*> Used;
};

// A station is matched by position: our moment within 10 arcseconds of the
// reference's turning point.
void MatchStation(const TOracleCase& c, const TFound& o, const TFound& best, double dtDays,
                  TMatchTally& t, TMonthFigures& figures) {
  figures.StationMinutes = std::max(figures.StationMinutes, dtDays * 1440);
  const double arc =
      std::fabs(SignedArc(Place(o.Body1, o.Moment).Lon, Place(o.Body1, best.Moment).Lon)) * 3600;
  t.StationArcsec = std::max(t.StationArcsec, arc);
  t.StationHours = std::max(t.StationHours, dtDays * 24);
  EXPECT_LT(arc, 10) << c.Name << " station of " << o.Body1;
  ++t.Matched;
}

// Where a slower body's time differs by more than 10 arcseconds of relative
// motion, the difference must come from the ephemerides, not the search:
// with our own positions the event is then within 10 arcseconds of exact
// at our moment, and our positions differ from the reference's by at most
// the ephemeris test's bound (45 arcseconds: Neptune's 38 by 2200 and the
// other body's).
bool MatchThroughEphemeris(const TFound& o, const TFound& best, double dtDays,
                           const TMonthEvents& m, TMatchTally& t, TMonthFigures& figures) {
  const double search = Miss(o, best.Moment, m, true);
  const double ephemeris = Miss(o, o.Moment, m, true);  // the reference is exact there
  t.SearchArcsec = std::max(t.SearchArcsec, search);
  figures.SearchArcsec = std::max(figures.SearchArcsec, search);
  t.EphemerisArcsec = std::max(t.EphemerisArcsec, ephemeris);
  if (!(search < 10 && ephemeris < 45)) return false;
  std::printf("  through the ephemeris difference: bodies %d/%d:%d aspect %d sign %d, %.1f min\n",
              o.Body1, o.Chart2, o.Body2, o.Aspect, o.Sign, dtDays * 1440);
  ++t.ByEphemeris;
  ++t.Matched;
  return true;
}

// One independent event: matched within its tolerance, through the
// ephemeris difference, as a touch, or a failure.
void MatchOracleEvent(const TOracleCase& c, const TComparedMonth& month, const TFound& o,
                      TMatchTally& t, TMonthFigures& figures) {
  const TFound* best = month.NearestOurs(o);
  const double dtDays = best ? std::fabs(best->Moment - o.Moment) / DayInCenturies : NoValue;
  if (best) t.Used.push_back(best);
  if (best && o.Kind == ekStation) {
    MatchStation(c, o, *best, dtDays, t, figures);
    return;
  }
  if (best && dtDays <= ToleranceDays(o)) {
    if (ToleranceDays(o) == 2.0 / 1440) {
      t.MoonMinutes = std::max(t.MoonMinutes, dtDays * 1440);
      figures.MoonSeconds.push_back(dtDays * 86400);
    } else {
      t.SlowArcsec = std::max(t.SlowArcsec, dtDays * std::fabs(o.RelativeSpeed) * 3600);
    }
    if (o.Kind == ekIngress && o.Body1 == 0)
      figures.SunIngressSeconds = std::max(figures.SunIngressSeconds, dtDays * 86400);
    ++t.Matched;
    return;
  }
  if (best && ToleranceDays(o) != 2.0 / 1440 && dtDays < 1 &&
      MatchThroughEphemeris(o, *best, dtDays, *month.M, t, figures))
    return;
  if (IsTouch(o, month.Oracle, month.Grid)) {
    ++t.Touches;
    return;
  }
  ADD_FAILURE() << c.Name << ": missing or off kind " << o.Kind << " bodies " << o.Body1 << "/"
                << o.Chart2 << ":" << o.Body2 << " aspect " << o.Aspect << " sign " << o.Sign
                << " at " << UtcJd(o.Moment) << " nearest of ours " << dtDays * 1440 << " min";
}

// Each of our inner events that matched nothing must have an independent
// twin near it.
void CheckOursKnown(const TOracleCase& c, const TComparedMonth& month, const TMatchTally& t) {
  for (const TFound& e : month.Ours) {
    if (!month.Inner(e) || std::find(t.Used.begin(), t.Used.end(), &e) != t.Used.end()) continue;
    const bool known = std::any_of(month.Oracle.begin(), month.Oracle.end(), [&](const TFound& o) {
      return o.SameAs(e) && std::fabs(o.Moment - e.Moment) < 3 * month.Grid;
    });
    if (!known) {
      ADD_FAILURE() << c.Name << ": not found independently: kind " << e.Kind << " bodies "
                    << e.Body1 << "/" << e.Chart2 << ":" << e.Body2 << " aspect " << e.Aspect
                    << " at " << UtcJd(e.Moment);
    }
  }
}

void PrintFigures(const TOracleCase& c, const TMatchTally& t, TMonthFigures& figures) {
  std::printf(
      "%s: %zu independent events, %d matched (%d through the ephemeris difference), %d touches;\n"
      "  largest differences: Moon %.3f min; others %.2f arcsec of relative motion; stations "
      "%.2f h, %.3f arcsec;\n  where the ephemerides differ: search %.2f arcsec from exact, "
      "ephemerides %.2f arcsec apart\n",
      c.Name, t.Considered, t.Matched, t.ByEphemeris, t.Touches, t.MoonMinutes, t.SlowArcsec,
      t.StationHours, t.StationArcsec, t.SearchArcsec, t.EphemerisArcsec);
  std::vector<double>& moon = figures.MoonSeconds;
  std::sort(moon.begin(), moon.end());
  std::printf(
      "  the issue's measures: Moon events median %.2f s, max %.2f s; others %.2f arcsec; "
      "Sun ingress %.2f s; stations %.1f min\n",
      moon.empty() ? 0 : moon[moon.size() / 2], moon.empty() ? 0 : moon.back(), figures.OtherArcsec,
      figures.SunIngressSeconds, figures.StationMinutes);
}

TMonthFigures CompareMonth(const TOracleCase& c) {
  TMonthFigures figures;
  const TComparedMonth month(c);
  TMatchTally t;
  for (const TFound& o : month.Oracle) {
    if (!month.Inner(o)) continue;  // the scan's last step reaches past the range
    ++t.Considered;
    MatchOracleEvent(c, month, o, t, figures);
  }
  CheckOursKnown(c, month, t);
  EXPECT_GT(t.Matched, 100);
  figures.OtherArcsec = t.SlowArcsec;
  PrintFigures(c, t, figures);
  return figures;
}

TEST_P(MonthEventsOracle, SameEventsAsRootFinding) {
  const TMonthFigures f = CompareMonth(GetParam());
  // What the search controls: with our own positions an event's moment is
  // exact (the precise mode refines it on a time tolerance).
  if (GetParam().Form.Ephemeris == TEphemerisMode::Precise) {
    EXPECT_LT(f.SearchArcsec, 0.001);
  }
}

// The precise ephemeris at our own ephemeris time. What it meets in every
// case: Moon events with a median under 0.5 s, stations within 10 minutes,
// a Sun ingress within 5 s. Over 1962-2058 the fits follow JPL's DE405:
// Moon events within 3 s and the others within 1.5" of relative motion
// (2.4 s and 1.17" measured in 2045, where DE405's Neptune has drifted
// 0.8" from the reference's DE431). Elsewhere the Moon's largest
// differences (aspects to the outer planets) and the other events follow
// VSOP87's own distance from the JPL ephemerides for Mars to Neptune (up to
// 3.5" in 1800-2200, see docs/accuracy.md) and Pluto's series beyond 2099:
// bounds measured here, above the 2 s and 0.5" that a JPL-fitted theory
// would reach.
TEST_P(MonthEventsOracle, PreciseEphemerisBounds) {
  if (GetParam().Form.Ephemeris != TEphemerisMode::Precise) GTEST_SKIP();
  const TMonthFigures f = CompareMonth(GetParam());
  ASSERT_FALSE(f.MoonSeconds.empty());
  EXPECT_LT(f.MoonSeconds[f.MoonSeconds.size() / 2], 0.5);
  EXPECT_LT(f.StationMinutes, 10);
  EXPECT_LT(f.SunIngressSeconds, 5);
  const int year = std::stoi(GetParam().Form.CalendarYear);
  const bool jpl = year >= 1962 && year <= 2057;
  EXPECT_LT(f.MoonSeconds.back(), jpl ? 3 : 30);
  EXPECT_LT(f.OtherArcsec, jpl ? 1.5 : 4);
}

TFormValues Form(const char* year, int month, const char* day, const char* time, int pm,
                 const char* lat, int south, const char* lon, int west, const char* zone,
                 int zoneWest, const char* calYear, int calMonth, const char* curZone, int curWest,
                 bool allAspects, bool precise = false) {
  TFormValues f;
  if (precise) {
    f.Ephemeris = TEphemerisMode::Precise;
    f.DeltaT = TDeltaTRule::Observed;
  }
  f.BirthYear = year;
  f.BirthMonth = month - 1;
  f.BirthDay = day;
  f.BirthTime = time;
  f.BirthAmPm = pm;
  f.Latitude = lat;
  f.LatitudeSide = south;
  f.Longitude = lon;
  f.LongitudeSide = west;
  f.Zone = zone;
  f.ZoneSide = zoneWest;
  f.CalendarYear = calYear;
  f.CalendarMonth = calMonth - 1;
  f.CurrentZone = curZone;
  f.CurrentZoneSide = curWest;
  f.TransitTransit = true;
  f.Aspects30150 = f.Aspects45135 = f.Aspects72144 = allAspects;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Months, MonthEventsOracle,
    ::testing::Values(
        TOracleCase{"NewYork1962_Feb1994", Form("1962", 7, "14", "3:25", 1, "40.43", 0, "74.00", 1,
                                                "5", 1, "1994", 2, "5", 1, false)},
        TOracleCase{"London1990_Sep2027", Form("1990", 1, "30", "6:10", 0, "51.30", 0, "0.07", 1,
                                               "0", 1, "2027", 9, "1", 0, true)},
        TOracleCase{"Sydney1978_Jun2011", Form("1978", 11, "5", "11:45", 1, "33.52", 1, "151.13", 0,
                                               "10", 0, "2011", 6, "10", 0, false)},
        // The default modes, precise and observed, across 1800-2200.
        TOracleCase{"Paris1770_Mar1800", Form("1770", 4, "2", "10:30", 0, "48.52", 0, "2.20", 0,
                                              "0.09", 0, "1800", 3, "0.09", 0, false, true)},
        TOracleCase{"Vienna1871_Aug1901", Form("1871", 8, "20", "4:15", 1, "48.12", 0, "16.22", 0,
                                               "1.05", 0, "1901", 8, "1", 0, false, true)},
        TOracleCase{"Boston1931_Dec1956", Form("1931", 12, "3", "8:00", 0, "42.21", 0, "71.03", 1,
                                               "5", 1, "1956", 12, "5", 1, false, true)},
        TOracleCase{"Rome1948_Jul1975", Form("1948", 3, "9", "2:20", 1, "41.54", 0, "12.29", 0, "1",
                                             0, "1975", 7, "1", 0, true, true)},
        TOracleCase{"Tokyo1990_May2026", Form("1990", 5, "17", "9:40", 1, "35.41", 0, "139.41", 0,
                                              "9", 0, "2026", 5, "9", 0, true, true)},
        TOracleCase{"Nairobi2001_Nov2045", Form("2001", 9, "23", "7:55", 0, "1.17", 1, "36.49", 0,
                                                "3", 0, "2045", 11, "3", 0, false, true)},
        TOracleCase{"Lima2040_Feb2100", Form("2040", 2, "28", "1:05", 1, "12.03", 1, "77.03", 1,
                                             "5", 1, "2100", 2, "5", 1, false, true)},
        TOracleCase{"Cape2170_Oct2199", Form("2170", 10, "9", "6:50", 0, "33.55", 1, "18.25", 0,
                                             "2", 0, "2199", 10, "2", 0, false, true)}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace ormi
