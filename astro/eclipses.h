#pragma once
// Solar and lunar eclipses from the Sun and the Moon of the calculation's
// ephemeris: the New and Full Moons near a lunar node, then the shadow
// geometry at the moment of greatest eclipse.
//
// Solar: the shadow axis (Sun to Moon) against the Earth's ellipsoid (the
// equatorial radius 6378.137 km, flattening 1/298.257). Greatest eclipse is
// the moment the axis passes closest to the Earth's centre; gamma is that
// distance in Earth radii (positive north of the centre). The kind and the
// magnitude are those of the place on the Earth nearest the axis: where the
// axis meets the Earth (central) the ratio of the Moon's apparent diameter
// to the Sun's, else the fraction of the Sun's diameter the Moon covers.
// A central eclipse total at greatest and annular where the axis enters or
// leaves the Earth (or the other way round) is hybrid.
//
// Lunar: the Moon against the Earth's shadow cones seen from the Earth's
// centre, the Earth's radius enlarged by 1/85 for its atmosphere (Danjon). Greatest
// eclipse is the moment the Moon's centre passes closest to the shadow's
// axis; the magnitudes are the fractions of the Moon's diameter inside the
// umbra and the penumbra then; gamma is the Moon centre's distance from the
// axis in Earth radii (positive when the Moon is north of it).
//
// Over 1900-2100 every eclipse of the oracle is found with the same kind,
// greatest eclipse within the bound astro/eclipses_oracle_test.cpp prints,
// and magnitudes within 0.005.
#include <cstdint>
#include <vector>

#include "astro/calc_context.h"
#include "util/moment.h"

namespace ormi {

enum class TEclipseKind : std::uint8_t {
  SolarTotal,
  SolarAnnular,
  SolarHybrid,
  SolarPartial,
  LunarTotal,
  LunarPartial,
  LunarPenumbral,
};

inline bool IsSolarEclipse(TEclipseKind kind) { return kind <= TEclipseKind::SolarPartial; }

struct TEclipse {
  TEclipseKind Kind = TEclipseKind::SolarPartial;
  TMoment Greatest = NoValue;  // universal time
  // Solar: as above. Lunar: the umbral magnitude, for a penumbral eclipse
  // the penumbral one (the figure that eclipse is known by).
  double Magnitude = 0;
  double UmbralMagnitude = 0;     // lunar only
  double PenumbralMagnitude = 0;  // lunar only
  double Gamma = 0;               // Earth radii
  // Lunar contacts, universal time, NoValue where the phase does not occur:
  // the Moon enters and leaves the penumbra (P1, P4), the umbra (U1, U4),
  // and is wholly inside the umbra (U2, U3).
  TMoment PenumbralBegin = NoValue, PartialBegin = NoValue, TotalBegin = NoValue;
  TMoment TotalEnd = NoValue, PartialEnd = NoValue, PenumbralEnd = NoValue;
};

// The eclipses whose greatest moment lies in [from, to] (universal time),
// in the order of their moments. Positions are geocentric and apparent
// whatever the context's position options; its ephemeris and Delta T are
// used.
std::vector<TEclipse> EclipsesBetween(const TCalcContext& ctx, TMoment from, TMoment to);

}  // namespace ormi
