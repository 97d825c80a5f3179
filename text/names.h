#pragma once
// English names of the bodies and points, signs, houses, aspects and Moon
// phases, as every plain-language output writes them (event descriptions,
// the readable list, the iCalendar file, the events command).
#include <string>
#include <string_view>

#include "astro/eclipses.h"

namespace ormi {

// Slot 0..39: "Sun" ... "Pluto", the eclipse and lunation points, "Ascendant",
// "2nd house cusp" ... "Midheaven" ..., "North Node" ... "Vertex". The
// reserved slots 10..14 and any number outside give "point <n>".
std::string SlotName(int slot);
// Sign 1..12: "Aries" ... "Pisces"; "sign <n>" outside.
std::string SignName(int sign);
// House 1..12 as "7th house"; "house <n>" outside.
std::string HouseName(int house);
// The ordinal of a positive number: 1st, 2nd, 3rd, 4th, 11th, 12th, 21st.
std::string Ordinal(int n);
// Aspect 1..24 of the aspect table: "conjunction" ... "semioctile"; an empty
// view outside.
std::string_view AspectName(int aspect);
// Moon phase 1..8 (eighths of the Moon-Sun elongation, new first): "New Moon",
// "Crescent Moon", "First Quarter", "Gibbous Moon", "Full Moon",
// "Disseminating Moon", "Last Quarter", "Balsamic Moon"; "Moon phase <n>"
// outside.
std::string MoonPhaseName(int phase);
// "Total solar eclipse", "Annular solar eclipse", "Hybrid solar eclipse",
// "Partial solar eclipse", "Total lunar eclipse", "Partial lunar eclipse",
// "Penumbral lunar eclipse".
std::string_view EclipseName(TEclipseKind kind);

// The three parts of a planet's retrograde cycle: from the shadow's start to
// the station retrograde, to the station direct, to the shadow's end.
enum class TRetrogradePhase { PreShadow, Retrograde, PostShadow };
// "pre-retrograde shadow", "retrograde", "post-retrograde shadow".
std::string_view RetrogradePhaseName(TRetrogradePhase phase);

}  // namespace ormi
