#include "astro/chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "astro/chart_eclipse.h"
#include "astro/chart_trig.h"
#include "astro/coordinates.h"
#include "astro/ephemeris.h"
#include "astro/houses.h"
#include "astro/mundane_position.h"
#include "util/angles.h"
#include "util/rounding.h"
#include "util/short_string.h"

namespace ormi {
namespace {

// Inverse masses (Sun = 1) of the Earth with the Moon and of Mercury..Pluto
// (slots 2..9), for the barycentre direction.
constexpr long double EarthInverseMass = 329390;
constexpr long double PlanetInverseMass[BodySlotCount] = {
    0, 0, 6023650, 408523, 3098710, 1047.346, 3498.5, 22869, 19314, 3000000};

using chart_trig::Cos;
using chart_trig::Sin;
double PolarDeg(long double y, long double x) {
  return static_cast<double>(PolarAngle(static_cast<double>(y), static_cast<double>(x)) * RadToDeg);
}
// arcsin in degrees; NoValue outside its domain (a floating-point fault).
double ArcSinDegOrNone(double x) {
  if (!(x >= -1 && x <= 1)) return NoValue;
  return std::asin(x) * static_cast<double>(RadToDeg);
}

// The geocentric places of a body of slot 0..9.
void StoreGeocentric(TChartRecord& chart, int slot, const TBodyPosition& body) {
  chart.Lon[slot] = body.Lon;
  chart.Lat[slot] = body.Lat;
  chart.Declination[slot] = body.Equatorial.Declination;
  chart.RightAscension[slot] = body.Equatorial.RightAscension;
  chart.Distance[slot] = body.Equatorial.Distance;
}

bool On(const TChartRecord& chart, int slot) { return chart.Enabled[slot] != 0; }
bool Has(double v) { return v != NoValue; }

// The civil fields of a chart from its moment, local time = UT + zone.
void SetCivilFromMoment(TChartRecord& chart) {
  TMoment local = chart.Moment;
  if (local != NoValue) local += PackedToDecimal(chart.Zone) * HourInCenturies;
  TCalendarDate date = MomentToDate(local);
  chart.Year = date.Year;
  chart.Month = date.Month;
  chart.Day = date.Day;
  chart.LocalTime = date.PackedHours;
}

void ApplyModeStep(TChartRecord& chart, int mode) {
  if (mode == ChartFromCivil) {
    chart.Moment = BirthMomentUT(chart);
  } else {
    SetCivilFromMoment(chart);
  }
}

// Visits the formula's slot bytes; false when the formula is malformed (a
// number without its closing byte or unreadable).
template <class OnSlot, class OnNumber>
bool WalkFormula(std::string_view definition, OnSlot onSlot, OnNumber onNumber) {
  long double sign = 1;
  for (std::size_t i = 0; i < definition.size(); ++i) {
    auto code = static_cast<unsigned char>(definition[i]);
    if (code == 250) {
      sign = 1;
    } else if (code == 251) {
      sign = -1;
    } else if (code == 253 || code == 254) {
      std::size_t end = definition.find(static_cast<char>(code), i + 1);
      if (end == std::string_view::npos) return false;
      TParsedReal number = ParseRealShort(TShortString(definition.substr(i + 1, end - i - 1)));
      if (!number.Ok) return false;
      onNumber(sign * PackedToDecimal(number.Value), code == 253);
      i = end;
    } else if (code < 250) {
      if (!onSlot(sign, code)) return false;
    }
  }
  return true;
}

// Step 3: the slots the enabled points are computed from.
void EnableDependencies(TChartRecord& chart) {
  if (On(chart, FortuneSlot)) {
    chart.Enabled[AscendantSlot] = 1;
    chart.Enabled[MoonSlot] = 1;
  }
  if (On(chart, SecondLotSlot)) {
    chart.Enabled[MarsSlot] = 1;
    chart.Enabled[SaturnSlot] = 1;
    chart.Enabled[AscendantSlot] = 1;
  }
  if (On(chart, FormulaSlot)) {
    WalkFormula(
        FormulaDefinition,
        [&](long double, int slot) {
          if (slot < SlotCount && IsAllowedSlot(slot)) chart.Enabled[slot] = 1;
          return true;
        },
        [](long double, bool) {});
  }
  if (On(chart, NorthNodeSlot)) {
    for (int k = SunSlot; k <= PlutoSlot; ++k) chart.Enabled[k] = 1;
  }
}

// A lot: Asc + a - b by day (or always without the night rule), Asc - a + b by night.
double Lot(const TChartRecord& chart, double a, double b) {
  double asc = chart.Lon[AscendantSlot];
  if (!Has(asc) || !Has(a) || !Has(b)) return NoValue;
  if (FortuneByDayNight == 0 || IsDayChart(chart)) return asc + a - b;
  return asc - a + b;
}

// Heliocentric direction of the barycentre of the Sun, the Earth and the
// planets (degrees); NoValue unless every planet has its heliocentric place.
double BarycentreDirection(const TChartRecord& chart) {
  long double w0 = 1 / EarthInverseMass;
  long double weight = 1 + w0;
  const chart_trig::TSinCos earth = chart_trig::SinCos(chart.Lon[SunSlot] + 180.0L);
  long double x = w0 * chart.HelioDistance[SunSlot] * earth.Cos;
  long double y = w0 * chart.HelioDistance[SunSlot] * earth.Sin;
  for (int k = MercurySlot; k <= PlutoSlot; ++k) {
    if (!Has(chart.HelioLon[k]) || !Has(chart.HelioDistance[k])) return NoValue;
    long double w = 1 / PlanetInverseMass[k];
    weight += w;
    const chart_trig::TSinCos l = chart_trig::SinCos(chart.HelioLon[k]);
    x += w * chart.HelioDistance[k] * l.Cos;
    y += w * chart.HelioDistance[k] * l.Sin;
  }
  return PolarDeg(y / weight, x / weight);
}

// Apparent radii of the Sun and the Moon in degrees from their distances in
// AU (radii 696000 and 1738 km over an AU of 149587870 km).
double SunRadiusDeg(double distance) { return 39877862.54110529533 / (distance * 149587870); }
double MoonRadiusDeg(double distance) { return 99580.064793737073686 / (distance * 149587870); }

double Separation(double lon1, double lat1, double lon2, double lat2) {
  double c =
      Cos(static_cast<long double>(lon1) - lon2) * Cos(static_cast<long double>(lat1) - lat2);
  if (c > 1) c = 1;
  if (c < -1) c = -1;
  return std::acos(c) * static_cast<double>(RadToDeg);
}

// The eclipsed share of the Sun's disk (radius r) at separation s, by the
// system's own approximation.
double EclipsedShare(double r, double s) {
  long double q = std::sqrt(std::fabs(static_cast<long double>(r) * r - s * s / 4.0L));
  long double area =
      static_cast<long double>(r) * r * PolarAngle(static_cast<double>(q), s / 2) - q * s / 2;
  return static_cast<double>(area / (3.14159265358979323846L * r * r));
}

bool ShareCounts(double r, double s, int minPercent) {
  return !(minPercent > 200 * EclipsedShare(r, s));
}

// A bound, with a margin of half again, on how far the Moon's separation from
// the Sun changes between observers one latitude step of `stepDeg` apart on
// one meridian: the topocentric direction is that of m - sp o (m, o the unit
// vectors to the Moon and the observer, sp the sine of the Moon's parallax),
// so it turns by at most sp |delta o| / (1 - sp) <= sp / (1 - sp) times the
// step; Separation is 1-Lipschitz in longitude and latitude, and a longitude
// difference is the turn over the cosine of the latitude. 0: no bound.
double SeparationChangePerStep(const TBodyPosition& moon, double stepDeg) {
  const double parallax = ParallaxAtOneAuDeg / moon.Equatorial.Distance;
  if (!(parallax > 0 && parallax < 5) || !(std::fabs(moon.Lat) < 60)) return 0;
  const double sp = Sin(parallax);
  return 1.5 * sp / (1 - sp) * stepDeg / Cos(std::fabs(moon.Lat) + 1.1 * parallax);
}

}  // namespace

double CyclicPoint(TMoment T) {
  TCalendarDate date = MomentToDate(T);
  long double d = date.Day / 30.5L;
  long double m = d + (date.Month - 1);
  return static_cast<double>(0.35L * std::sin((m + 3.23L - (date.Year - 2009) / 65.0L) * 0.523L) +
                             (d + 12.0L * (date.Year - 1900) + (date.Month - 1)) * 0.0384L - 8.64L +
                             180);
}

double FormulaPoint(std::string_view definition, const TSlotValues& positions, TMoment moment) {
  long double sum = 0;
  long double years = (static_cast<long double>(moment) - DateToMoment(2000, 1, 1, 0)) /
                      (static_cast<long double>(TropicalYearDays) * DayInCenturies);
  bool ok = WalkFormula(
      definition,
      [&](long double sign, int slot) {
        if (slot >= SlotCount || !Has(positions[slot])) return false;
        sum += sign * positions[slot];
        return true;
      },
      [&](long double value, bool perYear) { sum += perYear ? value * years : value; });
  if (!ok) return NoValue;
  return ModReal(360, sum);
}

namespace {

// The obliquity of a moment with the functions of it the chart uses often.
struct TObliquity {
  long double Eps;
  double Sin, Cos, Tan;
  explicit TObliquity(long double eps)
      : Eps(eps), Sin(chart_trig::Sin(eps)), Cos(chart_trig::Cos(eps)), Tan(chart_trig::Tan(eps)) {}
};

// DeclinationLongitude with the obliquity of the moment already known, and
// the sine and cosine of the declination when the caller has them.
double DeclinationLongitudeAt(double declination, double rightAscension, const TObliquity& ob,
                              const chart_trig::TSinCos* ofDeclination = nullptr) {
  if (!Has(declination)) return rightAscension;
  const double eps = ob.Eps;
  double d = declination;
  if (d > eps) d = 2 * eps - d;
  if (d < -eps) d = -2 * eps - d;
  const chart_trig::TSinCos sc =
      ofDeclination != nullptr && d == declination ? *ofDeclination : chart_trig::SinCos(d);
  // In double precision: a declination carries far fewer digits.
  const double s = sc.Sin / ob.Tan;
  double cc = sc.Cos * sc.Cos - s * s;
  // At |d| = eps the difference is zero but may round a hair below it.
  if (cc < 0 && cc > -1e-12) cc = 0;
  double result = 0;  // the formula's fault value
  if (cc >= 0) {
    double c = std::sqrt(cc);
    const double ra = ModReal(360, rightAscension);
    if (ra > 90 && ra < 270) c = -c;
    const double y = s / ob.Cos;
    if (std::isfinite(y) && std::isfinite(c)) result = PolarDeg(y, c);
  }
  return ModReal(360, result);
}

}  // namespace

double DeclinationLongitude(double declination, double rightAscension, TMoment T) {
  return DeclinationLongitudeAt(declination, rightAscension, TObliquity(TrueObliquity(T)));
}

double PhaseOf(int slot, const TChartRecord& chart) {
  if (slot == MoonSlot) {
    if (!Has(chart.Lon[MoonSlot]) || !Has(chart.Lon[SunSlot])) return NoValue;
    return ModReal(360, static_cast<long double>(chart.Lon[MoonSlot]) - chart.Lon[SunSlot]);
  }
  if (slot < MercurySlot || slot > PlutoSlot) return NoValue;
  const double distance = chart.HelioDistance[slot], lat = chart.HelioLat[slot];
  double lp = chart.HelioLon[slot], le = chart.HelioLon[SunSlot];
  double r = chart.HelioDistance[SunSlot];
  if (!Has(distance) || !Has(lat) || !Has(lp) || !Has(r) || !Has(le)) return NoValue;
  // In double precision: the places carry far fewer digits, and the chain
  // of a square root, a division and an arcsine is the cost of the value.
  double p = distance * Cos(lat);
  if (slot >= MarsSlot) {
    std::swap(lp, le);
    std::swap(p, r);
  }
  const double g = ModReal(360, static_cast<long double>(lp) - le);
  const chart_trig::TSinCos sg = chart_trig::SinCos(g);
  const double d = std::sqrt(p * p + r * r - 2 * p * r * sg.Cos);
  const double a = ArcSinDegOrNone(sg.Sin * p / d);
  if (!Has(a) || !std::isfinite(a)) return NoValue;
  return ModReal(360, static_cast<long double>(g) + a);
}

int PhaseSector(double angle) {
  long long sector = Trunc(angle / 45) + 1;
  return static_cast<int>(sector > 8 ? 8 : sector);
}

bool IsDayChart(const TChartRecord& chart) {
  int house = HouseOf(chart, chart.Lon[SunSlot]);
  return house >= 7 && house <= 12;
}

TMoment RefineConjunction(TCalcContext& ctx, TMoment t) {
  auto arc = [&](TMoment at) {
    double sun = SunPosition(ctx, at).Lon;
    double moon = MoonPosition(ctx, at).Lon;
    return SignedArc(sun, moon);
  };
  auto refine = [&](TMoment at, double half) {
    return LinearInterp(at - half, at + half, arc(at - half), arc(at + half), 0);
  };
  return refine(refine(t, HourInCenturies), 12 * DayInCenturies / 1440);
}

double PrenatalNewMoon(TCalcContext& ctx, TMoment T) {
  constexpr double TwoHours = 2.2815423225e-06;
  TMoment p[4];
  for (int k = -2; k <= 1; ++k) p[k + 2] = RefineConjunction(ctx, MeanNewMoon(k, T));
  TMoment chosen = T;
  bool found = false;
  for (TMoment m : p) {
    if (std::fabs(m - T) <= TwoHours) {
      chosen = m;
      found = true;
      break;
    }
  }
  for (int i = 0; i < 3 && !found; ++i) {
    if (p[i] <= T && T < p[i + 1]) {
      chosen = p[i];
      found = true;
    }
  }
  return MoonPosition(ctx, chosen).Lon;
}

bool WorldwideSolarEclipse(TCalcContext& ctx, TMoment t, int minPercent, bool passOver) {
  const bool fine = minPercent > 94;
  const int lons = fine ? 120 : 60, lats = fine ? 140 : 70;
  TBodyPosition sun = SunPosition(ctx, t);
  TBodyPosition moon = MoonPosition(ctx, t);
  double rs = SunRadiusDeg(sun.Equatorial.Distance);
  double rm = MoonRadiusDeg(moon.Equatorial.Distance);
  const double maxChange = passOver ? SeparationChangePerStep(moon, 180.0 / (lats + 1)) : 0;
  // The sidereal time of each meridian and the obliquity, as TopocentricShift
  // would compute them for every observer.
  const double eps = TrueObliquity(t);
  for (int i = 0; i <= lons; ++i) {
    double obsLon = 180.0 * i / (lons + 1);
    const double sidereal = SiderealTime(obsLon, t) * 15;
    for (int j = 0; j <= lats; ++j) {
      double obsLat = -90 + 180.0 * j / (lats + 1);
      TLonLat topo =
          TopocentricShiftAt(moon.Lon, moon.Lat, moon.Equatorial.Distance, sidereal, eps, obsLat);
      double s = Separation(sun.Lon, sun.Lat, topo.Lon, topo.Lat);
      if (s > 2.5) return false;
      if (rs + rm > s && ShareCounts(rs, s, minPercent)) return true;
      // The next observers of this meridian whose separation can reach
      // neither 2.5 nor rs + rm decide nothing: pass over them.
      const double room = std::min(2.5 - s, s - (rs + rm));
      if (maxChange > 0 && room > maxChange) {
        int skip = static_cast<int>(std::min(room / maxChange, 1000.0));
        if (skip * maxChange >= room) --skip;
        j += skip;
      }
    }
  }
  return false;
}

bool IsSolarEclipse(TCalcContext& ctx, TMoment t, double phi, double L, int worldwide,
                    int minPercent) {
  if (worldwide == 1) return WorldwideSolarEclipse(ctx, t, minPercent, true);
  const bool fine = minPercent > 94;
  const int steps = fine ? 18 : 9;
  for (int d = -steps; d <= steps; ++d) {
    TMoment at = t + 1.45 * HourInCenturies * d / steps;
    TBodyPosition sun = SunPosition(ctx, at);
    TBodyPosition moon = MoonPosition(ctx, at);
    double rs = SunRadiusDeg(sun.Equatorial.Distance);
    double rm = MoonRadiusDeg(moon.Equatorial.Distance);
    TLonLat topo = TopocentricShift(moon.Lon, moon.Lat, moon.Equatorial.Distance, at, L, phi);
    double s = Separation(sun.Lon, sun.Lat, topo.Lon, topo.Lat);
    if (rs + rm > s && SignedArc(AscendantAt(L, phi, at), sun.Lon) <= 0 &&
        ShareCounts(rs, s, minPercent)) {
      return true;
    }
  }
  return false;
}

TSurroundingEclipses SurroundingEclipses(TCalcContext& ctx, TMoment T, double phi, double L,
                                         int worldwide, int minPercent) {
  const int n = worldwide == 1 ? 200 : 5000;
  TSurroundingEclipses result;
  for (int k = 0; k >= -n; --k) {
    TMoment t = MeanNewMoon(k, T);
    if (!IsSolarEclipse(ctx, t, phi, L, worldwide, minPercent)) continue;
    TMoment r = RefineConjunction(ctx, t);
    if (r <= T) {
      result.Prenatal = r;
      break;
    }
  }
  for (int k = -1; k <= n; ++k) {
    TMoment t = MeanNewMoon(k, T);
    if (!IsSolarEclipse(ctx, t, phi, L, worldwide, minPercent)) continue;
    TMoment r = RefineConjunction(ctx, t);
    if (r >= T) {
      result.Postnatal = r;
      break;
    }
  }
  if (Has(result.Prenatal)) result.PrenatalLon = MoonPosition(ctx, result.Prenatal).Lon;
  if (Has(result.Postnatal)) result.PostnatalLon = MoonPosition(ctx, result.Postnatal).Lon;
  return result;
}

namespace {

// Slot 32 as a point moving uniformly round the ecliptic in about seven
// years (0.1408138 degrees a day, one turn in 2556.6 days), at 36 degrees 8
// minutes on 1800 January 1, 0h: the system's own elements of the point.
constexpr double UniformPointLonAtEpoch = 36.13333333333;  // degrees
constexpr double UniformPointDegreesPerDay = 0.1408138;

// Slots whose Lon is a point of the ecliptic (latitude 0): the cusps, the
// two lots, the East Point and the Vertex. Their declination follows from
// the longitude alone.
constexpr std::array<int, 16> EclipticPointSlots = [] {
  std::array<int, 16> slots{};
  std::size_t n = 0;
  for (int k = FirstCuspSlot; k <= LastCuspSlot; ++k) slots[n++] = k;
  for (int k : {FortuneSlot, SecondLotSlot, EastPointSlot, VertexSlot}) slots[n++] = k;
  return slots;
}();

// The slot of the cusp of house k, 1..12.
constexpr int CuspSlot(int house) { return FirstCuspSlot - 1 + house; }
static_assert(CuspSlot(1) == AscendantSlot && CuspSlot(10) == MidheavenSlot &&
              CuspSlot(12) == LastCuspSlot);

// What every step of one chart reads: the moment, the place and the
// rotations of the sky there.
struct TChartFrame {
  TMoment T;
  double Phi, L;                  // decimal degrees, north and east positive
  TObliquity Ob;                  // true obliquity of T
  long double Theta;              // local sidereal angle, degrees
  chart_trig::TSinCos Th, Place;  // of Theta and of Phi

