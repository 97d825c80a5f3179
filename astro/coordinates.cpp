#include "astro/coordinates.h"

#include <cmath>
#include <numbers>

#include "astro/series_geocen.h"
#include "astro/series_math.h"
#include "util/angles.h"

namespace ormi {

using series::Real;
using series::RevFrac;
using series::TwoPi;

namespace {

struct TRates {
  Real dL = 0, dB = 0, dR = 0;
};

// GEOCEN's rates (1e-4 rad/day, 1e-4 AU/day) of the geocentric Sun and of
// the planet with number n.
TRates RatesOf(int id, double tau);
TRates PlanetRates(int n, double tau, const TRates& sun);

}  // namespace

double SinDeg(double x) {
  return static_cast<double>(series::Sin(static_cast<Real>(x) * DegToRad));
}
double CosDeg(double x) {
  return static_cast<double>(series::Cos(static_cast<Real>(x) * DegToRad));
}

double ArcSinRad(double x) {
  if (x == 1) return std::numbers::pi / 2;
  if (x == -1) return -std::numbers::pi / 2;
  return static_cast<double>(std::asin(static_cast<Real>(x)));
}

double ArcCosRad(double x) {
  if (x == 0) return std::numbers::pi / 2;
  return static_cast<double>(std::acos(static_cast<Real>(x)));
}

double Atan2Deg(double y, double x) {
  const Real a = std::fabs(static_cast<Real>(x));
  const Real b = std::fabs(static_cast<Real>(y));
  if (a == 0 && b == 0) return 0;
  Real h = a > b ? std::atan(b / a) * RadToDeg : 90 - std::atan(a / b) * RadToDeg;
  if (x < 0) h = 180 - h;
  return static_cast<double>(y < 0 ? -h : h);
}

double TrueObliquity(TMoment T) {
  const Real t = T;
  const Real mean = 23.452294L - 0.0130125L * t - 0.00000164L * t * t + 0.000000503L * t * t * t;
  const Real nutation = (9.21L + 0.00091L * t) / 3600 *
                        series::Cos((259.1833L - 1934.142L * t + 0.002078L * t * t) * DegToRad);
  return static_cast<double>(mean + nutation);
}

double SiderealTime(double longitude, TMoment T) {
  const Real t = T;
  const Real h = MomentToDate(T).Hours;
  return ModReal(24, static_cast<double>(6.6460659L + 2400.051262L * t + 0.00002581L * t * t +
                                         static_cast<Real>(longitude) / 15 + h));
}

TVector3 ToCartesian(double radius, double latitude, double longitude) {
  const Real r = radius, b = latitude * static_cast<Real>(DegToRad),
             l = longitude * static_cast<Real>(DegToRad);
  const Real cb = series::Cos(b);
  return {static_cast<double>(r * cb * series::Cos(l)),
          static_cast<double>(r * cb * series::Sin(l)), static_cast<double>(r * series::Sin(b))};
}

TPolar ToPolar(const TVector3& v) {
  const Real x = v.X, y = v.Y, z = v.Z;
  const Real rho2 = x * x + y * y;
  TPolar p;
  p.Radius = static_cast<double>(std::sqrt(rho2 + z * z));
  double lon = Atan2Deg(v.Y, v.X);
  if (lon < 0) lon += 360;
  p.Longitude = lon;
  p.Latitude = Atan2Deg(v.Z, static_cast<double>(std::sqrt(rho2)));
  return p;
}

TPositionVelocity PositionVelocity(double L, double B, double R, double dL, double dB, double dR) {
  const Real l = L * static_cast<Real>(DegToRad), b = B * static_cast<Real>(DegToRad);
  const Real cl = series::Cos(l), sl = series::Sin(l), cb = series::Cos(b), sb = series::Sin(b);
  const Real r = R;
  TPositionVelocity pv;
  pv.Position = {static_cast<double>(r * cl * cb), static_cast<double>(r * sl * cb),
                 static_cast<double>(r * sb)};
  pv.Velocity = {static_cast<double>(dR * cl * cb - dL * r * sl * cb - dB * r * cl * sb),
                 static_cast<double>(dR * sl * cb + dL * r * cl * cb - dB * r * sl * sb),
                 static_cast<double>(dR * sb + dB * r * cb)};
  return pv;
}

TGeocentricPlace GeocentricPlace(int planet, int mode, double L, double B, double R, double Ls,
                                 double Bs, double Rs, double tau) {
  const TRates sun = RatesOf(-1, tau);
  const TRates rates = PlanetRates(planet, tau, sun);

  const TPositionVelocity s =
      PositionVelocity(Ls, Bs, Rs, static_cast<double>(sun.dL), static_cast<double>(sun.dB),
                       static_cast<double>(sun.dR));
  const TPositionVelocity p =
      PositionVelocity(L, B, R, static_cast<double>(rates.dL), static_cast<double>(rates.dB),
                       static_cast<double>(rates.dR));
  Real x = static_cast<Real>(p.Position.X) + s.Position.X;
  Real y = static_cast<Real>(p.Position.Y) + s.Position.Y;
  Real z = static_cast<Real>(p.Position.Z) + s.Position.Z;
  Real delta = std::sqrt(x * x + y * y + z * z);
  if (planet == 3) x = y = z = delta = 0;

  const Real fac = static_cast<Real>(series::GeocenLight) * delta * series::GeocenVScale;
  if (mode == 1) {
    x -= fac * p.Velocity.X;
    y -= fac * p.Velocity.Y;
    z -= fac * p.Velocity.Z;
  } else if (mode == 2) {
    x -= fac * (static_cast<Real>(p.Velocity.X) + s.Velocity.X);
    y -= fac * (static_cast<Real>(p.Velocity.Y) + s.Velocity.Y);
    z -= fac * (static_cast<Real>(p.Velocity.Z) + s.Velocity.Z);
  }

  TGeocentricPlace g;
  g.Position = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)};
  g.Distance = static_cast<double>(delta);
  g.Velocity = {static_cast<double>((static_cast<Real>(p.Velocity.X) + s.Velocity.X) * 1e-4L),
                static_cast<double>((static_cast<Real>(p.Velocity.Y) + s.Velocity.Y) * 1e-4L),
                static_cast<double>((static_cast<Real>(p.Velocity.Z) + s.Velocity.Z) * 1e-4L)};
  return g;
}

