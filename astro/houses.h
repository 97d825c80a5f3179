#pragma once
// House cusps: the ecliptic longitudes of the twelve house cusps for the
// twelve house systems, and the high-latitude rule that keeps the quadrant
// systems away from the polar circle.
#include <array>
#include <string_view>

#include "util/moment.h"

namespace ormi {

struct TCalcContext;
struct TChartRecord;

inline constexpr int HouseSystemCount = 12;
inline constexpr int TopocentricHouses = 0;
inline constexpr int PlacidusHouses = 1;
inline constexpr int RegiomontanusHouses = 2;
inline constexpr int CampanusHouses = 3;
inline constexpr int KochHouses = 4;
inline constexpr int EqualAscHouses = 5;
inline constexpr int EqualMcHouses = 6;
inline constexpr int SolarHouses = 7;
inline constexpr int EastPoint30Houses = 8;
inline constexpr int DayEastPointsHouses = 9;
inline constexpr int MorinusHouses = 10;
inline constexpr int WholeSignHouses = 11;

// Compared with the absolute packed latitude (D.MM) of the chart.
inline constexpr double PolarLatitudeLimit = 66.0;

// The calculation's own choice before the polar rule: Placidus, or equal
// houses from the Ascendant beyond this absolute packed latitude (D.MM), so
// 67.00 keeps Placidus and 67.01 (67 degrees 1 minute) switches. It lies
// beyond PolarLatitudeLimit: from 66.0 to 67 the polar rule decides.
inline constexpr double EqualHousesLatitude = 67.0;

// The system's own names of the house systems, by code 0..11 ("PLACIDUS" ...);
// an empty view for any other code.
std::string_view HouseSystemName(int system);

// PlacidusHouses, or EqualAscHouses beyond EqualHousesLatitude (the packed
// latitude's absolute value): the system the page and the commands compute.
int HouseSystemForLatitude(double packedLatitude);

// Codes 0..4 divide the quadrants and fail near the poles.
bool IsQuadrantSystem(int system);

// The system a chart is computed with: `houseSystem`, unless the packed
// latitude is beyond PolarLatitudeLimit with a quadrant system. Then rule 1
// (and 0: a server has nobody to ask) gives system 9 for that chart alone;
// any other rule keeps the quadrant system.
int EffectiveHouseSystem(int houseSystem, int polarHouseRule, double packedLatitude);

// Cusps 1..12 at indexes 0..11, degrees. Some systems leave values outside
// 0..360 (their second half is the first plus 180, or cusp 1 plus k x 30);
// the chart reduces them. A Placidus cusp whose semi-arc has no solution (a
// quadrant system kept beyond the polar limit) is NoValue.
using THouseCusps = std::array<double, 12>;

// What the house formulas need besides the sidereal angle, the obliquity and
// the latitude: the Sun's longitude (system 7) and, for systems 8 and 9, the
// chart's birth moment and geographic longitude (decimal degrees, east +).
struct THouseInputs {
  double SunLon = NoValue;
  TMoment BirthMoment = NoValue;
  double BirthLongitude = 0;
};

// The cusps of `system` for the local sidereal angle theta, the obliquity eps
// and the geographic latitude phi (degrees; phi as given, north +).
// Throws std::domain_error for Koch where the Midheaven's ascensional
// difference does not exist (|tan phi tan eps sin theta| > 1).
THouseCusps HouseCuspsAt(int system, long double theta, long double eps, long double phi,
                         const THouseInputs& inputs);

// The cusps of the chart's place at moment T, by the context's HouseSystem and
// PolarHouseRule. phi and L are decimal degrees, north and east positive; the
// high-latitude test reads the chart's packed Latitude field. eps is the true
// obliquity of T when the caller has it (NoValue: computed here).
THouseCusps HouseCusps(const TCalcContext& ctx, const TChartRecord& chart, double phi, double L,
                       TMoment T, long double eps = NoValue);

// The local sidereal angle the house formulas use at geographic longitude L
// (decimal degrees, east +) and moment T: degrees, not reduced; the apparent
// sidereal time in the precise ephemeris, the mean one in the classic.
long double HouseSiderealAngle(const TCalcContext& ctx, double L, TMoment T);

// The Ascendant's longitude (degrees, 0..360) for geographic longitude L and
// latitude phi (decimal degrees) at moment T in universal time.
double AscendantAt(double L, double phi, TMoment T);

// The chart's two angles, degrees 0..360: the ecliptic point rising on the
// eastern horizon and the one culminating on the meridian.
struct THouseAngles {
  double Ascendant = NoValue;
  double Midheaven = NoValue;
};

// The angles for the local sidereal angle theta, the obliquity eps and the
// geographic latitude phi (degrees). The horizon meets the ecliptic in two
// opposite points; inside the polar circles the Ascendant formula's quadrant
// can give the western one, so the point is chosen by its hour angle.
THouseAngles HouseAnglesAt(long double theta, long double eps, long double phi);

// The angles of the chart whose cusps `cusps` are, by the same sidereal angle
// and obliquity as HouseCusps. Up to the polar latitude limit a quadrant
// system's cusps 1 and 10 are these two points by construction and are
// kept as they are (Placidus's to its search step); beyond it, and for every
// other system, whose first and tenth cusps are other points, the angles
// come from their own formulas.
THouseAngles ChartHouseAngles(const TCalcContext& ctx, const TChartRecord& chart,
                              const THouseCusps& cusps, double phi, double L, TMoment T,
                              long double eps = NoValue);

}  // namespace ormi
