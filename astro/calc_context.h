#pragma once
// The calculation context: the options of one calculation and the ephemeris
// state its steps share. The caller owns it and passes it down by reference,
// so calculations of different visitors run side by side without a lock.

#include <array>
#include <climits>
#include <cstdint>

#include "astro/chebyshev_store.h"
#include "astro/coordinates.h"
#include "astro/full_theory.h"
#include "astro/precession.h"
#include "util/moment.h"

namespace ormi {

// The Sun of the last SunPosition call: the planets and the early Uranus and
// Neptune path read it, so it must belong to the same moment.
struct TLastSun {
  TMoment Moment = NoValue;            // universal time of the call; NoValue before any call
  std::uint8_t ApparentPositions = 0;  // the mode it was computed with
  // And the Delta T rule.
  TDeltaTRule DeltaT = TDeltaTRule::Classic;
  // Geometric series triple, mean ecliptic and equinox of date: degrees, degrees, AU.
  double SeriesLon = 0, SeriesLat = 0, SeriesRadius = 0;
  // Final ecliptic longitude of date (degrees) and distance (AU).
  double Lon = 0, Radius = 0;
};

// What the precise ephemeris's places of one moment share: the Earth's
// orientation and its heliocentric place (ecliptic and equinox J2000.0).
struct TPreciseMoment {
  TMoment Moment = NoValue;                   // universal time; NoValue before any use
  TDeltaTRule DeltaT = TDeltaTRule::Classic;  // the rule that turned Moment into T
  double T = 0;                               // TT, Julian centuries from J2000.0
  TEarthOrientation Orientation;
  TVector3 Earth, EarthVelocity;  // AU, AU/day
};

// The nutation of the precise ephemeris and its derivatives at the nodes of
// a fixed grid in TT (every NodeDays from J2000.0), kept by node number:
// a place reads the Taylor polynomial of its nearest node
// (astro/precise_ephemeris.h). Direct-mapped, so a month stays in it; a
// slot holds its node's number, or NoNode.
struct TNutationGrid {
  static constexpr int Slots = 128;
  static constexpr double NodeDays = 0.25;  // six hours
  static constexpr std::int64_t NoNode = INT64_MIN;
  TNutationGrid() { Node.fill(NoNode); }
  std::array<std::int64_t, Slots> Node;
  std::array<TNutationTaylor, Slots> Taylor;
};

// Which theory places the bodies: Precise, the full planetary and lunar
// theories; Classic, the calendar's own truncated series.
enum class TEphemerisMode : std::uint8_t { Precise, Classic };

struct TCalcContext {
  // House system code (1 Placidus, 5 equal houses, ...).
  int HouseSystem = 1;
  // 1: light time and aberration (apparent places); 0: geometric places.
  std::uint8_t ApparentPositions = 1;
  // 1: slots 0..9 are shifted to the observer on the Earth's surface.
  std::uint8_t TopocentricPositions = 0;
  // What a quadrant system does beyond the polar latitude limit (1: system 9).
  std::uint8_t PolarHouseRule = 1;
  // 0: the lunar node gets the true-node correction; 1: mean node.
  std::uint8_t MeanNode = 0;

  // The ephemeris and the Delta T of this calculation.
  TEphemerisMode Ephemeris = TEphemerisMode::Classic;
  TDeltaTRule DeltaT = TDeltaTRule::Classic;

  TLastSun LastSun;
  // The rotations, obliquity and Sun that the places of the last Sun's
  // moment share (SunPosition sets it; the planets and the Moon of the same
  // moment read it).
  TMomentFrame Frame;
  // The same for the precise ephemeris; a cache that the operations taking
  // the context as const fill too (a context serves one calculation).
  mutable TPreciseMoment Precise;
  // Beyond the built-in fits: the last span each body was fitted on from its
  // series (spans on a fixed grid, so a place does not depend on what was
  // asked before).
  mutable std::array<TChebyshevSpan, PreciseBodyCount> LocalSpans;
  // The nutation at the grid's nodes the calculation has needed.
  mutable TNutationGrid Nutation;
};

}  // namespace ormi
