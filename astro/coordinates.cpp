// Coordinates and corrections in double precision: the inputs carry far less
// than a double's digits (the series about 0.01"), and every angle reaches
// the trigonometry as a fraction of a turn, reduced exactly.

#include "astro/coordinates.h"

#include <array>
#include <cmath>
#include <numbers>

#include "astro/series_geocen.h"
#include "astro/series_math.h"
#include "util/angles.h"

namespace ormi {

using series::CisOfDeg;
using series::CisOfRad;
using series::CisOfTurns;
using series::TCisD;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DegPerRad = 180 / Pi;

struct TRates {
  double dL = 0, dB = 0, dR = 0;
};

// GEOCEN's rates (1e-4 rad/day, 1e-4 AU/day) of the geocentric Sun and of
// the planet with number n.
TRates RatesOf(int id, double tau);
TRates PlanetRates(int n, double tau, const TRates& sun);

// Angle of (x, y) in degrees, 0 <= a < 360.
double Longitude(double y, double x) {
  double a = Atan2Deg(y, x);
  if (a < 0) a += 360;
  return a < 360 ? a : 0;  // -1e-17 + 360 rounds to 360
}

// The mean obliquity of ReferToEquator (radians).
double MeanObliquityOfDate(double t) {
  return (23.43929111 - (46.8150 + (0.00059 - 0.001813 * t) * t) * t / 3600) * DegToRad;
}

// The nutation of NutateEquatorial: the first-order rotation
// x' = x - (c y + s z), y' = y + (c x - deps z), z' = z + (s x + deps y).
struct TNutation {
  double C = 0, S = 0, DEps = 0;
};

TNutation NutationOf(double t) {
  // Fractions of a revolution; only their sines and cosines are used.
  const double ls = 0.993133 + 99.997306 * t;
  const double d = 0.827362 + 1236.853087 * t;
  const double f = 0.259089 + 1342.227826 * t;
  const double n = 0.347346 - 5.372447 * t;
  const double eps = 0.4090928 - 2.2696e-4 * t;
  const TCisD en = CisOfTurns(n), e2n = en * en;
  const TCisD efdn = CisOfTurns(2 * (f - d + n)), efn = CisOfTurns(2 * (f + n));
  const TCisD els = CisOfTurns(ls);
  const double dpsi =
      (-17.200 * en.S - 1.319 * efdn.S - 0.227 * efn.S + 0.206 * e2n.S + 0.143 * els.S) /
      ArcsecPerRadian;
  const double deps =
      (9.203 * en.C + 0.574 * efdn.C + 0.098 * efn.C - 0.090 * e2n.C) / ArcsecPerRadian;
  const TCisD ee = CisOfRad(eps);
  return {dpsi * ee.C, dpsi * ee.S, deps};
}

TVector3 Apply(const double m[3][3], const TVector3& v) {
  return {m[0][0] * v.X + m[0][1] * v.Y + m[0][2] * v.Z,
          m[1][0] * v.X + m[1][1] * v.Y + m[1][2] * v.Z,
          m[2][0] * v.X + m[2][1] * v.Y + m[2][2] * v.Z};
}

}  // namespace

double SinDeg(double x) { return CisOfDeg(x).S; }
double CosDeg(double x) { return CisOfDeg(x).C; }

double ArcSinRad(double x) {
  if (x == 1) return Pi / 2;
  if (x == -1) return -Pi / 2;
  return std::asin(x);
}

double ArcCosRad(double x) {
  if (x == 0) return Pi / 2;
  return std::acos(x);
}

double Atan2Deg(double y, double x) {
  const double a = std::fabs(x), b = std::fabs(y);
  if (a == 0 && b == 0) return 0;
  double h = a > b ? std::atan(b / a) * DegPerRad : 90 - std::atan(a / b) * DegPerRad;
  if (x < 0) h = 180 - h;
  return y < 0 ? -h : h;
}

double TrueObliquity(TMoment T) {
  const double t = T;
  const double mean = 23.452294 - 0.0130125 * t - 0.00000164 * t * t + 0.000000503 * t * t * t;
  const double nutation =
      (9.21 + 0.00091 * t) / 3600 * CisOfDeg(259.1833 - 1934.142 * t + 0.002078 * t * t).C;
  return mean + nutation;
}

double SiderealTime(double longitude, TMoment T) {
  const long double t = T;
  const long double h = HoursOfDay(T);
  return ModReal(24, static_cast<double>(6.6460659L + 2400.051262L * t + 0.00002581L * t * t +
                                         static_cast<long double>(longitude) / 15 + h));
}

TVector3 ToCartesian(double radius, double latitude, double longitude) {
  const TCisD b = CisOfDeg(latitude), l = CisOfDeg(longitude);
  return {radius * b.C * l.C, radius * b.C * l.S, radius * b.S};
}

TPolar ToPolar(const TVector3& v) {
  const double rho2 = v.X * v.X + v.Y * v.Y;
  TPolar p;
  p.Radius = std::sqrt(rho2 + v.Z * v.Z);
  p.Longitude = Longitude(v.Y, v.X);
  p.Latitude = Atan2Deg(v.Z, std::sqrt(rho2));
  return p;
}

