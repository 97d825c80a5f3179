#include "astro/houses.h"

#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>

#include "astro/calc_context.h"
#include "astro/chart_record.h"
#include "astro/chart_trig.h"
#include "astro/coordinates.h"
#include "astro/ephemeris.h"
#include "astro/houses_placidus.h"
#include "util/angles.h"
#include "util/moment.h"
#include "util/rounding.h"

namespace ormi {
namespace {

using chart_trig::Cos;
using chart_trig::Sin;
using chart_trig::Tan;

// PolarAngle in degrees, [0, 360).
long double PolarDeg(long double y, long double x) { return PolarAngle(y, x) * RadToDeg; }

// The shared quantities of one set of cusps.
struct THouseFrame {
  long double Theta, Eps, Phi;
  long double GivenPhi;  // phi before the normalisation, for messages
  long double SinEps, CosEps, TanPhi;

  // Where the ecliptic meets the house circle at equator distance h from the
  // meridian whose pole has tangent t.
  long double Pole(long double h, long double t) const {
    const chart_trig::TSinCos a = chart_trig::SinCos(Theta + h);
    return PolarDeg(a.Sin, a.Cos * CosEps - SinEps * t);
  }
  long double Ascendant() const { return Pole(90, TanPhi); }
  long double Midheaven() const {
    const chart_trig::TSinCos a = chart_trig::SinCos(Theta);
    return PolarDeg(a.Sin, a.Cos * CosEps);
  }
};

// phi is first normalised as arctan(tan phi).
THouseFrame FrameOf(long double theta, long double eps, long double phi) {
  THouseFrame fr;
  fr.Theta = theta;
  fr.Eps = eps;
  fr.Phi = std::atan(Tan(phi)) * RadToDeg;
  fr.GivenPhi = phi;
  fr.SinEps = Sin(eps);
  fr.CosEps = Cos(eps);
  fr.TanPhi = Tan(fr.Phi);
  return fr;
}

long double EastPoint(long double theta, long double cosEps) {
  const chart_trig::TSinCos a = chart_trig::SinCos(theta);
  return PolarDeg(a.Cos, -a.Sin * cosEps);
}

// H_k: the equator distance of house k from the meridian (H10 = 360, H1 = 90).
long double HouseAngle(int k) { return 30.0L * k + 60; }

// Cusps 1..12 from cusp 1 in steps of 30 degrees, not reduced.
void EqualFrom(THouseCusps& cusps, long double first) {
  for (int k = 1; k <= 12; ++k) cusps[k - 1] = static_cast<double>(first + (k - 1) * 30.0L);
}

}  // namespace

std::string_view HouseSystemName(int system) {
  static constexpr std::string_view Names[HouseSystemCount] = {
      "TOPOCENTR",       "PLACIDUS", "REGIMONT", "CAMPANUS",      "KOCH",    "EQUAL HOUSES ASC",
      "EQUAL HOUSES MC", "SOLAR",    "30-EP",    "1 DAY - 12 EP", "MORINUS", "WHOLE HOUSE"};
  if (system < 0 || system >= HouseSystemCount) return {};
  return Names[system];
}

bool IsQuadrantSystem(int system) { return system >= 0 && system <= KochHouses; }

int HouseSystemForLatitude(double packedLatitude) {
  return std::fabs(packedLatitude) > EqualHousesLatitude ? EqualAscHouses : PlacidusHouses;
}

int EffectiveHouseSystem(int houseSystem, int polarHouseRule, double packedLatitude) {
  if (std::fabs(packedLatitude) > PolarLatitudeLimit && IsQuadrantSystem(houseSystem) &&
      (polarHouseRule == 0 || polarHouseRule == 1)) {
    return DayEastPointsHouses;
  }
  return houseSystem;
}

namespace {

// One routine per house system: the cusps from the frame (and, for the
// systems 7..9, from the inputs), NoValue where a system leaves a cusp out.
using TCuspRoutine = THouseCusps (*)(const THouseFrame&, const THouseInputs&);

THouseCusps NoCusps() {
  THouseCusps cusps;
  cusps.fill(NoValue);
  return cusps;
}

// Topocentric (0): cusps 1..6 on poles whose tangent falls from tan phi by a
// third of it per house; cusps 7..12 are opposite 1..6.
THouseCusps TopocentricCusps(const THouseFrame& fr, const THouseInputs&) {
  THouseCusps cusps = NoCusps();
  for (int j = 1; j <= 6; ++j) {
    long double c = fr.Pole(30.0L * j + 60, fr.TanPhi * (1 - (j - 1) / 3.0L));
    cusps[j - 1] = static_cast<double>(c);
    cusps[j + 5] = static_cast<double>(c + 180);
  }
  return cusps;
}

// Placidus (1): cusps 7..12 from the trisected semi-arcs (cusp 10 the
// Midheaven); cusps 1..6 are opposite them.
THouseCusps PlacidusCusps(const THouseFrame& fr, const THouseInputs&) {
  THouseCusps cusps = NoCusps();
  long double a = fr.TanPhi * Tan(fr.Eps);
  for (int k = 7; k <= 12; ++k) {
    long double f = (k - 10) / 3.0L;
    long double x = f == 0 ? 0 : PlacidusSemiArc(a, f, fr.Theta);
    if (x == NoValue) continue;
    const chart_trig::TSinCos at = chart_trig::SinCos(fr.Theta + f * x);
    long double c = PolarDeg(at.Sin, at.Cos * fr.CosEps);
    cusps[k - 1] = static_cast<double>(c);
    cusps[k - 7] = static_cast<double>(c + 180);
  }
  return cusps;
}

// Regiomontanus (2): equal divisions of the celestial equator.
THouseCusps RegiomontanusCusps(const THouseFrame& fr, const THouseInputs&) {
  THouseCusps cusps = NoCusps();
  for (int k = 1; k <= 12; ++k) {
    long double h = HouseAngle(k);
    cusps[k - 1] = static_cast<double>(fr.Pole(h, fr.TanPhi * Sin(h)));
  }
  return cusps;
}

// Campanus (3): equal divisions of the prime vertical.
THouseCusps CampanusCusps(const THouseFrame& fr, const THouseInputs&) {
  THouseCusps cusps = NoCusps();
  for (int k = 1; k <= 12; ++k) {
    long double h = HouseAngle(k);
    long double hc = PolarDeg(Cos(fr.Phi) * Sin(h), Cos(h));
    cusps[k - 1] = static_cast<double>(fr.Pole(hc, fr.TanPhi * Sin(hc)));
  }
  return cusps;
}

// Koch (4): the Midheaven's ascensional difference divided in thirds.
THouseCusps KochCusps(const THouseFrame& fr, const THouseInputs&) {
  long double s = fr.TanPhi * Tan(fr.Eps) * Sin(fr.Theta);
  if (!(std::fabs(s) <= 1)) {
    throw std::domain_error("Koch house cusps do not exist at latitude " +
                            std::to_string(static_cast<double>(fr.GivenPhi)) +
                            ": the Midheaven never rises there");
  }
  THouseCusps cusps = NoCusps();
  long double ad = std::asin(s) * RadToDeg;
  for (int k = 1; k <= 12; ++k) {
    long double a = ModReal(360, HouseAngle(k));
    long double g, t;
    if (a < 180) {
      g = a / 90 - 1;
      t = fr.TanPhi;
    } else {
      g = a / 90 - 3;
      t = -fr.TanPhi;
    }
    cusps[k - 1] = static_cast<double>(fr.Pole(a + g * ad, t));
  }
  return cusps;
}

// Equal houses from the Ascendant (5).
THouseCusps EqualAscCusps(const THouseFrame& fr, const THouseInputs&) {
  THouseCusps cusps = NoCusps();
  EqualFrom(cusps, fr.Ascendant());
  return cusps;
}

// Equal houses from the Midheaven (6), cusp 10 on it.
THouseCusps EqualMcCusps(const THouseFrame& fr, const THouseInputs&) {
  THouseCusps cusps = NoCusps();
  long double mc = fr.Midheaven();
  for (int k = 1; k <= 12; ++k) cusps[k - 1] = ModReal(360, mc + (k - 10) * 30.0L);
  return cusps;
}

// Solar houses (7): equal houses from the Sun; none without its place.
THouseCusps SolarCusps(const THouseFrame&, const THouseInputs& in) {
  THouseCusps cusps = NoCusps();
  if (in.SunLon != NoValue) EqualFrom(cusps, in.SunLon);
  return cusps;
}

// Equal houses from the East Point of the birth moment and place (8).
THouseCusps EastPoint30Cusps(const THouseFrame& fr, const THouseInputs& in) {
  THouseCusps cusps = NoCusps();
  long double th = SiderealTime(in.BirthLongitude, in.BirthMoment) * 15.0L;
  long double ep = EastPoint(th, fr.CosEps);
  for (int k = 1; k <= 12; ++k) cusps[k - 1] = ModReal(360, ep + (k - 1) * 30.0L);
  return cusps;
}

// The East Points of twelve moments from the birth moment on (9), a twelfth
// apart of one day less a tropical year's share of it (about a sidereal day).
THouseCusps DayEastPointsCusps(const THouseFrame& fr, const THouseInputs& in) {
  THouseCusps cusps = NoCusps();
  for (int k = 1; k <= 12; ++k) {
    long double tk = in.BirthMoment + (1 - 1 / static_cast<long double>(TropicalYearDays)) *
                                          DayInCenturies * (k - 1) / 12.0L;
    long double th = SiderealTime(in.BirthLongitude, static_cast<double>(tk)) * 15.0L;
    cusps[k - 1] = ModReal(360, EastPoint(th, fr.CosEps));
  }
  return cusps;
}

// Morinus (10): equal divisions of the equator from the Midheaven's right
// ascension, carried to the ecliptic along circles through its poles.
THouseCusps MorinusCusps(const THouseFrame& fr, const THouseInputs&) {
  THouseCusps cusps = NoCusps();
  for (int k = 1; k <= 12; ++k) {
    long double h = fr.Theta + HouseAngle(k);
    cusps[k - 1] = static_cast<double>(PolarDeg(Sin(h) * fr.CosEps, Cos(h)));
  }
  return cusps;
}

// Whole signs (11): house 1 is the Ascendant's sign.
THouseCusps WholeSignCusps(const THouseFrame& fr, const THouseInputs&) {
  THouseCusps cusps = NoCusps();
  EqualFrom(cusps, 30.0L * Trunc(fr.Ascendant() / 30));
  return cusps;
}

// By system code 0..11.
constexpr TCuspRoutine CuspRoutines[] = {TopocentricCusps,   PlacidusCusps, RegiomontanusCusps,
                                         CampanusCusps,      KochCusps,     EqualAscCusps,
                                         EqualMcCusps,       SolarCusps,    EastPoint30Cusps,
                                         DayEastPointsCusps, MorinusCusps,  WholeSignCusps};
static_assert(std::size(CuspRoutines) == HouseSystemCount);

}  // namespace

THouseCusps HouseCuspsAt(int system, long double theta, long double eps, long double phi,
                         const THouseInputs& inputs) {
  if (system < 0 || system >= HouseSystemCount) return NoCusps();
  return CuspRoutines[system](FrameOf(theta, eps, phi), inputs);
}

long double HouseSiderealAngle(const TCalcContext& ctx, double L, TMoment T) {
  return SiderealTime(ctx, 0, T) * 15.0L + L;
}

THouseCusps HouseCusps(const TCalcContext& ctx, const TChartRecord& chart, double phi, double L,
                       TMoment T, long double eps) {
  int system = EffectiveHouseSystem(ctx.HouseSystem, ctx.PolarHouseRule, chart.Latitude);
  long double theta = HouseSiderealAngle(ctx, L, T);
  if (eps == NoValue) eps = TrueObliquity(ctx, T);
  THouseInputs inputs;
  inputs.SunLon = chart.Lon[SunSlot];
  if (system == EastPoint30Houses || system == DayEastPointsHouses) {
    inputs.BirthMoment = BirthMomentUT(chart);
    inputs.BirthLongitude = LongitudeOfChart(chart);
  }
  return HouseCuspsAt(system, theta, eps, phi, inputs);
}

double AscendantAt(double L, double phi, TMoment T) {
  long double theta = SiderealTime(L, T) * 15.0L;
  long double eps = TrueObliquity(T);
  return ModReal(360, PolarDeg(Cos(theta), -Sin(theta) * Cos(eps) - Tan(phi) * Sin(eps)));
}

THouseAngles HouseAnglesAt(long double theta, long double eps, long double phi) {
  const THouseFrame fr = FrameOf(theta, eps, phi);
  long double asc = fr.Ascendant();
  // A point on the horizon is in its eastern half when its hour angle, the
  // sidereal angle less its right ascension, lies between 180 and 360.
  const chart_trig::TSinCos lon = chart_trig::SinCos(asc);
  const long double ra = PolarDeg(lon.Sin * fr.CosEps, lon.Cos);
  if (Sin(theta - ra) > 0) asc += 180;
  THouseAngles angles;
  angles.Ascendant = static_cast<double>(ModReal(360, asc));
  angles.Midheaven = static_cast<double>(ModReal(360, fr.Midheaven()));
  return angles;
}

THouseAngles ChartHouseAngles(const TCalcContext& ctx, const TChartRecord& chart,
                              const THouseCusps& cusps, double phi, double L, TMoment T,
                              long double eps) {
  const int system = EffectiveHouseSystem(ctx.HouseSystem, ctx.PolarHouseRule, chart.Latitude);
  if (IsQuadrantSystem(system) && std::fabs(chart.Latitude) <= PolarLatitudeLimit &&
      cusps[0] != NoValue && cusps[9] != NoValue) {
    THouseAngles own;
    own.Ascendant = ModReal(360, cusps[0]);
    own.Midheaven = ModReal(360, cusps[9]);
    return own;
  }
  if (eps == NoValue) eps = TrueObliquity(ctx, T);
  return HouseAnglesAt(HouseSiderealAngle(ctx, L, T), eps, phi);
}

}  // namespace ormi
