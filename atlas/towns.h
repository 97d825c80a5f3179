#pragma once
// The atlas: regions and their countries from the region index towns.ndx,
// the towns and time-zone rules of one country from the towns file towns.nd,
// and the reading of one town line into name, coordinates and zone.
//
// One T_Towns belongs to one page and holds only that page's selection; the
// files' content is loaded once into a TAtlasCache (the server's services
// own one) and shared by every T_Towns made with that cache.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "atlas/multi_file.h"
#include "util/moment.h"
#include "util/short_string.h"

namespace ormi {

// One region of the region index.
struct TRegions {
  TShortString Name;                   // at most 50 characters
  std::vector<std::string> Countries;  // the country lines Name@Key as read
};

// The atlas files' content shared by the pages of one server (or one
// command, or one test): a few folders' towns files and region indexes, each
// checked against the file on disk whenever a page opens the atlas.
struct TAtlasCache {
  // A server reads one folder (its setting's or the current one); a few
  // more leave room for a folder changed while pages are open.
  static constexpr std::size_t MaxFolders = 4;
  TSharedFileCache<TAtlasFile> TownsFiles{MaxFolders};
  TSharedFileCache<std::vector<TRegions>> RegionIndexes{MaxFolders};
};

// The section key of a country.
struct PTString {
  std::string Value;
};

// One entry of the country list: the name shown and the section key.
struct TCountryItem {
  std::string Name;
  PTString Key;
};

// The regions of a region index's text (towns.ndx), in file order.
std::vector<TRegions> ParseRegionIndex(std::string_view text);

// What a town line says. Coordinates and zone are packed (D.MMSS, H.MM),
// NoValue when missing; Found is true when the latitude is known.
struct TTownPlace {
  bool Found = false;
  TShortString Name;
  double Latitude = NoValue;
  double Longitude = NoValue;
  double Zone = NoValue;
  int ZoneKind = 0;
  std::string Extra;  // field 3; empty when it is "*"
};

// Reads a town line "Name zone lat lon@rules@extra" at the birth moment,
// resolving TIMEn references in the country's rule lines.
TTownPlace TownPlace(std::string_view line, TMoment moment,
                     std::span<const std::string_view> ruleLines);

// The town's name from a line's first field: the text before the
// second-to-last blank-separated word (so it still holds the zone word), or
// the whole field with fewer than three words; trailing blanks removed.
TShortString TownName(std::string_view field);

// A latitude or longitude word: 41N20 gives 41.20, 74W00 -74.00, 40N4230
// 40.4230 (letters in any case); a word without N, S, E, W is read as a real.
TParsedReal ParseLatLongText(std::string_view word);

class T_Towns {
 public:
  // Opens dataFolder/towns.nd and reads dataFolder/towns.ndx ("/" is
  // appended to a non-empty folder), their content shared through the cache,
  // which must outlive this T_Towns. Throws TAtlasFileError naming the file.
  T_Towns(std::string dataFolder, TAtlasCache& cache);

  // Fills the region list from towns.ndx.
  void ReadRegionIndex();
  // Fills the country list of region i (0-based); an index outside the list
  // leaves the country list empty.
  void SelectRegion(int i);
  // Fills the town list and the rule lines of country i (0-based) of the
  // selected region; an index outside the list leaves both empty.
  void SelectCountry(int i);
  // TownPlace of a line with the selected country's rule lines.
  TTownPlace TownPlace(std::string_view line, TMoment moment) const {
    return ormi::TownPlace(line, moment, RuleLines_);
  }

  const std::vector<TRegions>& Regions() const { return *Regions_; }
  const std::vector<TCountryItem>& Countries() const { return Countries_; }
  // The town lines of the selected country, unscrambled, as stored. The
  // lines are views into the shared file content, valid while this T_Towns
  // lives (a page keeps only its selection, never a copy of the lines).
  const std::vector<std::string_view>& Towns() const { return Towns_; }
  // The selected country's lines after "[$TIME]", likewise.
  const std::vector<std::string_view>& RuleLines() const { return RuleLines_; }
  const std::string& DataFolder() const { return DataFolder_; }
  TAtlasCache& Cache() const { return *Cache_; }
  const TMultiFile& File() const { return File_; }

 private:
  std::string DataFolder_;  // ends in "/" when not empty
  TAtlasCache* Cache_;
  TMultiFile File_;
  std::shared_ptr<const std::vector<TRegions>> Regions_;
  std::vector<TCountryItem> Countries_;
  std::vector<std::string_view> Towns_;
  std::vector<std::string_view> RuleLines_;
};

}  // namespace ormi
