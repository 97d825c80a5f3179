#include "atlas/zones.h"

#include "atlas/fields.h"
#include "util/short_string.h"

namespace ormi {

namespace {

const TCharSet kEastWest{'E', 'W', 'e', 'w'};
const TCharSet kBlank{' '};
const TCharSet kSlash{'/'};

bool ReadInt(std::string_view text, int& value) {
  if (text.size() > ShortString::MaxLength) return false;
  TParsedInt n = ParseIntShort(ShortString(text));
  value = n.Value;
  return n.Ok;
}

bool HasChar(std::string_view text, char a, char b) {
  return text.find(a) != std::string_view::npos || text.find(b) != std::string_view::npos;
}

}  // namespace

TZoneValue ParseZoneField(std::string_view word) {
  TZoneValue r;
  if (!HasChar(word, 'E', 'e') && !HasChar(word, 'W', 'w')) return r;
  int hours = 0, minutes = 0;
  if (!ReadInt(WordView(1, word, kEastWest), hours) ||
      !ReadInt(WordView(2, word, kEastWest), minutes)) {
    return r;
  }
  long double zone = hours + minutes / 100.0L;
  if (HasChar(word, 'W', 'w')) zone = -zone;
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

std::string ZoneRulesOf(std::string_view ruleField, const std::vector<std::string>& ruleLines) {
  std::string ref;
  for (char c : ruleField) {
    if (c != ' ') ref += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  if (ref.find("TIME") == std::string::npos) return std::string(ruleField);
  // The first line containing ref + "=". The needle's only '=' is its last
  // character, so a match ends at one of the line's '=' (usually its only one).
  for (const std::string& line : ruleLines) {
    std::string_view l = line;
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
  TMoment Moment = NoValue;
  TZoneValue Zone;
};

bool ReadChange(std::string_view entry, double longitude, TZoneChange& change) {
  change.Zone = ParseZoneCode(WordView(2, entry, kBlank), longitude);
  if (!change.Zone.Ok) return false;
  std::string_view date = WordView(1, entry, kBlank);
  int month = 0, day = 0, year = 0;
  if (!ReadInt(WordView(1, date, kSlash), month) || !ReadInt(WordView(2, date, kSlash), day) ||
      !ReadInt(WordView(3, date, kSlash), year)) {
    return false;
  }
  change.Moment = DateToMoment(year, month, day, 12.0);
  return true;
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

  // Every entry must be readable, so the whole list is read before the
  // latest change before the moment is chosen.
  TZoneValue found = initial;
  std::string_view rest = ruleList.substr(comma + 1);
  while (true) {
    std::size_t next = rest.find(',');
    TZoneChange change;
    if (!ReadChange(rest.substr(0, next), longitude, change)) return NoValue;
    // Scanning from the last entry down, the first change strictly before the
    // moment applies: in file order that is the last such change.
    if (change.Moment < moment) {
      found = change.Zone;
    }
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  kind = found.Kind;
  return found.Zone;
}

}  // namespace ormi
