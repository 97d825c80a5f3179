#pragma once
// A town found by the beginning of its name anywhere in the atlas: the
// typed text folded the way the atlas spells names (ASCII, any case, Latin
// letters without their marks), matched against every town once, most
// populous first.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "atlas/towns.h"

namespace ormi {

// UTF-8 text in the atlas's spelling, lower case: "Zürich" gives "zurich",
// "São" "sao", "Straße" "strasse". Letters the atlas has no spelling for are
// left out; bytes that are not UTF-8 count as Latin-1.
std::string FoldTownName(std::string_view text);

// The town's name without its zone word: the first field's text before the
// last three words (zone, latitude, longitude).
std::string TownShortName(std::string_view line);

struct TTownMatch {
  int Region = 0;   // indexes into the region, country and town lists
  int Country = 0;  // of the region
  int Town = 0;     // of the country
  long Population = -1;
  std::string RegionName;
  std::string CountryName;
  std::string Name;  // the town's name without the zone word
  std::string Line;  // the town line as the atlas stores it
};

// The towns whose folded name begins with the folded text, each country's
// section searched once (a country listed in two regions is found in the
// first), most populous first (ties in atlas order), at most `limit`; an
// empty text matches every town.
// Leaves `towns` on the last country searched.
std::vector<TTownMatch> FindTowns(T_Towns& towns, std::string_view text, std::size_t limit);

}  // namespace ormi
