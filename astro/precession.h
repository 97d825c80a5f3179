#pragma once
// The Earth's orientation for the precise ephemeris: IAU 2006 precession
// (Capitaine, Wallace and Chapront 2003, the P03 angles of the ecliptic),
// IAU 2000B nutation (McCarthy and Luzum 2003, 77 luni-solar terms) and the
// Greenwich sidereal time of IAU 2006 with the equation of the equinoxes.
//
// In:  t, Julian centuries of TT from J2000.0.

#include "astro/coordinates.h"

namespace ormi {

struct TEarthOrientation {
  double T = 0;
  // Ecliptic and equinox J2000.0 to the mean ecliptic and equinox of date;
  // the second for vectors of VSOP87's J2000.0 frame, whose equinox lies
  // 0.09033" from that of the fundamental catalogue (Meeus, Astronomical
  // Algorithms, eq. 32.3): it turns them by that much first.
  double Precession[3][3] = {};
  double PrecessionVsop[3][3] = {};
  double DPsi = 0, DEps = 0;  // nutation in longitude and obliquity, radians
  double MeanObliquity = 0;   // epsilon_A, radians
  double TrueObliquity = 0;   // epsilon_A + DEps, radians
  // The same two matrices to the true equinox of date (on the ecliptic of
  // date), and the sines and cosines the places need.
  double ToTrue[3][3] = {}, ToTrueVsop[3][3] = {};
  double CosTrueObliquity = 1, SinTrueObliquity = 0, CosMeanObliquity = 1;
};

TEarthOrientation EarthOrientation(double t);
// The same with the nutation given (radians), e.g. interpolated.
TEarthOrientation EarthOrientation(double t, double dpsi, double deps);

// IAU 2000B nutation in longitude and obliquity, radians.
void Nutation2000B(double t, double& dpsi, double& deps);
// The same and its first three derivatives at t (radians, per century of
// TT and its powers): the Taylor polynomial about t, for moments near it.
struct TNutationTaylor {
  double DPsi[4] = {}, DEps[4] = {};
};
void NutationTaylor2000B(double t, TNutationTaylor& taylor);
// IAU 2006 mean obliquity of the ecliptic, radians.
double MeanObliquity2006(double t);

// The places of date of a geocentric vector of the ecliptic and equinox
// J2000.0: ecliptic longitude and latitude of the true equinox, and right
// ascension, declination and distance on the true equator (degrees, AU).
// vsopFrame: v is of VSOP87's frame (the Sun and the planets).
TPlacesOfDate PlacesOfDateJ2000(const TVector3& v, const TEarthOrientation& e, bool vsopFrame);

// Greenwich apparent sidereal time in degrees [0, 360): the IAU 2006 mean
// sidereal time of universal time `ut` (Julian centuries of UT from
// J2000.0) and TT `t`, plus the equation of the equinoxes.
double ApparentSiderealDegrees(double ut, const TEarthOrientation& e);

}  // namespace ormi