TPositionVelocity PositionVelocity(double L, double B, double R, double dL, double dB, double dR) {
  const TCisD l = CisOfDeg(L), b = CisOfDeg(B);
  TPositionVelocity pv;
  pv.Position = {R * b.C * l.C, R * b.C * l.S, R * b.S};
  pv.Velocity = {dR * l.C * b.C - dL * R * l.S * b.C - dB * R * l.C * b.S,
                 dR * l.S * b.C + dL * R * l.C * b.C - dB * R * l.S * b.S, dR * b.S + dB * R * b.C};
  return pv;
}

TGeocentricPlace GeocentricPlace(int planet, int mode, double L, double B, double R, double Ls,
                                 double Bs, double Rs, double tau) {
  TMomentFrame frame;
  frame.Tau = tau;
  const TRates sun = RatesOf(-1, tau);
  frame.SunRates[0] = sun.dL, frame.SunRates[1] = sun.dB, frame.SunRates[2] = sun.dR;
  SetFrameSun(frame, Ls, Bs, Rs);
  return GeocentricPlace(planet, mode, L, B, R, frame);
}

TGeocentricPlace GeocentricPlace(int planet, int mode, double L, double B, double R,
                                 const TMomentFrame& frame) {
  const TRates sunRates{frame.SunRates[0], frame.SunRates[1], frame.SunRates[2]};
  const TRates rates = PlanetRates(planet, frame.Tau, sunRates);
  const TPositionVelocity& s = frame.Sun;
  const TPositionVelocity p = PositionVelocity(L, B, R, rates.dL, rates.dB, rates.dR);
  double x = p.Position.X + s.Position.X;
  double y = p.Position.Y + s.Position.Y;
  double z = p.Position.Z + s.Position.Z;
  double delta = std::sqrt(x * x + y * y + z * z);
  if (planet == 3) x = y = z = delta = 0;

  const TVector3 v = {p.Velocity.X + s.Velocity.X, p.Velocity.Y + s.Velocity.Y,
                      p.Velocity.Z + s.Velocity.Z};
  const double fac = series::GeocenLight * delta * series::GeocenVScale;
  if (mode == 1) {
    x -= fac * p.Velocity.X;
    y -= fac * p.Velocity.Y;
    z -= fac * p.Velocity.Z;
  } else if (mode == 2) {
    x -= fac * v.X;
    y -= fac * v.Y;
    z -= fac * v.Z;
  }

  TGeocentricPlace g;
  g.Position = {x, y, z};
  g.Distance = delta;
  g.Velocity = {v.X * 1e-4, v.Y * 1e-4, v.Z * 1e-4};
  return g;
}

TVector3 ReferToEquator(const TVector3& v, double tau) {
  const TCisD e = CisOfRad(MeanObliquityOfDate(tau));
  return {v.X, v.Y * e.C - v.Z * e.S, v.Y * e.S + v.Z * e.C};
}

TVector3 NutateEquatorial(const TVector3& v, double tau) {
  const TNutation n = NutationOf(tau);
  return {v.X - (n.C * v.Y + n.S * v.Z), v.Y + (n.C * v.X - n.DEps * v.Z),
          v.Z + (n.S * v.X + n.DEps * v.Y)};
}

TLonLat EquatorialToEcliptic(double rightAscension, double declination, TMoment T) {
  const TCisD e = CisOfDeg(TrueObliquity(T)), a = CisOfDeg(rightAscension),
              d = CisOfDeg(declination);
  TLonLat r;
  // The sine of the latitude cannot exceed 1; rounding near the ecliptic
  // poles may push it a few units of the last place beyond.
  double sinLat = d.S * e.C - d.C * e.S * a.S;
  if (std::fabs(sinLat) > 1 && std::fabs(sinLat) < 1 + 1e-15) sinLat = sinLat > 0 ? 1 : -1;
  r.Lat = ArcSinRad(sinLat) * DegPerRad;
  r.Lon = Longitude(a.S * d.C * e.C + e.S * d.S, a.C * d.C);
  return r;
}

TMomentFrame MomentFrame(TMoment T, TDeltaTRule rule) {
  TMomentFrame f;
  f.Moment = T;
  f.DeltaT = rule;
  f.Tet = ToEphemerisTime(T, rule);
  f.Tau = f.Tet - 1;
  const TCisD e = CisOfRad(MeanObliquityOfDate(f.Tau));
  const TNutation n = NutationOf(f.Tau);
  // The nutation matrix N times the rotation R = [1 0 0; 0 c -s; 0 s c].
  const double N[3][3] = {{1, -n.C, -n.S}, {n.C, 1, -n.DEps}, {n.S, n.DEps, 1}};
  for (int i = 0; i < 3; ++i) {
    f.ToEquator[i][0] = N[i][0];
    f.ToEquator[i][1] = N[i][1] * e.C + N[i][2] * e.S;
    f.ToEquator[i][2] = -N[i][1] * e.S + N[i][2] * e.C;
  }
  const TCisD o = CisOfDeg(TrueObliquity(f.Tet));
  f.CosObliquity = o.C;
  f.SinObliquity = o.S;
  const TRates sun = RatesOf(-1, f.Tau);
  f.SunRates[0] = sun.dL, f.SunRates[1] = sun.dB, f.SunRates[2] = sun.dR;
  return f;
}

