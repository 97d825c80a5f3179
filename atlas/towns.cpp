/*
 * Turns the atlas files into lists of regions, countries and towns, and one town line into a place
 * with its zone at a given moment. T_Towns opens the towns file first and then the region index,
 * which is checked and parsed on loading and shared through the cache. Selection runs downward:
 * SelectRegion fills the countries from the index, and SelectCountry uses that list to find a
 * section and split it into town and rule lines. The member TownPlace resolves zones with those
 * rule lines, so the town's country must be the one selected.
 */
#include "atlas/towns.h"

#include "atlas/fields.h"
#include "atlas/zones.h"

namespace ormi {

namespace {

constexpr std::size_t kRegionNameLength = 50;
constexpr std::size_t kFirstFieldLength = 100;
constexpr int kTrailingBlanks = 12;

const TCharSet kControlsAndBlank = TCharSet::Range(0, 32);
const TCharSet kBlank{' '};
const TCharSet kCompass{'N', 'S', 'E', 'W', 'n', 's', 'e', 'w'};

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Throws TAtlasFileError naming the file and its first bad line unless the
// region index is whole: it ends in a line end, holds a region, has no
// control characters, and every line after the first region opens a region
// with a name or is a country line Name@Key (or a line the EUROPE rule reads).
void CheckRegionIndex(const std::string& fileName, std::string_view text) {
  const std::string damaged = "the atlas file " + fileName + " is damaged";
  // An empty file skips the check of its end, so that it is reported below as holding no region.
  if (!text.empty()) CheckAtlasFileEnd(fileName, text);
  bool open = false;
  std::size_t number = 0;
  for (std::string_view line : SplitLines(text)) {
    ++number;
    auto fail = [&](const std::string& what) {
      throw TAtlasFileError(damaged + ": line " + std::to_string(number) + ": " + what);
    };
    for (char c : line) {
      // The cast matters where char is signed: bytes above 127 would be negative there and would
      // be refused as control characters.
      if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') fail("control characters");
    }
    // Tested before the bracket, as in ParseRegionIndex, so a line such as "[EUROPE]" opens no
    // region in either function. The two must agree on what opens a region.
    if (line.find("EUROPE") != std::string_view::npos) continue;
    if (line.find('[') != std::string_view::npos) {
      if (line.find_first_not_of("[] ") == std::string_view::npos) fail("a region without a name");
      open = true;
    } else if (open && (line.find('@') == std::string_view::npos ||
                        NthField(line, '@', 1).empty() || NthField(line, '@', 2).empty())) {
      fail("not a country line Name@Key" + QuotedLine(line));
    }
  }
  if (!open) throw TAtlasFileError("the atlas file " + fileName + " holds no region");
}

std::shared_ptr<const std::vector<TRegions>> OpenRegionIndex(
    const std::string& fileName, TSharedFileCache<std::vector<TRegions>>& cache) {
  // The check runs inside the loader, so a damaged index throws before it can be kept, and a kept
  // index is neither read nor checked again.
  return cache.Get(fileName, [](const std::string& name) {
    const std::string text = ReadAtlasFileBytes(name);
    CheckRegionIndex(name, text);
    return std::make_shared<const std::vector<TRegions>>(ParseRegionIndex(text));
  });
}

}  // namespace

std::vector<TRegions> ParseRegionIndex(std::string_view text) {
  std::vector<TRegions> regions;
  bool open = false;
  for (std::string_view line : SplitLines(text)) {
    // A line naming EUROPE anywhere is read as the country line "Albania".
    if (line.find("EUROPE") != std::string_view::npos) line = "Albania";
    if (line.find('[') != std::string_view::npos) {
      TRegions region;
      // Brackets are dropped wherever they stand and all else is kept, so "[[Asia]" gives "Asia".
      for (char c : line) {
        if (c != '[' && c != ']') region.Name.push_back(c);
      }
      // The min keeps a shorter name at its own length; resize alone would lengthen it to 50.
      region.Name.resize(std::min(region.Name.size(), kRegionNameLength));
      regions.push_back(std::move(region));
      open = true;
    } else if (open) {
      regions.back().Countries.emplace_back(line);
    }
  }
  return regions;
}

TShortString TownName(std::string_view field) {
  int words = WordCount(field, kBlank);
  if (words < 3) return TShortString(TrimTrailingBlanks(field));
  // The last two words are the coordinates. "Tokyo 9E00 35N41 139E45" has four words, so the cut
  // falls before word 3 and leaves "Tokyo 9E00".
  std::size_t latitudeAt = WordPosition(words - 1, field, kBlank);
  return TShortString(TrimTrailingBlanks(field.substr(0, latitudeAt - 1)));
}

TParsedReal ParseLatLongText(std::string_view word) {
  TParsedReal r;
  if (word.size() > TShortString::MaxLength) return r;
  bool hasLetter = false;
  for (char c : word) hasLetter = hasLetter || kCompass.Contains(c);
  if (!hasLetter) {
    r = ParseRealShort(TShortString(word));
    if (!r.Ok) r.Value = 0;
    return r;
  }

  auto [degreesText, rest] = FirstWords<2>(word, kCompass);
  // Only two digits (minutes) or four (minutes and seconds) may follow the letter, so 41N2 and
  // 41N203 are refused.
  if (rest.size() != 2 && rest.size() != 4) return r;
  TParsedInt degrees = ParseIntShort(TShortString(degreesText));
  TParsedInt minutes = ParseIntShort(TShortString(rest.substr(0, 2)));
  TParsedInt seconds{true, 0};
  if (rest.size() == 4) seconds = ParseIntShort(TShortString(rest.substr(2, 2)));
  if (!degrees.Ok || !minutes.Ok || !seconds.Ok) return r;

  // Packs the parts as decimals: 40N4230 becomes 40 + 0.42 + 0.0030 = 40.4230.
  long double value = degrees.Value + minutes.Value / 100.0L + seconds.Value / 10000.0L;
  auto has = [word](char c) {
    return word.find(c) != std::string_view::npos ||
           word.find(static_cast<char>(c + 32)) != std::string_view::npos;
  };
  // The sign goes on the finished sum, because zero degrees could not carry it: 0W30 must give
  // -0.30.
  if (has('S') || has('W')) value = -value;
  r.Ok = true;
  r.Value = static_cast<double>(value);
  return r;
}

TTownPlace TownPlace(std::string_view line, TMoment moment,
                     std::span<const std::string_view> ruleLines) {
  TTownPlace place;
  std::string_view field = NthField(line, '@', 1).substr(0, kFirstFieldLength);
  place.Name = TownName(field);
  std::string_view extra = NthField(line, '@', 3);
  if (extra != "*") place.Extra = extra;

  for (int i = 0; i < kTrailingBlanks && field.size() > 4 && field.back() == ' '; ++i) {
    field.remove_suffix(1);
  }
  int words = WordCount(field, kControlsAndBlank);
  // The name and the extra field are already set here; coordinates and zone stay NoValue.
  if (words < 3) return place;

  TParsedReal latitude = ParseLatLongText(WordView(words - 1, field, kControlsAndBlank));
  TParsedReal longitude = ParseLatLongText(WordView(words, field, kControlsAndBlank));
  // Coordinates are taken as a pair: one unreadable word leaves both missing, and then Found stays
  // false and the rules below are not applied.
  if (latitude.Ok && longitude.Ok) {
    place.Latitude = latitude.Value;
    place.Longitude = longitude.Value;
  }
  TZoneValue standard = ParseZoneField(WordView(words - 2, field, kControlsAndBlank));
  if (standard.Ok) place.Zone = standard.Zone;

  std::string rules = ZoneRulesOf(NthField(line, '@', 2), ruleLines);
  if (!rules.empty() && place.Longitude != NoValue) {
    // The result replaces the standard zone even when it is NoValue, as it is for an unreadable
    // rule list.
    place.Zone = ZoneAtDate(rules, place.Longitude, moment, place.ZoneKind);
  }
  place.Found = place.Latitude != NoValue;
  return place;
}

// File_ is built from DataFolder_, so DataFolder_ must stay declared before it. An empty folder
// gets no "/", which would turn the current directory into the root.
T_Towns::T_Towns(std::string dataFolder, TAtlasCache& cache)
    : DataFolder_(dataFolder.empty() || dataFolder.back() == '/' ? std::move(dataFolder)
                                                                 : std::move(dataFolder) + "/"),
      Cache_(&cache),
      File_(DataFolder_ + "towns.nd", cache.TownsFiles) {
  ReadRegionIndex();
}

void T_Towns::ReadRegionIndex() {
  // A repeated call picks up a changed index, but the countries and towns already selected stay as
  // they were.
  Regions_ = OpenRegionIndex(DataFolder_ + "towns.ndx", Cache_->RegionIndexes);
}

void T_Towns::SelectRegion(int i) {
  // Only the countries are cleared; the towns and rule lines of the former country stay until
  // SelectCountry runs.
  Countries_.clear();
  if (i < 0 || static_cast<std::size_t>(i) >= Regions_->size()) return;
  for (const std::string& line : (*Regions_)[static_cast<std::size_t>(i)].Countries) {
    Countries_.push_back(TCountryItem{std::string(NthField(line, '@', 1)),
                                      PTString{std::string(NthField(line, '@', 2))}});
  }
}

void T_Towns::SelectCountry(int i) {
  Towns_.clear();
  RuleLines_.clear();
  if (i < 0 || static_cast<std::size_t>(i) >= Countries_.size()) return;
  File_.SeekSection(Countries_[static_cast<std::size_t>(i)].Key.Value);
  while (!File_.EndOfSection()) {
    std::string_view line = File_.ReadLineView();
    // The marker is consumed and goes into neither list. Without one, the first loop reads to the
    // end of the section and no rule lines are left.
    if (line == "[$TIME]") break;
    if (!IsSkippedAmongTowns(line)) Towns_.push_back(line);
  }
  while (!File_.EndOfSection()) RuleLines_.push_back(File_.ReadLineView());
}

}  // namespace ormi
