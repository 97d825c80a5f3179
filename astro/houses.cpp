#include "astro/houses.h"

#include <cmath>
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

int EffectiveHouseSystem(int houseSystem, int polarHouseRule, double packedLatitude) {
  if (std::fabs(packedLatitude) > PolarLatitudeLimit && IsQuadrantSystem(houseSystem) &&
      (polarHouseRule == 0 || polarHouseRule == 1)) {
    return DayEastPointsHouses;
  }
  return houseSystem;
}

THouseCusps HouseCuspsAt(int system, long double theta, long double eps, long double phi,
                         const THouseInputs& inputs) {
  const THouseFrame fr = FrameOf(theta, eps, phi);

  THouseCusps cusps;
  cusps.fill(NoValue);
  switch (system) {
    case TopocentricHouses:
      for (int j = 1; j <= 6; ++j) {
        long double c = fr.Pole(30.0L * j + 60, fr.TanPhi * (1 - (j - 1) / 3.0L));
        cusps[j - 1] = static_cast<double>(c);
        cusps[j + 5] = static_cast<double>(c + 180);
      }
      break;
    case PlacidusHouses: {
      long double a = fr.TanPhi * Tan(eps);
      for (int k = 7; k <= 12; ++k) {
        long double f = (k - 10) / 3.0L;
        long double x = f == 0 ? 0 : PlacidusSemiArc(a, f, theta);
        if (x == NoValue) continue;
        const chart_trig::TSinCos at = chart_trig::SinCos(theta + f * x);
        long double c = PolarDeg(at.Sin, at.Cos * fr.CosEps);
        cusps[k - 1] = static_cast<double>(c);
        cusps[k - 7] = static_cast<double>(c + 180);
      }
      break;
    }
    case RegiomontanusHouses:
      for (int k = 1; k <= 12; ++k) {
        long double h = HouseAngle(k);
        cusps[k - 1] = static_cast<double>(fr.Pole(h, fr.TanPhi * Sin(h)));
      }
      break;
    case CampanusHouses:
      for (int k = 1; k <= 12; ++k) {
        long double h = HouseAngle(k);
        long double hc = PolarDeg(Cos(fr.Phi) * Sin(h), Cos(h));
        cusps[k - 1] = static_cast<double>(fr.Pole(hc, fr.TanPhi * Sin(hc)));
      }
      break;
    case KochHouses: {
      long double s = fr.TanPhi * Tan(eps) * Sin(theta);
      if (!(std::fabs(s) <= 1)) {
        throw std::domain_error("Koch house cusps do not exist at latitude " +
                                std::to_string(static_cast<double>(phi)) +
                                ": the Midheaven never rises there");
      }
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
      break;
    }
    case EqualAscHouses:
      EqualFrom(cusps, fr.Ascendant());
      break;
    case EqualMcHouses: {
      long double mc = fr.Midheaven();
      for (int k = 1; k <= 12; ++k) cusps[k - 1] = ModReal(360, mc + (k - 10) * 30.0L);
      break;
    }
    case SolarHouses:
      if (inputs.SunLon != NoValue) EqualFrom(cusps, inputs.SunLon);
      break;
    case EastPoint30Houses: {
      long double th = SiderealTime(inputs.BirthLongitude, inputs.BirthMoment) * 15.0L;
      long double ep = EastPoint(th, fr.CosEps);
      for (int k = 1; k <= 12; ++k) cusps[k - 1] = ModReal(360, ep + (k - 1) * 30.0L);
      break;
    }
    case DayEastPointsHouses:
      for (int k = 1; k <= 12; ++k) {
        long double tk = inputs.BirthMoment + (1 - 1 / static_cast<long double>(TropicalYearDays)) *
                                                  DayInCenturies * (k - 1) / 12.0L;
        long double th = SiderealTime(inputs.BirthLongitude, static_cast<double>(tk)) * 15.0L;
        cusps[k - 1] = ModReal(360, EastPoint(th, fr.CosEps));
      }
      break;
    case MorinusHouses:
      for (int k = 1; k <= 12; ++k) {
        long double h = theta + HouseAngle(k);
        cusps[k - 1] = static_cast<double>(PolarDeg(Sin(h) * fr.CosEps, Cos(h)));
      }
      break;
    case WholeSignHouses:
      EqualFrom(cusps, 30.0L * Trunc(fr.Ascendant() / 30));
      break;
    default:
      break;
  }
  return cusps;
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