void SetFrameSun(TMomentFrame& frame, double Ls, double Bs, double Rs) {
  frame.Sun = PositionVelocity(Ls, Bs, Rs, frame.SunRates[0], frame.SunRates[1], frame.SunRates[2]);
  frame.HasSun = true;
}

TPlacesOfDate PlacesOfDate(const TVector3& eclipticOfDate, const TMomentFrame& frame) {
  const TVector3 q = Apply(frame.ToEquator, eclipticOfDate);
  TPlacesOfDate p;
  p.Equatorial = ToPolar(q);
  // The equator of date back to the ecliptic with the true obliquity.
  const double c = frame.CosObliquity, s = frame.SinObliquity;
  const double y = q.Y * c + q.Z * s, z = q.Z * c - q.Y * s;
  p.Ecliptic.Lon = Longitude(y, q.X);
  p.Ecliptic.Lat = Atan2Deg(z, std::sqrt(q.X * q.X + y * y));
  return p;
}

TLonLat TopocentricShift(double lon, double lat, double distance, TMoment T,
                         double observerLongitude, double observerLatitude) {
  return TopocentricShiftAt(lon, lat, distance, SiderealTime(observerLongitude, T) * 15,
                            TrueObliquity(T), observerLatitude);
}

TLonLat TopocentricShiftAt(double lon, double lat, double distance, double siderealDegrees,
                           double obliquity, double observerLatitude) {
  const TCisD th = CisOfDeg(siderealDegrees);
  const TCisD e = CisOfDeg(obliquity);
  const double sp = SinDeg(ParallaxAtOneAuDeg / distance);
  const TCisD l = CisOfDeg(lon), b = CisOfDeg(lat), f = CisOfDeg(observerLatitude);
  const double n = b.C * l.C - f.C * sp * th.C;
  TLonLat r;
  r.Lon = ModReal(360, PolarAngle(b.C * l.S - (e.S * f.S + e.C * f.C * th.S) * sp, n) *
                           static_cast<long double>(DegPerRad));
  r.Lat =
      std::atan(CisOfDeg(r.Lon).C * (b.S - (e.C * f.S - e.S * f.C * th.S) * sp) / n) * DegPerRad;
  return r;
}

namespace {

// GEOCEN's rows of one body gathered at compile time: the coefficients of
// cos(k M) and sin(k M), k = 0..4, per component, and the mean anomaly.
struct TRateTable {
  bool Known = false;
  double A = 0, B = 0;                    // M = 2 pi (A + B tau)
  double Cos[3][5] = {}, Sin[3][5] = {};  // components L, B, R
};

constexpr int BodyIndex(int id) { return id + 1; }  // -1 the Sun .. 9

constexpr std::array<TRateTable, 11> MakeRateTables() {
  using namespace series;
  std::array<TRateTable, 11> tables{};
  for (const TGeocenAnomaly& a : GeocenAnomalies) {
    TRateTable& t = tables[BodyIndex(a.Planet)];
    t.Known = true;
    t.A = a.A;
    t.B = a.B;
  }
  for (const TGeocenRate& row : GeocenRates) {
    TRateTable& t = tables[BodyIndex(row.Planet)];
    const int c = row.Component == 'L' ? 0 : row.Component == 'B' ? 1 : 2;
    (row.IsSine ? t.Sin : t.Cos)[c][row.K] += row.C;
  }
  return tables;
}

constexpr std::array<TRateTable, 11> RateTables = MakeRateTables();

// GEOCEN's rates of body `id` (-1 the geocentric Sun, else a planet number):
// c cos(k M) or c sin(k M) summed per component.
TRates RatesOf(int id, double tau) {
  const TRateTable& t = RateTables[BodyIndex(id)];
  if (!t.Known) return {};
  // cos(k M), sin(k M) for k = 0..4 by the addition theorem.
  TCisD multiple[5];
  multiple[1] = CisOfTurns(t.A + t.B * tau);
  for (int k = 2; k < 5; ++k) multiple[k] = multiple[k - 1] * multiple[1];
  double sum[3] = {};
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 5; ++k) sum[c] += t.Cos[c][k] * multiple[k].C + t.Sin[c][k] * multiple[k].S;
  }
  return {sum[0], sum[1], sum[2]};
}

TRates PlanetRates(int n, double tau, const TRates& sun) {
  if (n == 3) return {sun.dL, -sun.dB, sun.dR};
  if (n < 1 || n > 9) return {};
  return RatesOf(n, tau);
}

}  // namespace

}  // namespace ormi
