#include "atlas/zones.h"

#include <algorithm>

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
  if (text.size() > ShortString::MaxLength) return false;
  TParsedInt n = ParseIntShort(ShortString(text));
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
};

bool ReadChange(std::string_view entry, double longitude, TZoneChange& change) {
  auto [date, code] = FirstWords<2>(entry, kBlank);
  change.Zone = ParseZoneCode(code, longitude);
  if (!change.Zone.Ok) return false;
  auto [month, day, year] = FirstWords<3>(date, kSlash);
  return ReadInt(month, change.Month) && ReadInt(day, change.Day) && ReadInt(year, change.Year);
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

}  // namespace ormi