TVector3 ReferToEquator(const TVector3& v, double tau) {
  const Real t = tau;
  const Real eps =
      (23.43929111L - (46.8150L + (0.00059L - 0.001813L * t) * t) * t / 3600) * DegToRad;
  const Real c = series::Cos(eps), s = series::Sin(eps);
  return {v.X, static_cast<double>(v.Y * c - v.Z * s), static_cast<double>(v.Y * s + v.Z * c)};
}

TVector3 NutateEquatorial(const TVector3& v, double tau) {
  const Real t = tau;
  // Fractions of a revolution without the correction for negatives: only
  // their sines and cosines are used.
  const auto rev = [](Real x) { return TwoPi * (x - std::trunc(x)); };
  const Real ls = rev(0.993133L + 99.997306L * t);
  const Real d = rev(0.827362L + 1236.853087L * t);
  const Real f = rev(0.259089L + 1342.227826L * t);
  const Real n = rev(0.347346L - 5.372447L * t);
  const Real eps = 0.4090928L - 2.2696e-4L * t;
  const Real arcsec = ArcsecPerRadian;
  const Real dpsi =
      (-17.200L * series::Sin(n) - 1.319L * series::Sin(2 * (f - d + n)) -
       0.227L * series::Sin(2 * (f + n)) + 0.206L * series::Sin(2 * n) + 0.143L * series::Sin(ls)) /
      arcsec;
  const Real deps = (9.203L * series::Cos(n) + 0.574L * series::Cos(2 * (f - d + n)) +
                     0.098L * series::Cos(2 * (f + n)) - 0.090L * series::Cos(2 * n)) /
                    arcsec;
  const Real c = dpsi * series::Cos(eps), s = dpsi * series::Sin(eps);
  const Real x = v.X, y = v.Y, z = v.Z;
  return {static_cast<double>(x - (c * y + s * z)), static_cast<double>(y + (c * x - deps * z)),
          static_cast<double>(z + (s * x + deps * y))};
}

