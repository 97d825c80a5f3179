/*
 * Turns the program's numbers and enum values into English names through constant tables and
 * switches. A number outside its range gives a generic text with the number in it, or an empty
 * view for aspects, so callers need no range check of their own. SlotName builds the house cusps
 * through HouseName, which in turn uses Ordinal, so a change of wording there reaches the cusp
 * names too. Names that may have to be composed are returned as strings; the others are views of
 * literals, which stay valid for the whole run.
 */
#include "text/names.h"

#include <array>

namespace ormi {

namespace {

// The index is the slot number, so an entry must not be moved or removed. An empty entry means
// that the slot has no fixed name, and SlotName then decides between a cusp and a plain number.
constexpr std::array<std::string_view, 40> SlotNames = {"Sun",
                                                        "Moon",
                                                        "Mercury",
                                                        "Venus",
                                                        "Mars",
                                                        "Jupiter",
                                                        "Saturn",
                                                        "Uranus",
                                                        "Neptune",
                                                        "Pluto",
                                                        "",  // 10..14: reserved minor-body slots
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "Prenatal Eclipse",
                                                        "Postnatal Eclipse",
                                                        "Prenatal Lunation",
                                                        "Ascendant",
                                                        "",  // 19..26: cusps by their house
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "Midheaven",
                                                        "",
                                                        "",
                                                        "North Node",
                                                        "South Node",
                                                        "Mean Lunar Perigee",
                                                        "Mean Lunar Apogee",
                                                        "Formula Point",
                                                        "Part of Fortune",
                                                        "Second Lot",
                                                        "Cyclic Point",
                                                        "East Point",
                                                        "Vertex"};

// Both ends are inclusive and span twelve slots, one per house: 18 is house 1, 27 is house 10 and
// 29 is house 12.
constexpr int FirstCusp = 18;
constexpr int LastCusp = 29;

// Signs are numbered from 1 but stored from 0, so readers subtract one.
constexpr std::array<std::string_view, 12> SignNames = {
    "Aries", "Taurus",  "Gemini",      "Cancer",    "Leo",      "Virgo",
    "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces"};

// The aspect table's numbers 1..24 (index 0 unused); the angles are those of
// AspectTable, the codes 1000 and above being the antiscia and parallels.
constexpr std::array<std::string_view, 25> AspectNames = {"",
                                                          "conjunction",
                                                          "sextile",
                                                          "square",
                                                          "trine",
                                                          "opposition",
                                                          "semisextile",
                                                          "quincunx",
                                                          "semisquare",
                                                          "sesquiquadrate",
                                                          "quintile",
                                                          "decile",
                                                          "biquintile",
                                                          "tridecile",
                                                          "septile",
                                                          "novile",
                                                          "binovile",
                                                          "semi-novile",
                                                          "100-degree aspect",
                                                          "antiscion",
                                                          "contra-antiscion",
                                                          "vigintile",
                                                          "parallel",
                                                          "contraparallel",
                                                          "semioctile"};

// Stored from 0 for phases numbered from 1, in the order in which they follow each other from the
// new moon.
constexpr std::array<std::string_view, 8> PhaseNames = {
    "New Moon",  "Crescent Moon",      "First Quarter", "Gibbous Moon",
    "Full Moon", "Disseminating Moon", "Last Quarter",  "Balsamic Moon"};

}  // namespace

std::string Ordinal(int n) {
  // The remainder of a negative number is negative in C++, so 100 is added and the remainder taken
  // again to keep the result in 0..99. For positive numbers this changes nothing.
  const int lastTwo = (n % 100 + 100) % 100;
  const char* suffix = "th";
  // Numbers ending in 11, 12 or 13 keep "th" whatever their last digit, in every hundred: 111
  // gives 11 and so "111th", while 121 gives 21 and so "121st".
  if (lastTwo < 11 || lastTwo > 13) {
    switch (lastTwo % 10) {
      case 1:
        suffix = "st";
        break;
      case 2:
        suffix = "nd";
        break;
      case 3:
        suffix = "rd";
        break;
      default:
        break;
    }
  }
  return std::to_string(n) + suffix;
}

std::string SlotName(int slot) {
  // Must come before the table is read, since the index is not checked there. The size is cast to
  // int so that the comparison stays signed.
  if (slot < 0 || slot >= int(SlotNames.size())) return "point " + std::to_string(slot);
  const std::string_view name = SlotNames[std::size_t(slot)];
  // Tested before the cusp range, because slots 18 and 27 lie inside it but have names of their
  // own: slot 18 is "Ascendant", not "1st house cusp".
  if (!name.empty()) return std::string(name);
  // Slot 19 gives 19 - 18 + 1 = 2, so "2nd house cusp"; slot 29 gives "12th house cusp". The
  // result lies within 1..12 for the whole range, so HouseName's fallback is not reached from
  // here.
  if (slot >= FirstCusp && slot <= LastCusp) return HouseName(slot - FirstCusp + 1) + " cusp";
  // Reached by the unnamed slots outside the cusp range, 10 to 14, which read like numbers beyond
  // the table: "point 12".
  return "point " + std::to_string(slot);
}

std::string SignName(int sign) {
  // Sign 0 is refused as well; without the lower bound it would become index -1, converted to a
  // huge unsigned number.
  if (sign < 1 || sign > 12) return "sign " + std::to_string(sign);
  return std::string(SignNames[std::size_t(sign - 1)]);
}

std::string HouseName(int house) {
  if (house < 1 || house > 12) return "house " + std::to_string(house);
  return Ordinal(house) + " house";
}

std::string_view AspectName(int aspect) {
  // Number 0 is turned away together with those past the end, so an empty view is the one sign of
  // an unknown aspect and callers can test for it.
  if (aspect < 1 || aspect >= int(AspectNames.size())) return {};
  return AspectNames[std::size_t(aspect)];
}

std::string_view EclipseName(TEclipseKind kind) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a kind added later without a name.
  switch (kind) {
    case TEclipseKind::SolarTotal:
      return "Total solar eclipse";
    case TEclipseKind::SolarAnnular:
      return "Annular solar eclipse";
    case TEclipseKind::SolarHybrid:
      return "Hybrid solar eclipse";
    case TEclipseKind::SolarPartial:
      return "Partial solar eclipse";
    case TEclipseKind::LunarTotal:
      return "Total lunar eclipse";
    case TEclipseKind::LunarPartial:
      return "Partial lunar eclipse";
    case TEclipseKind::LunarPenumbral:
      return "Penumbral lunar eclipse";
  }
  // Covers a value that matches no enumerator, such as one cast from an integer; without it the
  // function would end with no return value, which is undefined.
  return "Eclipse";
}

std::string_view RetrogradePhaseName(TRetrogradePhase phase) {
  switch (phase) {
    case TRetrogradePhase::PreShadow:
      return "pre-retrograde shadow";
    case TRetrogradePhase::Retrograde:
      return "retrograde";
    case TRetrogradePhase::PostShadow:
      return "post-retrograde shadow";
  }
  // A value outside the three phases reads as the middle one, so the text alone does not tell the
  // two apart.
  return "retrograde";
}

std::string MoonPhaseName(int phase) {
  // Phase 5 reads index 4, "Full Moon"; phases 0 and 9 fall outside and give "Moon phase 0" and
  // "Moon phase 9".
  if (phase < 1 || phase > 8) return "Moon phase " + std::to_string(phase);
  return std::string(PhaseNames[std::size_t(phase - 1)]);
}

}  // namespace ormi
