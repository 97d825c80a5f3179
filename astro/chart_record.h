#pragma once
// The chart record: the civil data of one moment at one place and the
// positions of forty body slots computed from them in several coordinate
// systems. A plain value record, copied whole.
#include <array>
#include <cstdint>
#include <string_view>

#include "util/moment.h"
#include "util/short_string.h"

namespace ormi {

inline constexpr int SlotCount = 40;      // the 40-wide position arrays
inline constexpr int BodySlotCount = 10;  // the 10-wide arrays: slots 0..9

// Body slots: the index into the position arrays.
inline constexpr int SunSlot = 0;
inline constexpr int MoonSlot = 1;
inline constexpr int MercurySlot = 2;
inline constexpr int VenusSlot = 3;
inline constexpr int MarsSlot = 4;
inline constexpr int JupiterSlot = 5;
inline constexpr int SaturnSlot = 6;
inline constexpr int UranusSlot = 7;
inline constexpr int NeptuneSlot = 8;
inline constexpr int PlutoSlot = 9;
// 10..14 are reserved minor-body slots, never computed.
inline constexpr int PrenatalEclipseSlot = 15;   // the Moon at the last solar eclipse before
inline constexpr int PostnatalEclipseSlot = 16;  // the Moon at the first solar eclipse after
inline constexpr int PrenatalLunationSlot = 17;  // the Moon at the preceding New Moon
inline constexpr int FirstCuspSlot = 18;         // slot 17 + k holds the cusp of house k
inline constexpr int AscendantSlot = 18;
inline constexpr int MidheavenSlot = 27;
inline constexpr int LastCuspSlot = 29;
inline constexpr int NorthNodeSlot = 30;
inline constexpr int SouthNodeSlot = 31;
inline constexpr int OppositeApogeeSlot = 32;  // opposite slot 33, or the uniformly moving point
inline constexpr int ApogeeSlot = 33;          // mean lunar apogee
inline constexpr int FormulaSlot = 34;
inline constexpr int FortuneSlot = 35;
inline constexpr int SecondLotSlot = 36;  // Ascendant + Mars - Saturn, reversed by night
inline constexpr int CyclicSlot = 37;
inline constexpr int EastPointSlot = 38;
inline constexpr int VertexSlot = 39;

// The display names of slots 0..9.
inline constexpr std::array<std::string_view, BodySlotCount> BodyNames = {
    "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"};

// Coordinate kinds, read with ChartValue.
inline constexpr int KindLon = 0;             // Lon, slots 0..39
inline constexpr int KindLat = 1;             // Lat, 0..9
inline constexpr int KindRightAscension = 2;  // RightAscension, 0..9
inline constexpr int KindDeclination = 3;     // Declination, 0..9
inline constexpr int KindHelioLon = 4;        // HelioLon, 0, 2..9, 30, 34
inline constexpr int KindSiderealLon = 5;     // SiderealLon, 0..39
inline constexpr int KindNodalLon = 6;        // NodalLon, 0..39
inline constexpr int KindMundane = 7;         // MundanePosition, 0..9
inline constexpr int KindDeclinationLon = 8;  // DeclinationLon, 0..39
inline constexpr int KindPhase = 9;           // Phase, 0..9
inline constexpr int KindHelioLat = 10;       // HelioLat, 2..9

using TSlotValues = std::array<double, SlotCount>;
using TBodyValues = std::array<double, BodySlotCount>;

struct TChartRecord {
  TMoment Moment = NoValue;  // the chart's instant, universal time
  std::int32_t Year = 0;     // civil date of the chart, local time
  std::int32_t Month = 0;    // 1..12
  std::int32_t Day = 0;      // 1..31
  double LocalTime = 0;      // packed H.MMSS, local civil time of day
  double Zone = 0;           // packed H.MM, hours east of Greenwich positive
  std::uint8_t Flag = 0;     // cleared on creation; nothing reads it
  double Latitude = 0;       // packed D.MM, north positive
  double Longitude = 0;      // packed D.MM, east positive
  double Reserved = 0;       // nothing reads it
  TShortString Name;
  std::array<std::int16_t, SlotCount> Enabled{};  // nonzero: fill the slot