TLonLat EquatorialToEcliptic(double rightAscension, double declination, TMoment T) {
  const Real eps = TrueObliquity(T) * static_cast<Real>(DegToRad);
  const Real a = rightAscension * static_cast<Real>(DegToRad);
  const Real d = declination * static_cast<Real>(DegToRad);
  const Real se = series::Sin(eps), ce = series::Cos(eps), sa = series::Sin(a), ca = series::Cos(a),
             sd = series::Sin(d), cd = series::Cos(d);
  TLonLat r;
  // The sine of the latitude cannot exceed 1; rounding near the ecliptic
  // poles may push it a few units of the last place beyond.
  Real sinLat = sd * ce - cd * se * sa;
  if (std::fabs(sinLat) > 1 && std::fabs(sinLat) < 1 + 1e-15L) sinLat = sinLat > 0 ? 1 : -1;
  r.Lat = static_cast<double>(ArcSinRad(static_cast<double>(sinLat)) * RadToDeg);
  r.Lon = ModReal(360, static_cast<double>(PolarAngle(static_cast<double>(sa * cd * ce + se * sd),
                                                      static_cast<double>(ca * cd)) *
                                           RadToDeg));
  return r;
}

TLonLat TopocentricShift(double lon, double lat, double distance, TMoment T,
                         double observerLongitude, double observerLatitude) {
  const Real theta = SiderealTime(observerLongitude, T) * 15.0L * DegToRad;
  const Real eps = TrueObliquity(T) * static_cast<Real>(DegToRad);
  const Real sp = SinDeg(ParallaxAtOneAuDeg / distance);
  const Real l = lon * static_cast<Real>(DegToRad), b = lat * static_cast<Real>(DegToRad);
  const Real phi = observerLatitude * static_cast<Real>(DegToRad);
  const Real se = series::Sin(eps), ce = series::Cos(eps), sf = series::Sin(phi),
             cf = series::Cos(phi), st = series::Sin(theta), ct = series::Cos(theta);
  const Real n = series::Cos(b) * series::Cos(l) - cf * sp * ct;
  TLonLat r;
  r.Lon = ModReal(
      360, static_cast<double>(PolarAngle(static_cast<double>(series::Cos(b) * series::Sin(l) -
                                                              (se * sf + ce * cf * st) * sp),
                                          static_cast<double>(n)) *
                               RadToDeg));
  const Real lp = r.Lon * static_cast<Real>(DegToRad);
  r.Lat = static_cast<double>(
      std::atan(series::Cos(lp) * (series::Sin(b) - (ce * sf - se * cf * st) * sp) / n) * RadToDeg);
  return r;
}

namespace {

// GEOCEN's rates of body `id` (-1 the geocentric Sun, else a planet number)
// from its rows: c cos(k M) or c sin(k M) summed per component.
TRates RatesOf(int id, double tau) {
  using namespace series;
  TRates r;
  for (const TGeocenAnomaly& a : GeocenAnomalies) {
    if (a.Planet != id) continue;
    const Real m = TwoPi * RevFrac(a.A + static_cast<Real>(a.B) * tau);
    // cos(k M), sin(k M) for k = 0..4 by the addition theorem.
    TCis multiple[5];
    multiple[1] = CisOf(m);
    for (int k = 2; k < 5; ++k) multiple[k] = multiple[k - 1] * multiple[1];
    for (const TGeocenRate& row : GeocenRates) {
      if (row.Planet != id) continue;
      const Real value = row.C * (row.IsSine ? multiple[row.K].S : multiple[row.K].C);
      if (row.Component == 'L') {
        r.dL += value;
      } else if (row.Component == 'B') {
        r.dB += value;
      } else {
        r.dR += value;
      }
    }
  }
  return r;
}

TRates PlanetRates(int n, double tau, const TRates& sun) {
  if (n == 3) return {sun.dL, -sun.dB, sun.dR};
  if (n < 1 || n > 9) return {};
  return RatesOf(n, tau);
}

}  // namespace

}  // namespace ormi
