#pragma once
// Positions of the Sun, the Moon, Mercury to Pluto and the lunar node, and
// the times of New Moons. The series are Montenbruck and Pfleger's
// low-precision analytical series (SUN200 .. PLU200, MOON), evaluated in
// ephemeris time; node, New Moons and early Uranus/Neptune follow Meeus.
// Every operation takes T in universal time (TMoment). That is the classic
// ephemeris; with ctx.Ephemeris Precise the operations below give the places
// of the full theories instead (astro/precise_ephemeris.h): the same fields,
// the node and the New Moons unchanged.

#include "astro/calc_context.h"
#include "astro/coordinates.h"
#include "util/moment.h"

namespace ormi {

inline constexpr double EarthRadiusAu = 4.26346e-5;

// Longitude (0..360), latitude (degrees) and radius (AU; the Moon's series
// gives Earth radii).
struct TEclipticPlace {
  double Lon = 0, Lat = 0, Radius = 0;
};

// Right ascension (0..360), declination (degrees) and distance (AU).
struct TEquatorialPlace {
  double RightAscension = 0, Declination = 0, Distance = 0;
};

// One body at one moment.
struct TBodyPosition {
  // Geocentric ecliptic longitude and latitude of date (true equinox).
  double Lon = 0, Lat = 0;
  TEquatorialPlace Equatorial;
  // Sun: the geometric series triple; planets: heliocentric L, B, R;
  // Moon: the series lambda, beta and distance in Earth radii.
  TEclipticPlace Series;
  // Moon only: longitude of the mean apogee, degrees.
  double MeanApogee = NoValue;
};

// --- Series, tau in Julian centuries of ephemeris time from J2000.0 -------

// Geocentric geometric Sun, mean ecliptic and equinox of date.
TEclipticPlace SunSeries(double tau);
// Heliocentric planet of slot 2..9 (Mercury .. Pluto), mean ecliptic and
// equinox of date (Pluto already turned by PrecessFrom1950). Other slots
// give a zero place.
TEclipticPlace PlanetSeries(int slot, double tau);
// Geocentric Moon, mean ecliptic and equinox of date, radius in Earth radii.
TEclipticPlace MoonSeries(double tau);
// Ecliptic and equinox of 1950 to those of date (Pluto's series).
TEclipticPlace PrecessFrom1950(const TEclipticPlace& place, double tau);

// Kepler's equation in degrees: E = M + e sin E, to 1e-5 degree.
double SolveKepler(double meanAnomaly, double eccentricity);
// Geocentric longitude of Uranus (slot 7) or Neptune (8) from Meeus's mean
// elements and perturbations, seen from the Sun at geocentric longitude
// sunLon and distance sunRadius. Tet: ephemeris time, centuries from 1900.
double EarlyOuterPlanet(int slot, double Tet, double sunLon, double sunRadius);

// --- Operations, T in universal time ---------------------------------------
// Places are geocentric, of the true equinox of date (nutated), geometric when
// ctx.ApparentPositions is 0 and with light time and aberration when it is 1.
// Against an independent ephemeris over 1800-2200 the longitudes are within
// 3.4" (Sun), 8.5" (Moon), 6" to 12" (Mercury to Uranus), 38" (Neptune) and,
// over 1890-2100, 13" (Pluto); latitudes within 4.4" (astro/
// ephemeris_accuracy_test.cpp prints the figures).

// The Sun; stores the last Sun in ctx (classic ephemeris).
TBodyPosition SunPosition(TCalcContext& ctx, TMoment T);
// The Moon (no light time, no aberration); Series.Radius in Earth radii.
TBodyPosition MoonPosition(const TCalcContext& ctx, TMoment T);
// Planet of slot 2..9. Uses the last Sun of ctx; when that belongs to
// another moment or mode, SunPosition is run first for T.
TBodyPosition PlanetPosition(TCalcContext& ctx, int slot, TMoment T);
// Longitude of the Moon's ascending node (not reduced), true unless
// ctx.MeanNode is 1.
double LunarNode(const TCalcContext& ctx, TMoment T);
// Moment (universal time) of the New Moon k lunations after the lunation
// count of T (k = 0 the next, -1 the one before).
TMoment MeanNewMoon(int k, TMoment T);
// Local sidereal time in hours [0, 24) at geographic longitude (degrees,
// east positive) and universal time T, and the true obliquity (degrees), of
// the context's ephemeris: the classic mean sidereal time and obliquity of
// astro/coordinates.h, or the precise ephemeris's apparent sidereal time
// (IAU 2006 with the equation of the equinoxes) and IAU 2006/2000B
// obliquity.
double SiderealTime(const TCalcContext& ctx, double longitude, TMoment T);
double TrueObliquity(const TCalcContext& ctx, TMoment T);

// Geocentric distance in AU of the Sun (which = 0) or the Moon (1).
double LuminaryDistance(TCalcContext& ctx, int which, TMoment T);

}  // namespace ormi
