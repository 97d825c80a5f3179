#pragma once
// Coordinates and corrections: from series coordinates (mean ecliptic and
// equinox of date) to the places a chart stores. Degree trigonometry, the
// obliquity, sidereal time, rectangular/polar conversions, the geocentric
// place with light time and aberration, the rotation to the equator,
// nutation, equatorial to ecliptic and the topocentric shift.
// All functions are pure and reentrant.
//
// Units: angles in degrees unless stated; rectangular coordinates in AU;
// velocities in 1e-4 AU/day (rectangular) and 1e-4 rad/day (angular).
// tau: Julian centuries from J2000.0 (a TMoment minus 1); T: a TMoment.

#include "util/moment.h"

namespace ormi {

inline constexpr double DegToRad = 0.0174532925199433;
inline constexpr long double RadToDeg = 57.295779513082320877L;
inline constexpr double LightTimeDaysPerAu = 0.00578;
inline constexpr double ParallaxAtOneAuDeg = 0.00244277;
inline constexpr double ArcsecPerRadian = 206264.8062;

struct TVector3 {
  double X = 0, Y = 0, Z = 0;
};

// Polar coordinates of a rectangular vector: radius, latitude -90..90 and
// longitude 0..360 (degrees). For an equatorial vector they are distance,
// declination and right ascension.
struct TPolar {
  double Radius = 0, Latitude = 0, Longitude = 0;
};

struct TLonLat {
  double Lon = 0, Lat = 0;
};

struct TPositionVelocity {
  TVector3 Position, Velocity;
};

// Result of GeocentricPlace: geocentric position (AU, light time and
// aberration applied by mode), its distance before that correction, and the
// summed velocity of planet and Sun (AU/day).
struct TGeocentricPlace {
  TVector3 Position;
  double Distance = 0;
  TVector3 Velocity;
};

// Degree trigonometry.
double SinDeg(double x);
double CosDeg(double x);
// arcsin/arccos in radians; exactly +-pi/2 at x = +-1, pi/2 at x = 0.
// Outside -1..1 the result is NaN (callers check with std::isfinite).
double ArcSinRad(double x);
double ArcCosRad(double x);
// Angle of the point (x, y) in degrees, -180 < a <= 180; 0 for (0, 0).
double Atan2Deg(double y, double x);

// Obliquity of the ecliptic with the main nutation term, degrees.
// T: centuries from JD 2415020.0 (ephemeris time where the caller says so).
// Check: TrueObliquity(1) = 23.43781.
double TrueObliquity(TMoment T);

// Local sidereal time in hours, 0 <= h < 24, for the geographic longitude
// (degrees, east positive) at universal time T. Check: (0, 0) = 18.6460659.
double SiderealTime(double longitude, TMoment T);

TVector3 ToCartesian(double radius, double latitude, double longitude);
TPolar ToPolar(const TVector3& v);

// Position and velocity from polar coordinates and their rates
// (L, B degrees; R AU; dL, dB in 1e-4 rad/day; dR in 1e-4 AU/day).
TPositionVelocity PositionVelocity(double L, double B, double R, double dL, double dB, double dR);

// Geocentric place of a planet from its heliocentric L, B, R and the Sun's
// geocentric Ls, Bs, Rs (degrees, AU; mean ecliptic and equinox of date).
// planet: 0 the Sun (zero planet vector and rates), 1 Mercury, 2 Venus,
// 3 the Earth, 4 Mars .. 9 Pluto. mode: 0 geometric, 1 light time,
// 2 light time and aberration.
TGeocentricPlace GeocentricPlace(int planet, int mode, double L, double B, double R, double Ls,
                                 double Bs, double Rs, double tau);

// Ecliptic of date to mean equator of date (rectangular).
TVector3 ReferToEquator(const TVector3& v, double tau);
// Mean to true equator and equinox of date (rectangular).
TVector3 NutateEquatorial(const TVector3& v, double tau);

// Ecliptic longitude (0..360) and latitude from right ascension and
// declination (degrees), with the obliquity TrueObliquity(T).
TLonLat EquatorialToEcliptic(double rightAscension, double declination, TMoment T);

// --- One moment's shared quantities ------------------------------------------
// The bodies of one moment share the rotations of the chain, the obliquity
// and the Sun's rates: computed once, they turn each body's vector into its
// places with one matrix product. The results are those of ReferToEquator,
// NutateEquatorial, ToPolar and EquatorialToEcliptic applied one by one
// (within the rounding of a double, 1e-9").
struct TMomentFrame {
  TMoment Moment = NoValue;  // universal time; NoValue before the first use
  TMoment Tet = 0;           // ephemeris time
  double Tau = 0;            // Tet - 1
  // The Delta T rule Tet was computed with.
  TDeltaTRule DeltaT = TDeltaTRule::Classic;
  // Mean ecliptic of date to the true equator of date: the nutation matrix
  // times the rotation by the mean obliquity of ReferToEquator.
  double ToEquator[3][3] = {};
  // TrueObliquity(Tet), with which EquatorialToEcliptic turns the equator
  // into the ecliptic.
  double CosObliquity = 1, SinObliquity = 0;
  // GEOCEN's rates of the geocentric Sun (1e-4 rad/day, 1e-4 AU/day).
  double SunRates[3] = {};
  // The geocentric Sun's position and velocity from its series triple; only
  // when HasSun.
  bool HasSun = false;
  TPositionVelocity Sun;
};

TMomentFrame MomentFrame(TMoment T, TDeltaTRule rule);
// Adds the Sun of series longitude, latitude (degrees) and radius (AU).
void SetFrameSun(TMomentFrame& frame, double Ls, double Bs, double Rs);

// The places of a geocentric vector of the mean ecliptic of date: equatorial
// (right ascension, declination, distance) and ecliptic of date.
struct TPlacesOfDate {
  TPolar Equatorial;
  TLonLat Ecliptic;
};
TPlacesOfDate PlacesOfDate(const TVector3& eclipticOfDate, const TMomentFrame& frame);

// GeocentricPlace with the frame's Sun (frame.HasSun must be set).
TGeocentricPlace GeocentricPlace(int planet, int mode, double L, double B, double R,
                                 const TMomentFrame& frame);

// Topocentric ecliptic longitude and latitude of a body at lon, lat and
// distance (AU, must be > 0) seen from an observer at geographic longitude
// (east positive) and latitude, at universal time T. The Earth is a sphere.
TLonLat TopocentricShift(double lon, double lat, double distance, TMoment T,
                         double observerLongitude, double observerLatitude);
// The same for a caller that has the observer's local sidereal time (in
// degrees, SiderealTime * 15) and TrueObliquity(T) at hand already.
TLonLat TopocentricShiftAt(double lon, double lat, double distance, double siderealDegrees,
                           double obliquity, double observerLatitude);

}  // namespace ormi
