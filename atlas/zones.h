#pragma once
// A town's time-zone history: zone words, zone codes, rule lists and the zone
// in force at a moment. All zones are packed hours (H.MM), east positive.
#include <span>
#include <string>
#include <string_view>

#include "util/moment.h"

namespace ormi {

// Zone kinds of a zone code's two letters.
enum : int {
  ZoneKindStandard = 0,      // ST (and any unknown letters)
  ZoneKindSummer = 1,        // SZ: one hour ahead
  ZoneKindAdvanced = 2,      // AR: one hour ahead
  ZoneKindDoubleSummer = 3,  // DZ: two hours ahead
  ZoneKindLocalMean = 4,     // LM: the mean time of the town's longitude
};

struct TZoneValue {
  bool Ok = false;
  double Zone = NoValue;  // packed hours
  int Kind = ZoneKindStandard;
};

// A zone word: hours, E or W (either case), minutes, as in 5W30 or 1E00.
// Zone = hours + minutes / 100, negative for W. Kind is always standard.
TZoneValue ParseZoneField(std::string_view word);

// A zone code: a zone word followed by two kind letters (5W00SZ is -4.00,
// kind 1). LM replaces the word's value by the mean time of `longitude`
// (packed degrees); without a known longitude an LM code is unreadable.
TZoneValue ParseZoneCode(std::string_view code, double longitude);

// The rule list of a town's rule field: the field itself, or for a reference
// such as TIME3 (blanks and case ignored) the text after the first '=' of the
// first rule line containing "TIME3=", up to a second '=' (empty when no line
// matches).
std::string ZoneRulesOf(std::string_view ruleField, std::span<const std::string_view> ruleLines);

// The zone in force at `moment` by a rule list "code, m/d/yyyy code, ...": the
// last change dated strictly before the moment (each change takes effect at
// noon of its date), else the first entry's zone. NoValue when any entry is
// unreadable. `kind` is set from the change that applies or from the first
// entry when the list has several entries, and left unchanged otherwise.
double ZoneAtDate(std::string_view ruleList, double longitude, TMoment moment, int& kind);

// How a civil time stands to a change of the clock (as cctz names them):
// once, never (the clock jumped over it) or twice (the clock went back over it).
enum class TCivilKind { Unique, Skipped, Repeated };

// The zone of a birth at a civil date and time by a rule list. A change is
// written on the date before the day whose noon first has its zone, so it
// came between noon of its date and noon of the next day: a birth in that
// window lies near a change. When the change's entry carries its moment (a
// third word, the universal time as YYYY-MM-DDTHH:MMZ, which readers of
// the date and code alone pass over), the zone is the one in force at the
// birth: in a gap the zone before the change (the time as the old clock
// would have shown it), in an overlap the first of the two readings, the
// zone before the change. Otherwise the zone is the one at local noon.
struct TBirthZone {
  double Zone = NoValue;  // packed; NoValue when the list is unreadable
  bool NearChange = false;
  bool HourKnown = false;  // the change's moment is in the list
  TCivilKind Kind = TCivilKind::Unique;
  double Before = NoValue, After = NoValue;  // the zones around the change
  int Year = 0, Month = 0, Day = 0;          // the change's written date
  TMoment Moment = 0;                        // the change, when HourKnown
};
TBirthZone BirthZone(std::string_view ruleList, double longitude, int year, int month, int day,
                     double packedTime);

}  // namespace ormi
