#pragma once
// The line of glyph-font text for one event: the event is restated as a
// description record (a search request narrowed to this one event), then
// written as capital words and single glyph characters.
#include <array>
#include <string_view>

#include "search/bit_set.h"
#include "search/event.h"
#include "search/search_request.h"
#include "util/short_string.h"

namespace ormi {

// Chart names: 0 natal (nothing written), 1 transit.
inline constexpr std::array<std::string_view, 2> ChartNames = {"", "TRANS"};

// Coordinate names, index 1..13 (index 0, "GEO", is never written).
inline constexpr std::array<std::string_view, 14> CoordinateNames = {
    "GEO",   "R ASC",    "HELIO", "SPHERIC",  "GEO LAT",           "DECLIN",          "HELIO LAT",
    "PHASE", "IN MUNDO", "ILLUM", "SIDERIAL", "DISTANCE TO EARTH", "DISTANCE TO SUN", "DEC LONG"};

// Glyph characters of the body slots 0..39; slots 18..29 (the cusps) are
// also the glyphs of houses 1..12.
inline constexpr std::array<unsigned char, 40> BodyGlyphs = {
    91,  95,  97,  99,  103, 106, 109, 111, 114, 119, 120, 122, 123, 124,
    125, 252, 248, 250, 132, 235, 236, 237, 238, 171, 139, 147, 149, 155,
    239, 240, 241, 242, 121, 160, 243, 255, 166, 126, 162, 161};

// Glyph characters of the aspects 1..24 (index 0 unused).
inline constexpr std::array<unsigned char, 25> AspectGlyphs = {
    0,   201, 204, 205, 207, 210, 211, 213, 215, 216, 218, 219, 220,
    223, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 215};

// The connector between a body and what it does, in mode 1.
inline constexpr char ConnectorGlyph = '\xF7';  // 247

// Group kinds of GroupText.
inline constexpr int GroupBodies = 0;   // members 0..39
inline constexpr int GroupAspects = 1;  // 1..24
inline constexpr int GroupSigns = 2;    // 1..12
inline constexpr int GroupHouses = 3;   // 1..12

// The glyphs of a set's members in increasing order, with the words for the
// ten planets and for the named sign groups.
TShortString GroupText(const TPointSet& set, int groupKind);

// The description record of an event.
TSearchRequest EventToDescription(const TSingleEvent& event);

// The line of a description (kinds 0 ingress, 1 station, 2 aspect; other
// kinds give an empty line). The orb and its label are written only in mode 0
// with showOrb set.
TShortString EventText(const TSearchRequest& description, bool showOrb, std::string_view orbLabel);

}  // namespace ormi