  TSlotValues Lon{};                 // geocentric ecliptic longitude (kind 0)
  TSlotValues LonNext{};             // Lon at Moment + SpeedStep
  TSlotValues HelioLon{};            // heliocentric ecliptic longitude (kind 4)
  TSlotValues SiderealLon{};         // Lon minus the sidereal offset (kind 5)
  TSlotValues SiderealLonNext{};     //
  TSlotValues NodalLon{};            // Lon measured from the North Node (kind 6)
  TSlotValues NodalLonNext{};        //
  TSlotValues DeclinationLon{};      // ecliptic point of the body's declination (kind 8)
  TSlotValues DeclinationLonNext{};  //
  TSlotValues Declination{};         // declination (kind 3)
  TSlotValues DeclinationNext{};     //
  TBodyValues Lat{};                 // geocentric ecliptic latitude (kind 1)
  TBodyValues RightAscension{};      // degrees 0..360 (kind 2)
  TBodyValues Distance{};            // geocentric, AU
  TBodyValues HelioLat{};            // heliocentric ecliptic latitude (kind 10)
  TBodyValues HelioDistance{};       // AU
  TBodyValues MundanePosition{};     // position in the diurnal circle (kind 7)
  TBodyValues Speed{};               // daily motion in longitude, degrees per day
  TBodyValues Altitude{};            // above the horizon, degrees
  TBodyValues Phase{};               // synodic phase angle (kind 9)
  TBodyValues PhaseNext{};           //
  double MoonTopoLon = NoValue, MoonTopoLat = NoValue;            // always kept
  double NegAyanamsa = NoValue;                                   // minus the sidereal offset
  TMoment PrenatalEclipse = NoValue, PostnatalEclipse = NoValue;  // slots 15, 16
  // The ecliptic points rising in the east and culminating on the meridian,
  // computed with the cusps. Slots 18 and 27 hold cusps 1 and 10 of the
  // system in force, which beyond the polar latitude limit, or in a system
  // not divided at the angles, are other points.
  double Ascendant = NoValue, Midheaven = NoValue;
};

// 40 seconds in centuries: the step of the speeds and the ...Next arrays.
inline constexpr double SpeedStep = 1.2675235125e-08;

// Slots a chart may compute: 0..9 and 15..39. Others are cleared for good.
constexpr bool IsAllowedSlot(int slot) {
  return (slot >= 0 && slot <= 9) || (slot >= 15 && slot < SlotCount);
}

// Fixed settings of the chart computation.
inline constexpr int FortuneByDayNight = 1;  // 1: the lots reverse by night
inline constexpr int Slot32Uniform = 0;      // 1: slot 32 is the uniformly moving point
inline constexpr int CuspHelioMode = 1;      // HelioLon of the cusps: 0 NoValue, 1 (k-18)*30, 2 Lon
inline constexpr int EclipseWorldwide = 1;   // 1: a solar eclipse seen anywhere counts
inline constexpr int EclipseMinPercent = 50;  // smallest eclipsed share of the disk, percent

// The value of coordinate kind `kind` of `slot`; NoValue for a slot outside
// the kind's list and for an unknown kind.
double ChartValue(const TChartRecord& chart, int kind, int slot);

// The longitude an aspect to a natal point measures from: the true
// Ascendant and Midheaven for slots 18 and 27 when the chart has them,
// Lon otherwise (a house ingress reads the cusps in Lon).
inline double NatalPointLon(const TChartRecord& chart, int slot) {
  if (slot == AscendantSlot && chart.Ascendant != NoValue) return chart.Ascendant;
  if (slot == MidheavenSlot && chart.Midheaven != NoValue) return chart.Midheaven;
  return chart.Lon[static_cast<std::size_t>(slot)];
}

// BirthMomentUT, LatitudeOfChart and LongitudeOfChart (util/moment.h) and
// HouseOf (util/angles.h) take a chart record as it is.

}  // namespace ormi