  TChartFrame(TCalcContext& ctx, const TChartRecord& chart)
      : T(chart.Moment),
        Phi(LatitudeOfChart(chart)),
        L(LongitudeOfChart(chart)),
        Ob(TrueObliquity(ctx, T)),
        Theta(SiderealTime(ctx, L, T) * 15.0L),
        Th(chart_trig::SinCos(Theta)),
        Place(chart_trig::SinCos(Phi)) {}
};

// The caller's Enabled, restored when the computation ends however it ends:
// the dependencies enabled for the computation last for it alone.
class TRestoreEnabled {
 public:
  explicit TRestoreEnabled(TChartRecord& chart) : Chart_(chart), Saved_(chart.Enabled) {}
  TRestoreEnabled(const TRestoreEnabled&) = delete;
  TRestoreEnabled& operator=(const TRestoreEnabled&) = delete;
  ~TRestoreEnabled() { Restore(); }
  void Restore() {
    if (!Done_) Chart_.Enabled = Saved_;
    Done_ = true;
  }

 private:
  TChartRecord& Chart_;
  std::array<std::int16_t, SlotCount> Saved_;
  bool Done_ = false;
};

// Slots outside the allowed ones are cleared for good; everything computed
// starts missing.
void ClearComputed(TChartRecord& chart) {
  chart.PrenatalEclipse = NoValue;
  chart.PostnatalEclipse = NoValue;
  chart.Ascendant = NoValue;
  chart.Midheaven = NoValue;
  for (int k = 0; k < SlotCount; ++k) {
    if (!IsAllowedSlot(k)) chart.Enabled[k] = 0;
  }
  for (TBodyValues* a :
       {&chart.Lat, &chart.RightAscension, &chart.Distance, &chart.HelioLat, &chart.HelioDistance,
        &chart.MundanePosition, &chart.Speed, &chart.Altitude, &chart.Phase}) {
    a->fill(NoValue);
  }
  for (TSlotValues* a : {&chart.Lon, &chart.HelioLon, &chart.SiderealLon, &chart.NodalLon,
                         &chart.DeclinationLon, &chart.Declination}) {
    a->fill(NoValue);
  }
}

// The Sun, the Moon with its apogee and the lunar nodes, always: the Sun
// first, as the planets read its result from the context.
void ComputeSunMoonNodes(TCalcContext& ctx, TChartRecord& chart, TMoment T) {
  TBodyPosition sun = SunPosition(ctx, T);
  StoreGeocentric(chart, SunSlot, sun);
  chart.HelioDistance[SunSlot] = sun.Equatorial.Distance;
  chart.HelioLat[SunSlot] = -sun.Series.Lat;
  chart.HelioLon[SunSlot] = ModReal(360, static_cast<long double>(sun.Lon) + 180);

  TBodyPosition moon = MoonPosition(ctx, T);
  StoreGeocentric(chart, MoonSlot, moon);
  chart.Lon[ApogeeSlot] = moon.MeanApogee;
  chart.Lon[OppositeApogeeSlot] = moon.MeanApogee + 180;

  chart.Lon[NorthNodeSlot] = LunarNode(ctx, T);
  chart.Lon[SouthNodeSlot] = chart.Lon[NorthNodeSlot] + 180;
  if (Slot32Uniform == 1 && On(chart, OppositeApogeeSlot)) {
    chart.Lon[OppositeApogeeSlot] = UniformPointLonAtEpoch + UniformPointDegreesPerDay *
                                                                 (T - DateToMoment(1800, 1, 1, 0)) /
                                                                 DayInCenturies;
  }
}

// The enabled planets, heliocentric and geocentric, and the cyclic point.
void ComputePlanets(TCalcContext& ctx, TChartRecord& chart, TMoment T) {
  for (int k = MercurySlot; k <= PlutoSlot; ++k) {
    if (!On(chart, k)) continue;
    TBodyPosition planet = PlanetPosition(ctx, k, T);
    chart.HelioLon[k] = planet.Series.Lon;
    chart.HelioLat[k] = planet.Series.Lat;
    chart.HelioDistance[k] = planet.Series.Radius;
    StoreGeocentric(chart, k, planet);
  }
  if (On(chart, CyclicSlot)) chart.Lon[CyclicSlot] = CyclicPoint(T);
}

// Topocentric places of the enabled bodies when the context asks for them;
// the Moon's is kept in any case.
void ComputeTopocentricPlaces(const TCalcContext& ctx, TChartRecord& chart, const TChartFrame& fr) {
  auto shifted = [&](int k) {
    return TopocentricShiftAt(chart.Lon[k], chart.Lat[k], chart.Distance[k],
                              static_cast<double>(fr.Theta), static_cast<double>(fr.Ob.Eps),
                              fr.Phi);
  };
  bool moonShifted = false;
  if (ctx.TopocentricPositions == 1) {
    for (int k = SunSlot; k <= PlutoSlot; ++k) {
      if (!On(chart, k) || !Has(chart.Lon[k]) || !Has(chart.Lat[k]) || !Has(chart.Distance[k]))
        continue;
      TLonLat topo = shifted(k);
      chart.Lon[k] = topo.Lon;
      chart.Lat[k] = topo.Lat;
      if (k == MoonSlot) moonShifted = true;
    }
  }
  if (moonShifted) {
    chart.MoonTopoLon = chart.Lon[MoonSlot];
    chart.MoonTopoLat = chart.Lat[MoonSlot];
  } else if (On(chart, MoonSlot)) {
    TLonLat topo = shifted(MoonSlot);
    chart.MoonTopoLon = topo.Lon;
    chart.MoonTopoLat = topo.Lat;
  }
}

// The cusps and the two angles, when a cusp or a lot is enabled.
void ComputeCusps(const TCalcContext& ctx, TChartRecord& chart, const TChartFrame& fr) {
  bool anyCusp = On(chart, FortuneSlot) || On(chart, SecondLotSlot);
  for (int k = FirstCuspSlot; k <= LastCuspSlot; ++k) anyCusp = anyCusp || On(chart, k);
  if (!anyCusp) return;
  THouseCusps cusps = HouseCusps(ctx, chart, fr.Phi, fr.L, fr.T, fr.Ob.Eps);
  for (int house = 1; house <= 12; ++house) {
    double c = cusps[house - 1];
    chart.Lon[CuspSlot(house)] = Has(c) ? ModReal(360, c) : NoValue;
  }
  const THouseAngles angles = ChartHouseAngles(ctx, chart, cusps, fr.Phi, fr.L, fr.T, fr.Ob.Eps);
  chart.Ascendant = angles.Ascendant;
  chart.Midheaven = angles.Midheaven;
}

// The lots, the East Point and the Vertex (each when enabled).
void ComputeLotsAndAngles(TChartRecord& chart, const TChartFrame& fr) {
  if (On(chart, FortuneSlot)) {
    chart.Lon[FortuneSlot] = Lot(chart, chart.Lon[MoonSlot], chart.Lon[SunSlot]);
  }
  if (On(chart, SecondLotSlot)) {
    chart.Lon[SecondLotSlot] = Lot(chart, chart.Lon[MarsSlot], chart.Lon[SaturnSlot]);
  }
  const long double sinEps = fr.Ob.Sin, cosEps = fr.Ob.Cos;
  if (On(chart, EastPointSlot)) {
    chart.Lon[EastPointSlot] = PolarDeg(fr.Th.Cos, -fr.Th.Sin * cosEps);
  }
  if (On(chart, VertexSlot)) {
    long double x = fr.Th.Sin * cosEps;
    if (std::fabs(fr.Phi) >= 0.1) x -= sinEps * fr.Place.Cos / fr.Place.Sin;
    chart.Lon[VertexSlot] = PolarDeg(-fr.Th.Cos, x);
  }
}

// The prenatal lunation and the eclipses before and after (each when enabled).
void ComputeLunationAndEclipses(TCalcContext& ctx, TChartRecord& chart, const TChartFrame& fr) {
  if (On(chart, PrenatalLunationSlot)) {
    chart.Lon[PrenatalLunationSlot] = PrenatalNewMoon(ctx, fr.T);
  }
  if (On(chart, PrenatalEclipseSlot) || On(chart, PostnatalEclipseSlot)) {
    TSurroundingEclipses e = SurroundingEclipses(ctx, fr.T, fr.Phi, fr.L);
    chart.PrenatalEclipse = e.Prenatal;
    chart.PostnatalEclipse = e.Postnatal;
    chart.Lon[PrenatalEclipseSlot] = e.PrenatalLon;
    chart.Lon[PostnatalEclipseSlot] = e.PostnatalLon;
  }
}

// Enabled slots are reduced to 0..360; those filled without being enabled
// (0, 1, 30..33) keep their values as computed. Then the heliocentric
// values of the cusps.
void ReduceEnabledAndCuspHelio(TChartRecord& chart) {
  for (int k = 0; k < SlotCount; ++k) {
    if (k != FormulaSlot && On(chart, k) && Has(chart.Lon[k])) {
      chart.Lon[k] = ModReal(360, chart.Lon[k]);
    }
  }
  for (int k = FirstCuspSlot; k <= LastCuspSlot; ++k) {
    chart.HelioLon[k] = CuspHelioMode == 0   ? NoValue
                        : CuspHelioMode == 1 ? (k - FirstCuspSlot) * 30.0
                                             : chart.Lon[k];
  }
}

// The barycentre direction, the formula point and the declinations of the
// points on the ecliptic, with the caller's Enabled.
void ComputeBarycentreFormulaDeclinations(TChartRecord& chart, const TChartFrame& fr) {
  chart.HelioLon[NorthNodeSlot] = BarycentreDirection(chart);
  if (On(chart, FormulaSlot)) {
    chart.Lon[FormulaSlot] = FormulaPoint(FormulaDefinition, chart.Lon, fr.T);
    chart.HelioLon[FormulaSlot] = FormulaPoint(FormulaDefinition, chart.HelioLon, fr.T);
  }
  const long double sinEps = fr.Ob.Sin;
  for (int k : EclipticPointSlots) {
    if (On(chart, k) && Has(chart.Lon[k])) {
      chart.Declination[k] = ArcSinDegOrNone(sinEps * Sin(chart.Lon[k]));
    }
  }
}

// Sidereal and nodal longitudes of every slot with a place.
void ComputeSiderealAndNodal(TChartRecord& chart) {
  const double node = chart.Lon[NorthNodeSlot];
  for (int k = 0; k < SlotCount; ++k) {
    if (!Has(chart.Lon[k])) continue;
    chart.SiderealLon[k] = chart.Lon[k] + chart.NegAyanamsa;
    chart.NodalLon[k] = ModReal(360, static_cast<long double>(chart.Lon[k]) - node);
  }
}

// Altitudes, mundane positions and declination longitudes of the bodies.
void ComputeHorizonValues(TChartRecord& chart, const TChartFrame& fr) {
  const double sinPhi = fr.Place.Sin, cosPhi = fr.Place.Cos;
  chart.DeclinationLon = chart.Lon;
  for (int k = SunSlot; k <= PlutoSlot; ++k) {
    const double dec = chart.Declination[k], ra = chart.RightAscension[k];
    if (!Has(dec) || !Has(ra)) continue;
    const chart_trig::TSinCos d = chart_trig::SinCos(dec);
    if (On(chart, k) && Has(chart.Lon[k])) {
      double c = sinPhi * d.Sin + cosPhi * d.Cos * Cos(fr.Theta - ra);
      chart.Altitude[k] =
          c >= -1 && c <= 1 ? 90 - std::acos(c) * static_cast<double>(RadToDeg) : NoValue;
      chart.DeclinationLon[k] = DeclinationLongitudeAt(dec, ra, fr.Ob, &d);
    }
    chart.MundanePosition[k] = MundanePositionOf(fr.Place, d, ra, static_cast<double>(fr.Theta));
  }
}

// ComputeChart; derived false leaves out the values derived from the places
// (see ComputeChartPlacesAt).
void ComputeChartParts(TCalcContext& ctx, TChartRecord& chart, bool derived) {
  const TChartFrame fr(ctx, chart);
  ClearComputed(chart);
  TRestoreEnabled restore(chart);
  // The points enabled ask for the slots they are computed from.
  EnableDependencies(chart);

  ComputeSunMoonNodes(ctx, chart, fr.T);
  ComputePlanets(ctx, chart, fr.T);
  ComputeTopocentricPlaces(ctx, chart, fr);
  ComputeCusps(ctx, chart, fr);
  ComputeLotsAndAngles(chart, fr);
  ComputeLunationAndEclipses(ctx, chart, fr);
  ReduceEnabledAndCuspHelio(chart);
  restore.Restore();
  ComputeBarycentreFormulaDeclinations(chart, fr);

  chart.NegAyanamsa = -AyanamsaAt(fr.T);
  if (!derived) return;
  ComputeSiderealAndNodal(chart);
  ComputeHorizonValues(chart, fr);
  chart.Phase[SunSlot] = 0;
  for (int k = MoonSlot; k <= PlutoSlot; ++k) chart.Phase[k] = PhaseOf(k, chart);
}

}  // namespace

void ComputeChart(TCalcContext& ctx, TChartRecord& chart) { ComputeChartParts(ctx, chart, true); }

namespace {

void ComputeChartAtParts(TCalcContext& ctx, TChartRecord& chart, int mode, bool derived) {
  ApplyModeStep(chart, mode);
  ComputeChartParts(ctx, chart, derived);
  chart.LonNext.fill(NoValue);
  chart.SiderealLonNext.fill(NoValue);
  chart.NodalLonNext.fill(NoValue);
  std::fill(chart.DeclinationNext.begin(), chart.DeclinationNext.begin() + BodySlotCount, NoValue);
}

}  // namespace

void ComputeChartAt(TCalcContext& ctx, TChartRecord& chart, int mode) {
  ComputeChartAtParts(ctx, chart, mode, true);
}

void ComputeChartPlacesAt(TCalcContext& ctx, TChartRecord& chart, int mode) {
  ComputeChartAtParts(ctx, chart, mode, false);
}

void ComputeChartWithSpeeds(TCalcContext& ctx, TChartRecord& chart, int mode, int speeds) {
  if (speeds != 1) {
    ApplyModeStep(chart, mode);
    ComputeChart(ctx, chart);
    for (TSlotValues* a : {&chart.LonNext, &chart.SiderealLonNext, &chart.NodalLonNext,
                           &chart.DeclinationLonNext, &chart.DeclinationNext}) {
      a->fill(NoValue);
    }
    chart.PhaseNext.fill(NoValue);
    return;
  }
  // The moment (and in mode 1 the civil fields) at `offset` after the chart's.
  const TMoment t0 = chart.Moment;
  auto place = [&](TMoment offset) {
    if (mode == ChartFromCivil) {
      chart.Moment = BirthMomentUT(chart) + offset;
    } else {
      chart.Moment = t0 + offset;
      SetCivilFromMoment(chart);
    }
  };
  // One step later first, then the moment itself.
  place(SpeedStep);
  ComputeChart(ctx, chart);
  const TSlotValues lonNext = chart.Lon, declinationNext = chart.Declination,
                    siderealNext = chart.SiderealLon, nodalNext = chart.NodalLon,
                    declinationLonNext = chart.DeclinationLon;
  const TBodyValues phaseNext = chart.Phase;
  place(0);
  ComputeChart(ctx, chart);
  // Signed arcs: a crossing of 0 Aries is no jump of 360.
  for (int k = SunSlot; k <= PlutoSlot; ++k) {
    if (On(chart, k) && Has(chart.Lon[k]) && Has(lonNext[k])) {
      chart.Speed[k] = SignedArc(chart.Lon[k], lonNext[k]) * DayInCenturies / SpeedStep;
    }
  }
  // The places one step later.
  chart.LonNext = lonNext;
  chart.DeclinationNext = declinationNext;
  chart.SiderealLonNext = siderealNext;
  chart.NodalLonNext = nodalNext;
  chart.DeclinationLonNext = declinationLonNext;
  chart.PhaseNext = phaseNext;
}

double SinglePosition(TCalcContext& ctx, TChartRecord& scratch, int slot, int kind, TMoment moment,
                      double longitude, double latitude) {
  scratch.Enabled.fill(0);
  if (slot >= 0 && slot < SlotCount) scratch.Enabled[slot] = 1;
  scratch.Moment = moment;
  scratch.Longitude = static_cast<double>(DecimalToPacked(longitude));
  scratch.Latitude = static_cast<double>(DecimalToPacked(latitude));
  scratch.Zone = 0;
  ComputeChartAt(ctx, scratch, ChartFromMoment);
  return ChartValue(scratch, kind, slot);
}

}  // namespace ormi
