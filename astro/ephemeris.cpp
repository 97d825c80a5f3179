// The ephemeris operations: series places turned into geocentric places of
// date through the chain GeocentricPlace (or ToCartesian for the Moon),
// ReferToEquator, NutateEquatorial, ToPolar and EquatorialToEcliptic.

#include "astro/ephemeris.h"

#include <cmath>

#include "astro/precise_ephemeris.h"
#include "astro/series_math.h"
#include "util/angles.h"
#include "util/rounding.h"

namespace ormi {

namespace {

using Real = long double;

// Light-time mode of GeocentricPlace for the calculation's option.
int LightTimeMode(const TCalcContext& ctx) { return ctx.ApparentPositions == 1 ? 2 : 0; }

// Planet number of GeocentricPlace for slots 2..9 (the Earth's 3 is skipped).
int PlanetNumber(int slot) { return slot <= 3 ? slot - 1 : slot; }

// Geocentric vector of the mean ecliptic of date to the body's places.
TBodyPosition PlacesOf(const TVector3& eclipticOfDate, const TMomentFrame& frame) {
  // The equatorial triple's generic longitude, latitude and radius become right ascension,
  // declination and distance. Series and MeanApogee are left for the caller to fill.
  const TPlacesOfDate p = PlacesOfDate(eclipticOfDate, frame);
  TBodyPosition b;
  b.Equatorial = {p.Equatorial.Longitude, p.Equatorial.Latitude, p.Equatorial.Radius};
  b.Lon = p.Ecliptic.Lon;
  b.Lat = p.Ecliptic.Lat;
  return b;
}

// Whether the context's frame is that of moment T by its Delta T rule.
bool HoldsFrame(const TCalcContext& ctx, TMoment T) {
  // The rule is part of the key because the same universal moment under another Delta T rule is a
  // different ephemeris time. The moments must be exactly equal.
  return ctx.Frame.Moment == T && ctx.Frame.DeltaT == ctx.DeltaT;
}

// The frame of moment T, from the context when it holds that moment's.
const TMomentFrame& FrameOf(const TCalcContext& ctx, TMoment T, TMomentFrame& local) {
  // The result may refer to local, so the caller's local must outlive every use of it.
  if (HoldsFrame(ctx, T)) return ctx.Frame;
  local = MomentFrame(T, ctx.DeltaT);
  return local;
}

Real SinDegL(Real x) { return series::CisOfDegL(x).S; }

}  // namespace

// In the classic mode this also leaves the moment's frame, with the Sun in it, and LastSun in the
// context, where PlanetPosition picks them up.
TBodyPosition SunPosition(TCalcContext& ctx, TMoment T) {
  if (ctx.Ephemeris == TEphemerisMode::Precise) return PreciseSunPosition(ctx, T);
  if (!HoldsFrame(ctx, T)) ctx.Frame = MomentFrame(T, ctx.DeltaT);
  TMomentFrame& frame = ctx.Frame;
  const TEclipticPlace s = SunSeries(frame.Tau);
  // Must come before GeocentricPlace, which gets zeros for the body itself, so the Sun's place
  // reaches it only through the frame.
  SetFrameSun(frame, s.Lon, s.Lat, s.Radius);
  const TGeocentricPlace g = GeocentricPlace(0, LightTimeMode(ctx), 0, 0, 0, frame);
  TBodyPosition b = PlacesOf(g.Position, frame);
  // The series radius replaces the length of the vector that PlacesOf measured.
  b.Equatorial.Distance = s.Radius;
  b.Series = s;

  TLastSun& last = ctx.LastSun;
  last.Moment = T;
  last.ApparentPositions = ctx.ApparentPositions;
  last.DeltaT = ctx.DeltaT;
  last.SeriesLon = s.Lon;
  last.SeriesLat = s.Lat;
  last.SeriesRadius = s.Radius;
  last.Lon = b.Lon;
  last.Radius = s.Radius;
  return b;
}

// The context is const here, so a frame missing from it is built locally and not kept. Calling
// SunPosition first for the same moment lets the classic branch reuse its frame.
TBodyPosition MoonPosition(const TCalcContext& ctx, TMoment T) {
  if (ctx.Ephemeris == TEphemerisMode::Precise) return PreciseMoonPosition(ctx, T);
  TMomentFrame local;
  const TMomentFrame& frame = FrameOf(ctx, T, local);
  const TEclipticPlace m = MoonSeries(frame.Tau);
  TBodyPosition b = PlacesOf(ToCartesian(m.Radius, m.Lat, m.Lon), frame);
  // Scales Earth radii to astronomical units; Series keeps the unscaled radius.
  b.Equatorial.Distance *= EarthRadiusAu;
  b.Series = m;
  b.MeanApogee = ModReal(360, 334.329555L + 4069.03503L * frame.Tet + 180);
  return b;
}

TBodyPosition PlanetPosition(TCalcContext& ctx, int slot, TMoment T) {
  // Tested before the mode, so a bad slot gives NoValue places in both ephemerides.
  if (slot < 2 || slot > 9) {
    TBodyPosition none;
    none.Lon = none.Lat = NoValue;
    none.Equatorial = {NoValue, NoValue, NoValue};
    return none;
  }
  if (ctx.Ephemeris == TEphemerisMode::Precise) return PrecisePlanetPosition(ctx, slot, T);
  // The planets are seen from the Sun of the same moment and mode.
  if (ctx.LastSun.Moment != T || ctx.LastSun.ApparentPositions != ctx.ApparentPositions ||
      ctx.LastSun.DeltaT != ctx.DeltaT) {
    // Called for its side effects on LastSun and Frame; the returned place is not needed.
    SunPosition(ctx, T);
  }
  const TLastSun& sun = ctx.LastSun;
  if (!HoldsFrame(ctx, T)) ctx.Frame = MomentFrame(T, ctx.DeltaT);
  TMomentFrame& frame = ctx.Frame;
  // A frame rebuilt just above has no Sun yet, so the cached series values are put back without
  // evaluating SunSeries again.
  if (!frame.HasSun) SetFrameSun(frame, sun.SeriesLon, sun.SeriesLat, sun.SeriesRadius);
  const TEclipticPlace h = PlanetSeries(slot, frame.Tau);
  const TGeocentricPlace g =
      GeocentricPlace(PlanetNumber(slot), LightTimeMode(ctx), h.Lon, h.Lat, h.Radius, frame);
  TBodyPosition b = PlacesOf(g.Position, frame);
  b.Series = h;
  // Tet counts centuries from 1900, so this applies before about 1600. Only the longitude is
  // replaced; latitude, equatorial place and Series stay as computed above.
  if (frame.Tet < -3 && (slot == 7 || slot == 8)) {
    b.Lon = EarlyOuterPlanet(slot, frame.Tet, sun.Lon, sun.Radius);
  }
  return b;
}

// The angle is not reduced to one turn: for T = 2, p is about 1 and the mean node about -1809
// degrees, so callers must expect negative and large values.
double LunarNode(const TCalcContext& ctx, TMoment T) {
  const Real p = static_cast<Real>(T) - 1.0000000127L;
  Real node = 125.044555L - 1934.1361849L * p + 0.0020762L * p * p + p * p * p / 467410 -
              p * p * p * p / 60616000;
  // Zero adds the largest periodic term, up to 1.6 degrees either way, whose argument is twice the
  // node's distance from the Sun.
  if (ctx.MeanNode == 0) {
    const Real q = ToEphemerisTime(T, ctx.DeltaT);
    const Real d = 350.737486L + 445267.1142L * q - 0.001436L * q * q + 0.0000019L * q * q * q;
    const Real f = 11.250889L + 483202.0251L * q - 0.003211L * q * q - 0.0000003L * q * q * q;
    node -= 1.6L * SinDegL(2 * d - 2 * f);
  }
  return static_cast<double>(node);
}

TMoment MeanNewMoon(int k, TMoment T) {
  const Real t = T;
  Real c = t * 36525 / 365.2558L * 12.3685L;
  // Makes the truncation round downwards before 1900: c = -0.5 becomes -1.5, giving n = 0 for k =
  // 0, while c = 0.5 gives n = 1. Thus k = -1 picks the lunation before T.
  if (c < 0) c -= 1;
  const Real n = static_cast<Real>(Trunc(c) + 1 + k);
  const Real f = n / 1236.85L;
  const Real m = 359.2242L + 29.10535608L * n - 0.0000333L * f * f - 0.00000347L * f * f * f;
  const Real mp = 306.0253L + 385.81691806L * n + 0.0107306L * f * f + 0.00001236L * f * f * f;
  // The argument of latitude is doubled here already, so the terms below use f2 without a factor.
  const Real f2 = 2 * (21.2964L + 390.67050646L * n - 0.0016528L * f * f - 0.00000239L * f * f * f);
  const Real corr = (0.1734L - 0.000393L * f) * SinDegL(m) + 0.0021L * SinDegL(2 * m) -
                    0.4068L * SinDegL(mp) + 0.0161L * SinDegL(2 * mp) - 0.0004L * SinDegL(3 * mp) +
                    0.0104L * SinDegL(f2) - 0.0051L * SinDegL(m + mp) - 0.0074L * SinDegL(m - mp) +
                    0.0004L * SinDegL(f2 + m) - 0.0004L * SinDegL(f2 - m) -
                    0.0006L * SinDegL(f2 + mp) + 0.0010L * SinDegL(f2 - mp) +
                    0.0005L * SinDegL(m + 2 * mp);
  // The corrections, led by the 0.4068 day term, are included, so the result is closer to the true
  // New Moon than a purely mean one.
  const Real jd = 2415020.75933L + 29.53058868L * n + 0.0001178L * t * t -
                  0.000000155L * t * t * t +
                  0.00033L * SinDegL(166.56L + 132.87L * t - 0.009173L * t * t * t) + corr;
  return static_cast<double>((jd - 2415020) / 36525);
}

// Degrees become hours at 15 to the hour: 350 degrees and a longitude of 30 give 25.33, reduced to
// 1.33.
double SiderealTime(const TCalcContext& ctx, double longitude, TMoment T) {
  if (ctx.Ephemeris != TEphemerisMode::Precise) return SiderealTime(longitude, T);
  return ModReal(24, static_cast<long double>(PreciseSiderealDegrees(ctx, T)) / 15 +
                         static_cast<long double>(longitude) / 15);
}

double TrueObliquity(const TCalcContext& ctx, TMoment T) {
  if (ctx.Ephemeris != TEphemerisMode::Precise) return TrueObliquity(T);
  return PreciseTrueObliquity(ctx, T);
}

// Any value of which other than 0 means the Moon. The Sun's branch can change the context's cached
// frame and Sun.
double LuminaryDistance(TCalcContext& ctx, int which, TMoment T) {
  return which == 0 ? SunPosition(ctx, T).Equatorial.Distance
                    : MoonPosition(ctx, T).Equatorial.Distance;
}

}  // namespace ormi
