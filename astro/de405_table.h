#pragma once
// JPL's development ephemeris DE405 as Debian ships it for casacore
// (package casacore-data-jpl-de405: the table DE405 in
// usr/share/casacore/data/ephemerides), read by the Chebyshev fitter
// (tools/ephemeris/fit_chebyshev.cpp) and the test of its fits; the program
// itself never reads it. JPL's ephemerides are in the public domain (the
// package's copyright file).
//
// The table holds one row per 32-day record of the JPL file, 1959 December
// 9 to 2060 February 1 (JD 2436912.5 to 2473488.5, TDB): its coefficients
// in JPL's order (from Mercury's, the two dates of the record left out),
// kilometres, barycentric, ICRF equatorial; the Moon geocentric.

#include <string>
#include <vector>

#include "astro/coordinates.h"
#include "astro/full_theory.h"

namespace ormi::de405 {

// The records' span, days of TDB from J2000.0 (JD 2451545.0).
inline constexpr double FirstDay = 2436912.5 - 2451545.0;
inline constexpr double EndDay = 2473488.5 - 2451545.0;

// The weight of DE405 against the full theories at `day` in the fits: 0
// outside the records, 1 from two years inside them (1962-2058), between
// the two a quintic smooth step, whose first two derivatives vanish at
// both ends so that positions, speeds and accelerations join without a
// step.
inline constexpr double BlendDays = 730.5;
double BlendWeight(double day);

class TTable {
 public:
  // Reads and checks the table in `folder` (table.dat, table.f0,
  // table.f0i); on a fault Error() says why and no position is given.
  explicit TTable(const std::string& folder);
  const std::string& Error() const { return Error_; }

  // Whether `day` (days of TDB from J2000.0) lies within the records.
  bool Covers(double day) const;

  // The body in the frames of the precise ephemeris (astro/full_theory.h),
  // AU: Mercury to Neptune and the Earth heliocentric in VSOP87's frame of
  // J2000.0 (the catalogue's ecliptic turned by 0.09033"), Pluto
  // heliocentric and the Moon geocentric in the ecliptic of J2000.0 itself.
  // t in Julian centuries of TDB from J2000.0, within the records.
  TVector3 Position(TPreciseBody body, double t) const;

 private:
  // Barycentric ICRF position (km) of JPL body index `jpl` (0 Mercury ..
  // 8 Pluto, 9 the geocentric Moon, 10 the Sun; 2 the Earth-Moon
  // barycentre) at `day`.
  void Jpl(int jpl, double day, double out[3]) const;
  // The same from record k.
  void JplIn(int k, int jpl, double day, double out[3]) const;

  std::vector<double> Coefficients_;
  int Records_ = 0;
  std::string Error_;
};

}  // namespace ormi::de405
