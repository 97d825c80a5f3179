#include "astro/eclipses.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "astro/ephemeris.h"
#include "util/angles.h"

namespace ormi {

namespace {

constexpr double AuKm = 149597870.7;
constexpr double EarthKm = 6378.137;
constexpr double Flattening = 1 / 298.257;
constexpr double SunKm = 696000;
constexpr double MoonKm = 1737.4;
constexpr double DegToRad = std::numbers::pi / 180;
constexpr double MinuteInCenturies = HourInCenturies / 60;
constexpr double SynodicMonthDays = 29.530588861;

struct TVec {
  double X = 0, Y = 0, Z = 0;
};
TVec operator-(TVec a, TVec b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
TVec operator+(TVec a, TVec b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
TVec operator*(double k, TVec a) { return {k * a.X, k * a.Y, k * a.Z}; }
double Dot(TVec a, TVec b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
double Norm(TVec a) { return std::sqrt(Dot(a, a)); }
double Angle(TVec a, TVec b) {
  // atan2 of the cross and dot products: exact for small angles.
  const TVec c{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
  return std::atan2(Norm(c), Dot(a, b));
}

// Geocentric Sun and Moon, true equator and equinox of date, in Earth
// equatorial radii, with their ecliptic longitudes and the Moon's latitude.
struct TLights {
  TVec Sun, Moon;
  double SunLon = 0, MoonLon = 0, MoonLat = 0;
};

TVec Rectangular(double raDeg, double decDeg, double distanceKm) {
  const double a = raDeg * DegToRad, d = decDeg * DegToRad;
  const double r = distanceKm / EarthKm;
  return {r * std::cos(d) * std::cos(a), r * std::cos(d) * std::sin(a), r * std::sin(d)};
}

TLights Lights(TCalcContext& ctx, TMoment t) {
  const TBodyPosition s = SunPosition(ctx, t);
  const TBodyPosition m = MoonPosition(ctx, t);
  TLights l;
  l.Sun = Rectangular(s.Equatorial.RightAscension, s.Equatorial.Declination,
                      s.Equatorial.Distance * AuKm);
  l.Moon = Rectangular(m.Equatorial.RightAscension, m.Equatorial.Declination,
                       m.Equatorial.Distance * AuKm);
  l.SunLon = s.Lon;
  l.MoonLon = m.Lon;
  l.MoonLat = m.Lat;
  return l;
}

// The moment near `guess` at which the Moon's longitude is the Sun's plus
// `elongation` degrees.
TMoment Syzygy(TCalcContext& ctx, TMoment guess, double elongation) {
  constexpr double rate = 12.19;  // degrees a day, about
  TMoment t = guess;
  for (int i = 0; i < 6; ++i) {
    const TLights l = Lights(ctx, t);
    const double off = SignedArc(0, l.MoonLon - l.SunLon - elongation);
    const double step = off / rate * DayInCenturies;
    t -= step;
    if (std::abs(step) < 0.1 * MinuteInCenturies / 60) break;
  }
  return t;
}

// The minimum of f near t by parabolas through three points of shrinking
// spacing; f is close to a parabola over hours (the relative motion is
// almost uniform).
template <class F>
TMoment Minimum(F f, TMoment t) {
  for (double h : {60.0, 10.0, 1.0, 0.2}) {
    const double d = h * MinuteInCenturies;
    const double a = f(t - d), b = f(t), c = f(t + d);
    const double denominator = a - 2 * b + c;
    if (denominator <= 0) continue;
    const double shift = std::clamp(0.5 * (a - c) / denominator, -3.0, 3.0);
    t += shift * d;
  }
  return t;
}

// A root of f in [a, b] by bisection to a tenth of a second, f(a) and f(b)
// of opposite signs; NoValue when they are not.
template <class F>
TMoment Root(F f, TMoment a, TMoment b) {
  double fa = f(a);
  const double fb = f(b);
  if ((fa > 0) == (fb > 0)) return NoValue;
  while (b - a > MinuteInCenturies / 600) {
    const TMoment m = 0.5 * (a + b);
    const double fm = f(m);
    if ((fm > 0) == (fa > 0)) {
      a = m;
      fa = fm;
    } else {
      b = m;
    }
  }
  return 0.5 * (a + b);
}

// --- Lunar -----------------------------------------------------------------

// Angles seen from the Earth's centre, radians.
struct TLunarGeometry {
  double Separation = 0;  // the Moon's centre from the shadow's axis
  double MoonRadius = 0, Umbra = 0, Penumbra = 0;
  double AxisDistance = 0;  // the Moon's centre from the axis, Earth radii, signed
};

TLunarGeometry LunarGeometry(TCalcContext& ctx, TMoment t) {
  const TLights l = Lights(ctx, t);
  const TVec anti = -1.0 * l.Sun;
  const double dm = Norm(l.Moon), ds = Norm(l.Sun);
  TLunarGeometry g;
  g.Separation = Angle(l.Moon, anti);
  g.MoonRadius = std::asin(MoonKm / EarthKm / dm);
  const double sunRadius = std::asin(SunKm / EarthKm / ds);
  // The Earth's mean radius towards the Moon (the shadow is slightly oval);
  // Danjon's rule enlarges it by 1/85 for the atmosphere.
  const double earth = 0.998340;
  const double moonParallax = std::asin(earth / dm), sunParallax = std::asin(1 / ds);
  const double danjon = (1 + 1.0 / 85) * moonParallax;
  g.Umbra = danjon + sunParallax - sunRadius;
  g.Penumbra = danjon + sunParallax + sunRadius;
  const TVec axis = (1 / ds) * anti;
  const TVec offset = l.Moon - Dot(l.Moon, axis) * axis;
  g.AxisDistance = std::copysign(Norm(offset), offset.Z);
  return g;
}

bool LunarEclipseAt(TCalcContext& ctx, TMoment full, TEclipse& e) {
  const TMoment t = Minimum(
      [&](TMoment x) {
        const double s = LunarGeometry(ctx, x).Separation;
        return s * s;
      },
      full);
  const TLunarGeometry g = LunarGeometry(ctx, t);
  const double umbral = (g.Umbra + g.MoonRadius - g.Separation) / (2 * g.MoonRadius);
  const double penumbral = (g.Penumbra + g.MoonRadius - g.Separation) / (2 * g.MoonRadius);
  if (penumbral <= 0) return false;
  e.Greatest = t;
  e.UmbralMagnitude = umbral;
  e.PenumbralMagnitude = penumbral;
  e.Gamma = g.AxisDistance;
  e.Kind = umbral >= 1  ? TEclipseKind::LunarTotal
           : umbral > 0 ? TEclipseKind::LunarPartial
                        : TEclipseKind::LunarPenumbral;
  e.Magnitude = umbral > 0 ? umbral : penumbral;

  // Contacts within a quarter of a day of greatest eclipse (the Moon moves
  // about 3 degrees in that time, twice the penumbra's radius).
  const TMoment before = t - 0.25 * DayInCenturies, after = t + 0.25 * DayInCenturies;
  auto contact = [&](double sign, bool penumbra) {
    return [&ctx, sign, penumbra](TMoment x) {
      const TLunarGeometry c = LunarGeometry(ctx, x);
      return c.Separation - (penumbra ? c.Penumbra : c.Umbra) - sign * c.MoonRadius;
    };
  };
  e.PenumbralBegin = Root(contact(1, true), before, t);
  e.PenumbralEnd = Root(contact(1, true), t, after);
  if (umbral > 0) {
    e.PartialBegin = Root(contact(1, false), before, t);
    e.PartialEnd = Root(contact(1, false), t, after);
  }
  if (umbral >= 1) {
    e.TotalBegin = Root(contact(-1, false), before, t);
    e.TotalEnd = Root(contact(-1, false), t, after);
  }
  return true;
}

// --- Solar -----------------------------------------------------------------

// The shadow axis at one moment, in the frame in which the Earth's
// ellipsoid is the unit sphere (the polar coordinate stretched).
struct TShadowAxis {
  TLights Lights;        // in Earth equatorial radii, not stretched
  TVec Direction;        // unit, Moon to Sun, stretched frame
  TVec Foot;             // the axis's point nearest the Earth's centre, stretched
  double Distance = 0;   // |Foot|
  double GammaTrue = 0;  // the same in the unstretched frame, signed
};

TVec Stretch(TVec v) { return {v.X, v.Y, v.Z / (1 - Flattening)}; }
TVec Unstretch(TVec v) { return {v.X, v.Y, v.Z * (1 - Flattening)}; }

TShadowAxis ShadowAxis(TCalcContext& ctx, TMoment t) {
  TShadowAxis a;
  a.Lights = Lights(ctx, t);
  {
    const TVec d = a.Lights.Sun - a.Lights.Moon;
    const TVec u = (1 / Norm(d)) * d;
    const TVec foot = a.Lights.Moon - Dot(a.Lights.Moon, u) * u;
    a.GammaTrue = std::copysign(Norm(foot), foot.Z);
  }
  const TVec sun = Stretch(a.Lights.Sun), moon = Stretch(a.Lights.Moon);
  const TVec d = sun - moon;
  a.Direction = (1 / Norm(d)) * d;
  a.Foot = moon - Dot(moon, a.Direction) * a.Direction;
  a.Distance = Norm(a.Foot);
  return a;
}

// Apparent radii (radians) of the Sun and the Moon and the distance of
// their centres seen from the place p (unstretched Earth radii).
struct TLocalView {
  double Sun = 0, Moon = 0, Separation = 0;
};

TLocalView LocalView(const TLights& l, TVec p) {
  const TVec s = l.Sun - p, m = l.Moon - p;
  return {std::asin(SunKm / EarthKm / Norm(s)), std::asin(MoonKm / EarthKm / Norm(m)), Angle(s, m)};
}

// The place where the axis meets the Earth on the Sun's side, when it does.
bool AxisMeetsEarth(const TShadowAxis& a, TVec& place) {
  if (a.Distance >= 1) return false;
  const double zeta = std::sqrt(1 - a.Distance * a.Distance);
  place = Unstretch(a.Foot + zeta * a.Direction);
  return true;
}

bool SolarEclipseAt(TCalcContext& ctx, TMoment newMoon, TEclipse& e) {
  const TMoment t = Minimum(
      [&](TMoment x) {
        const double g = ShadowAxis(ctx, x).GammaTrue;
        return g * g;
      },
      newMoon);
  const TShadowAxis a = ShadowAxis(ctx, t);
  e.Greatest = t;
  e.Gamma = a.GammaTrue;
  TVec place;
  if (AxisMeetsEarth(a, place)) {
    const TLocalView v = LocalView(a.Lights, place);
    e.Magnitude = v.Moon / v.Sun;
    const bool total = v.Moon > v.Sun;
    e.Kind = total ? TEclipseKind::SolarTotal : TEclipseKind::SolarAnnular;
    // Where the axis enters and leaves the Earth (its limb, ζ = 0).
    auto outside = [&ctx](TMoment x) { return ShadowAxis(ctx, x).Distance - 1; };
    for (const TMoment edge : {Root(outside, t - 0.25 * DayInCenturies, t),
                               Root(outside, t, t + 0.25 * DayInCenturies)}) {
      if (edge == NoValue) continue;
      const TShadowAxis b = ShadowAxis(ctx, edge);
      const TLocalView w = LocalView(b.Lights, Unstretch((1 / b.Distance) * b.Foot));
      if ((w.Moon > w.Sun) != total) e.Kind = TEclipseKind::SolarHybrid;
    }
    return true;
  }
  // The place nearest the axis, on the Earth's limb as the Sun sees it.
  place = Unstretch((1 / a.Distance) * a.Foot);
  const TLocalView v = LocalView(a.Lights, place);
  if (v.Separation >= v.Sun + v.Moon) return false;
  if (v.Separation <= std::abs(v.Sun - v.Moon)) {
    // The umbra or antumbra touches the Earth, its axis passes by.
    e.Magnitude = v.Moon / v.Sun;
    e.Kind = v.Moon > v.Sun ? TEclipseKind::SolarTotal : TEclipseKind::SolarAnnular;
    return true;
  }
  e.Magnitude = (v.Sun + v.Moon - v.Separation) / (2 * v.Sun);
  e.Kind = TEclipseKind::SolarPartial;
  return true;
}

}  // namespace

std::vector<TEclipse> EclipsesBetween(const TCalcContext& options, TMoment from, TMoment to) {
  TCalcContext ctx;
  ctx.Ephemeris = options.Ephemeris;
  ctx.DeltaT = options.DeltaT;
  ctx.ApparentPositions = 1;

  std::vector<TEclipse> eclipses;
  if (!(from <= to) || from == NoValue || to == NoValue) return eclipses;
  const double month = SynodicMonthDays * DayInCenturies;
  // From the New Moon before `from` (an eclipse's greatest moment lies
  // within hours of its syzygy).
  TMoment meanNew = MeanNewMoon(-1, from);
  for (int guard = 0; meanNew < to + month && guard < 100000; ++guard, meanNew += month) {
    for (int half = 0; half < 2; ++half) {
      const double elongation = half == 0 ? 0 : 180;
      const TMoment guess = meanNew + half * 0.5 * month;
      const TMoment s = Syzygy(ctx, guess, elongation);
      // Beyond 1.6 degrees of latitude neither the Moon's penumbra nor the
      // Earth's reaches (the limits are 1.58 and 1.45 at the Moon's nearest).
      const TLights l = Lights(ctx, s);
      if (std::abs(l.MoonLat) > 1.6) continue;
      TEclipse e;
      const bool found = half == 0 ? SolarEclipseAt(ctx, s, e) : LunarEclipseAt(ctx, s, e);
      if (found && e.Greatest >= from && e.Greatest <= to) eclipses.push_back(e);
    }
  }
  std::sort(eclipses.begin(), eclipses.end(),
            [](const TEclipse& a, const TEclipse& b) { return a.Greatest < b.Greatest; });
  return eclipses;
}

}  // namespace ormi
