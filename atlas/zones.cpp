#include "atlas/zones.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "atlas/fields.h"
#include "util/short_string.h"

namespace ormi {

namespace {

const TCharSet kEastWest{'E', 'W', 'e', 'w'};
const TCharSet kBlank{' '};
const TCharSet kSlash{'/'};

bool ReadInt(std::string_view text, int& value) {
  // Plain digits, as the atlas writes them, are read directly; anything else
  // (signs, blanks, bad characters) goes the general way.
  if (!text.empty() && text.size() <= 9) {
    int n = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
    if (i == text.size()) {
      value = n;
      return true;
    }
  }
  if (text.size() > TShortString::MaxLength) return false;
  TParsedInt n = ParseIntShort(TShortString(text));
  value = n.Value;
  return n.Ok;
}

}  // namespace

TZoneValue ParseZoneField(std::string_view word) {
  TZoneValue r;
  bool east = false, west = false;
  for (char c : word) {
    east = east || c == 'E' || c == 'e';
    west = west || c == 'W' || c == 'w';
  }
  if (!east && !west) return r;
  int hours = 0, minutes = 0;
  auto [hoursText, minutesText] = FirstWords<2>(word, kEastWest);
  if (!ReadInt(hoursText, hours) || !ReadInt(minutesText, minutes)) {
    return r;
  }
  long double zone = hours + minutes / 100.0L;
  if (west) zone = -zone;
  r.Ok = true;
  r.Zone = static_cast<double>(zone);
  return r;
}

TZoneValue ParseZoneCode(std::string_view code, double longitude) {
  TZoneValue r;
  if (code.size() <= 2) return r;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  char k1 = upper(code[code.size() - 2]), k2 = upper(code.back());
  TZoneValue word = ParseZoneField(code.substr(0, code.size() - 2));
  if (!word.Ok) return r;
  long double zone = word.Zone;
  int kind = ZoneKindStandard;
  if (k1 == 'S' && k2 == 'Z') {
    kind = ZoneKindSummer;
    zone += 1;
  } else if (k1 == 'A' && k2 == 'R') {
    kind = ZoneKindAdvanced;
    zone += 1;
  } else if (k1 == 'D' && k2 == 'Z') {
    kind = ZoneKindDoubleSummer;
    zone += 2;
  } else if (k1 == 'L' && k2 == 'M') {
    // The mean time of a missing longitude would be a meaningless number.
    if (longitude == NoValue) return r;
    kind = ZoneKindLocalMean;
    zone = DecimalToPacked(PackedToDecimal(longitude) / 15);
  }
  r.Ok = true;
  r.Zone = static_cast<double>(zone);
  r.Kind = kind;
  return r;
}

std::string ZoneRulesOf(std::string_view ruleField, std::span<const std::string_view> ruleLines) {
  std::string ref;
  for (char c : ruleField) {
    if (c != ' ') ref += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  if (ref.find("TIME") == std::string::npos) return std::string(ruleField);
  // The first line containing ref + "=". The needle's only '=' is its last
  // character, so a match ends at one of the line's '=' (usually its only one).
  for (std::string_view l : ruleLines) {
    for (std::size_t eq = l.find('='); eq != std::string_view::npos; eq = l.find('=', eq + 1)) {
      if (eq >= ref.size() && l.substr(eq - ref.size(), ref.size()) == ref) {
        return std::string(NthField(l, '=', 2));
      }
    }
  }
  return {};
}

namespace {

// One change of a rule list: the zone in force from noon of its date.
struct TZoneChange {
  int Year = 0, Month = 0, Day = 0;
  TZoneValue Zone;
  bool HasMoment = false;
  TMoment Moment = 0;
};

// YYYY-MM-DDTHH:MMZ as a moment.
bool ReadUtWord(std::string_view word, TMoment& moment) {
  if (word.size() != 17 || word[4] != '-' || word[7] != '-' || word[10] != 'T' || word[13] != ':' ||
      word[16] != 'Z') {
    return false;
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (!ReadInt(word.substr(0, 4), y) || !ReadInt(word.substr(5, 2), mo) ||
      !ReadInt(word.substr(8, 2), d) || !ReadInt(word.substr(11, 2), h) ||
      !ReadInt(word.substr(14, 2), mi) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 ||
      mi > 59) {
    return false;
  }
  moment = DateToMoment(y, mo, d, h + mi / 60.0);
  return true;
}

bool ReadChange(std::string_view entry, double longitude, TZoneChange& change) {
  auto [date, code, ut] = FirstWords<3>(entry, kBlank);
  change.Zone = ParseZoneCode(code, longitude);
  if (!change.Zone.Ok) return false;
  change.HasMoment = !ut.empty() && ReadUtWord(ut, change.Moment);
  auto [month, day, year] = FirstWords<3>(date, kSlash);
  return ReadInt(month, change.Month) && ReadInt(day, change.Day) && ReadInt(year, change.Year);
}

// The first entry and the changes of a list; false when any is unreadable.
bool ReadRuleList(std::string_view ruleList, double longitude, TZoneValue& initial,
                  std::vector<TZoneChange>& changes) {
  std::size_t comma = ruleList.find(',');
  std::string first;
  for (char c : ruleList.substr(0, comma)) {
    if (c != ' ') first += c;
  }
  initial = ParseZoneCode(first, longitude);
  if (!initial.Ok) return false;
  if (comma == std::string_view::npos) return true;
  for (std::string_view rest = ruleList.substr(comma + 1);;) {
    std::size_t next = rest.find(',');
    if (!ReadChange(rest.substr(0, next), longitude, changes.emplace_back())) return false;
    if (next == std::string_view::npos) return true;
    rest.remove_prefix(next + 1);
  }
}

}  // namespace

double ZoneAtDate(std::string_view ruleList, double longitude, TMoment moment, int& kind) {
  std::size_t comma = ruleList.find(',');
  std::string first;
  for (char c : ruleList.substr(0, comma)) {
    if (c != ' ') first += c;
  }
  TZoneValue initial = ParseZoneCode(first, longitude);
  if (!initial.Ok) return NoValue;
  if (comma == std::string_view::npos) return initial.Zone;

  // Every entry must be readable, so the whole list is read first.
  std::vector<TZoneChange> changes;
  changes.reserve(static_cast<std::size_t>(std::count(ruleList.begin(), ruleList.end(), ',')));
  for (std::string_view rest = ruleList.substr(comma + 1);;) {
    std::size_t next = rest.find(',');
    if (!ReadChange(rest.substr(0, next), longitude, changes.emplace_back())) return NoValue;
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  // From the last change down, the first dated strictly before the moment
  // applies (a change's moment is noon of its date); else the first entry.
  TZoneValue found = initial;
  for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
    if (DateToMoment(c->Year, c->Month, c->Day, 12.0) < moment) {
      found = c->Zone;
      break;
    }
  }
  kind = found.Kind;
  return found.Zone;
}

TBirthZone BirthZone(std::string_view ruleList, double longitude, int year, int month, int day,
                     double packedTime) {
  TBirthZone r;
  int kind = 0;
  r.Zone = ZoneAtDate(ruleList, longitude, DateToMoment(year, month, day, 12.0), kind);
  TZoneValue initial;
  std::vector<TZoneChange> changes;
  if (r.Zone == NoValue || !ReadRuleList(ruleList, longitude, initial, changes)) return r;
  // The window of a change written on date W runs from noon of W to noon
  // of the next day: a morning birth may lie in the window of the day
  // before, an afternoon birth in that of its own date.
  const double hours = PackedToDecimal(packedTime);
  const TMoment birthDay = DateToMoment(year, month, day, 0);
  const TMoment windowDate = hours < 12 ? birthDay - DayInCenturies : birthDay;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const TZoneChange& c = changes[i];
    if (std::fabs(DateToMoment(c.Year, c.Month, c.Day, 0) - windowDate) > DayInCenturies / 100) {
      continue;
    }
    r.Before = i == 0 ? initial.Zone : changes[i - 1].Zone.Zone;
    r.After = c.Zone.Zone;
    if (r.Before == r.After) continue;
    r.NearChange = true;
    r.Year = c.Year;
    r.Month = c.Month;
    r.Day = c.Day;
    if (!c.HasMoment) break;
    r.HourKnown = true;
    r.Moment = c.Moment;
    // The birth and the change on either clock, in whole minutes from the
    // birth day's midnight (the list gives the change to the minute).
    const double minute = DayInCenturies / 1440;
    const long local = std::lround(hours * 60);
    const long change = std::lround((c.Moment - birthDay) / minute);
    const long onOld = change + std::lround(PackedToDecimal(r.Before) * 60);
    const long onNew = change + std::lround(PackedToDecimal(r.After) * 60);
    const long early = std::min(onOld, onNew), late = std::max(onOld, onNew);
    if (local < early) {
      r.Zone = r.Before;
    } else if (local >= late) {
      r.Zone = r.After;
    } else {
      r.Kind = onNew > onOld ? TCivilKind::Skipped : TCivilKind::Repeated;
      r.Zone = r.Before;
    }
    break;
  }
  return r;
}

}  // namespace ormi
