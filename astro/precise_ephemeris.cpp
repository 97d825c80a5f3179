// Places of the precise ephemeris. Light time and aberration follow the
// standard reduction (Explanatory Supplement, ch. 7): the body at the moment
// its light left, seen from the Earth now; the Sun's deflection of that
// light; then the Earth's velocity. The reduction is heliocentric: taking
// the Sun's motion about the barycentre into it would change the places by
// under 0.01".

#include "astro/precise_ephemeris.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "astro/chebyshev_store.h"
#include "astro/full_theory.h"
#include "astro/precession.h"
#include "util/angles.h"

namespace ormi {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DaysPerCentury = 36525;
constexpr double LightAuPerDay = 173.1446326846693;  // c in AU/day
// The Sun's Schwarzschild radius in AU (2 G M / c^2).
constexpr double SunSchwarzschildAu = 1.97412574336e-8;
// Meeus's Pluto holds over 1885-2099 (TT centuries from J2000.0).
constexpr double PlutoFrom = -1.15, PlutoTo = 1.0;

TVector3 Sub(const TVector3& a, const TVector3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
TVector3 Add(const TVector3& a, const TVector3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
TVector3 Scale(const TVector3& a, double k) { return {a.X * k, a.Y * k, a.Z * k}; }
double Dot(const TVector3& a, const TVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
double Norm(const TVector3& a) { return std::sqrt(Dot(a, a)); }
TVector3 Cross(const TVector3& a, const TVector3& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

TVector3 Apply(const double m[3][3], const TVector3& v) {
  return {m[0][0] * v.X + m[0][1] * v.Y + m[0][2] * v.Z,
          m[1][0] * v.X + m[1][1] * v.Y + m[1][2] * v.Z,
          m[2][0] * v.X + m[2][1] * v.Y + m[2][2] * v.Z};
}
TVector3 ApplyTransposed(const double m[3][3], const TVector3& v) {
  return {m[0][0] * v.X + m[1][0] * v.Y + m[2][0] * v.Z,
          m[0][1] * v.X + m[1][1] * v.Y + m[2][1] * v.Z,
          m[0][2] * v.X + m[1][2] * v.Y + m[2][2] * v.Z};
}

// Longitude, latitude (degrees) and radius of a vector.
TEclipticPlace Spherical(const TVector3& v) {
  const TPolar p = ToPolar(v);
  return {p.Longitude, p.Latitude, p.Radius};
}

// Heliocentric Pluto, J2000.0: Meeus's terms within their range, else the
// classic series turned back from the ecliptic of date.
TVector3 PlutoAt(double t) {
  if (t >= PlutoFrom && t <= PlutoTo) return PlutoHeliocentric(t);
  const TEclipticPlace p = PlanetSeries(9, t);
  const TEarthOrientation e = EarthOrientation(t);
  return ApplyTransposed(e.Precession, ToCartesian(p.Radius, p.Lat, p.Lon));
}

TVector3 SeriesAt(TPreciseBody body, double t) {
  return body == TPreciseBody::Pluto ? PlutoAt(t) : FullSeriesPosition(body, t);
}

// Light from direction p (unit, observer to body) bent by the Sun: q the
// unit vector Sun to body, e Sun to observer, em the observer's distance.
TVector3 Deflect(const TVector3& p, const TVector3& q, const TVector3& e, double em) {
  const double qpe = Dot(q, Add(q, e));
  const double w = SunSchwarzschildAu / em / std::max(qpe, 1e-6);
  return Add(p, Scale(Cross(p, Cross(e, q)), w));
}

// Relativistic aberration of unit direction p for an observer of velocity
// v (AU/day).
TVector3 Aberrate(const TVector3& p, const TVector3& velocity) {
  const TVector3 v = Scale(velocity, 1 / LightAuPerDay);
  const double bm1 = std::sqrt(1 - Dot(v, v));
  const double pdv = Dot(p, v);
  const double w1 = 1 + pdv / (1 + bm1);
  const TVector3 r = Scale(Add(Scale(p, bm1), Scale(v, w1)), 1 / (1 + pdv));
  return Scale(r, 1 / Norm(r));
}

TBodyPosition Places(const TVector3& geocentric, const TPreciseMoment& m, bool vsopFrame) {
  const TPlacesOfDate p = PlacesOfDateJ2000(geocentric, m.Orientation, vsopFrame);
  TBodyPosition b;
  b.Lon = p.Ecliptic.Lon;
  b.Lat = p.Ecliptic.Lat;
  b.Equatorial = {p.Equatorial.Longitude, p.Equatorial.Latitude, p.Equatorial.Radius};
  return b;
}

// A vector of J2000.0 on the mean ecliptic and equinox of date.
TEclipticPlace MeanOfDate(const TVector3& v, const TPreciseMoment& m) {
  return Spherical(Apply(m.Orientation.PrecessionVsop, v));
}

}  // namespace

void PreciseState(const TCalcContext& ctx, TPreciseBody body, double t, TVector3& position,
                  TVector3& velocity) {
  const TChebyshevStore& store = BuiltInChebyshev();
  const double day = t * DaysPerCentury;
  if (store.Evaluate(body, day, position, &velocity)) return;
  if (body != TPreciseBody::Pluto && std::fabs(day) < 2e6) {
    // A span of the same length and degree as the file's (or of a month),
    // on the file's grid continued, fitted now and kept in the context.
    const TChebyshevBody* meta = store.Body(body);
    const double days = meta != nullptr ? meta->SpanDays : 8;
    const int n = meta != nullptr ? int(meta->Coefficients) : 16;
    const double first = meta != nullptr ? meta->FirstDay : 0;
    const double start = first + std::floor((day - first) / days) * days;
    TChebyshevSpan& span = ctx.LocalSpans[static_cast<int>(body)];
    if (span.Coefficients == 0 || span.Start != start || span.Days != days) {
      span = FitChebyshevSpan(body, start, days, n);
    }
    EvaluateChebyshevSpan(span, day, position, &velocity);
    return;
  }
  // Pluto beyond its series' range: the classic series, and the velocity
  // from a central difference of an hour.
  constexpr double H = 1.0 / 24;
  position = SeriesAt(body, t);
  const TVector3 a = SeriesAt(body, t - H / DaysPerCentury);
  const TVector3 b = SeriesAt(body, t + H / DaysPerCentury);
  velocity = Scale(Sub(b, a), 1 / (2 * H));
}

void InterpolatedNutation(const TCalcContext& ctx, double t, double& dpsi, double& deps) {
  TNutationGrid& grid = ctx.Nutation;
  constexpr double H = TNutationGrid::NodeDays;
  const double x = t * DaysPerCentury / H;
  if (!(std::fabs(x) < 1e15)) {  // no grid so far out (or t is not a number)
    Nutation2000B(t, dpsi, deps);
    return;
  }
  const double nearest = std::floor(x + 0.5);
  const auto node = static_cast<std::int64_t>(nearest);
  const auto slot =
      static_cast<std::size_t>(static_cast<std::uint64_t>(node) % TNutationGrid::Slots);
  if (grid.Node[slot] != node) {
    NutationTaylor2000B(nearest * H / DaysPerCentury, grid.Taylor[slot]);
    grid.Node[slot] = node;
  }
  const TNutationTaylor& n = grid.Taylor[slot];
  const double dt = (x - nearest) * H / DaysPerCentury;
  dpsi = n.DPsi[0] + dt * (n.DPsi[1] + dt * (n.DPsi[2] / 2 + dt * (n.DPsi[3] / 6)));
  deps = n.DEps[0] + dt * (n.DEps[1] + dt * (n.DEps[2] / 2 + dt * (n.DEps[3] / 6)));
}

const TPreciseMoment& PreciseMomentOf(const TCalcContext& ctx, TMoment T) {
  if (ctx.Precise.Moment != T || ctx.Precise.DeltaT != ctx.DeltaT) {
    TPreciseMoment& m = ctx.Precise;
    m.Moment = T;
    m.DeltaT = ctx.DeltaT;
    m.T = ToEphemerisTime(T, ctx.DeltaT) - 1;
    double dpsi = 0, deps = 0;
    InterpolatedNutation(ctx, m.T, dpsi, deps);
    m.Orientation = EarthOrientation(m.T, dpsi, deps);
    PreciseState(ctx, TPreciseBody::Earth, m.T, m.Earth, m.EarthVelocity);
  }
  return ctx.Precise;
}

TBodyPosition PreciseSunPosition(const TCalcContext& ctx, TMoment T) {
  const TPreciseMoment& m = PreciseMomentOf(ctx, T);
  const TVector3 geometric = Scale(m.Earth, -1);
  const double distance = Norm(geometric);
  TVector3 seen = geometric;
  if (ctx.ApparentPositions == 1) {
    seen = Scale(Aberrate(Scale(geometric, 1 / distance), m.EarthVelocity), distance);
  }
  TBodyPosition b = Places(seen, m, true);
  b.Equatorial.Distance = distance;
  b.Series = MeanOfDate(geometric, m);
  // ctx.LastSun is the classic ephemeris's: left alone, so a context that
  // changes mode keeps the classic places exact.
  return b;
}

TBodyPosition PreciseMoonPosition(const TCalcContext& ctx, TMoment T) {
  const TPreciseMoment& m = PreciseMomentOf(ctx, T);
  TVector3 moon, velocity;
  PreciseState(ctx, TPreciseBody::Moon, m.T, moon, velocity);
  const TVector3 geometric = moon;
  if (ctx.ApparentPositions == 1) {
    // Seen as it was a light time ago; the Earth's own motion over that
    // time and its aberration cancel to first order.
    const double lt = Norm(moon) / LightAuPerDay;
    moon = Sub(moon, Scale(velocity, lt));
  }
  TBodyPosition b = Places(moon, m, false);
  b.Equatorial.Distance = Norm(geometric);
  const TPlacesOfDate mean = PlacesOfDateJ2000(geometric, m.Orientation, false);
  b.Series = {mean.Ecliptic.Lon - m.Orientation.DPsi * (180 / Pi), mean.Ecliptic.Lat,
              Norm(geometric) / EarthRadiusAu};
  b.Series.Lon = ModReal(360, b.Series.Lon);
  // The mean apogee as the classic ephemeris gives it (TT in centuries
  // from 1900).
  b.MeanApogee = ModReal(360, 334.329555L + 4069.03503L * (m.T + 1) + 180);
  return b;
}

TBodyPosition PrecisePlanetPosition(const TCalcContext& ctx, int slot, TMoment T) {
  static constexpr TPreciseBody BySlot[] = {
      TPreciseBody::Mercury, TPreciseBody::Venus,  TPreciseBody::Mars,    TPreciseBody::Jupiter,
      TPreciseBody::Saturn,  TPreciseBody::Uranus, TPreciseBody::Neptune, TPreciseBody::Pluto};
  const TPreciseBody body = BySlot[slot - 2];
  const TPreciseMoment& m = PreciseMomentOf(ctx, T);
  TVector3 helio, velocity;
  PreciseState(ctx, body, m.T, helio, velocity);
  TVector3 geo = Sub(helio, m.Earth);
  if (ctx.ApparentPositions == 1) {
    // Light time: the planet where its light left it, by its own motion
    // over that time (two steps settle it to well under a metre per day).
    TVector3 emitted = helio;
    for (int k = 0; k < 3; ++k) {
      const double lt = Norm(geo) / LightAuPerDay;
      emitted = Sub(helio, Scale(velocity, lt));
      geo = Sub(emitted, m.Earth);
    }
    const double distance = Norm(geo);
    const double em = Norm(m.Earth);
    TVector3 p = Scale(geo, 1 / distance);
    p = Deflect(p, Scale(emitted, 1 / Norm(emitted)), Scale(m.Earth, 1 / em), em);
    p = Aberrate(Scale(p, 1 / Norm(p)), m.EarthVelocity);
    geo = Scale(p, distance);
  }
  TBodyPosition b = Places(geo, m, body != TPreciseBody::Pluto);
  b.Series = MeanOfDate(helio, m);
  return b;
}

namespace {

const TEarthOrientation& OrientationOf(const TCalcContext& ctx, TMoment T) {
  return PreciseMomentOf(ctx, T).Orientation;
}

}  // namespace

double PreciseSiderealDegrees(const TCalcContext& ctx, TMoment T) {
  return ApparentSiderealDegrees(T - 1, OrientationOf(ctx, T));
}

double PreciseTrueObliquity(const TCalcContext& ctx, TMoment T) {
  return OrientationOf(ctx, T).TrueObliquity * (180 / Pi);
}

}  // namespace ormi
