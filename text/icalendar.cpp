#include "text/icalendar.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <set>

namespace ormi {

namespace {

constexpr int MaxLineOctets = 75;
constexpr long double MomentJulianDayOffset = 2415020.0L;
constexpr long double DaysPerCentury = 36525.0L;
// Far beyond the years 1..9999, and small enough for the seconds to fit.
constexpr long double MomentLimit = 1.0e6L;

// The Gregorian date of a Julian day number (the day that begins at its
// midnight), for day numbers of any sign.
void GregorianDate(std::int64_t jdn, TUtcDateTime& out) {
  // Shifted by whole 400-year cycles (146097 days) so the integer formula
  // works on positive numbers.
  std::int64_t cycles = 0;
  while (jdn < 0) {
    jdn += 146097;
    --cycles;
  }
  const std::int64_t f = jdn + 1401 + (((4 * jdn + 274277) / 146097) * 3) / 4 - 38;
  const std::int64_t e = 4 * f + 3;
  const std::int64_t g = (e % 1461) / 4;
  const std::int64_t h = 5 * g + 2;
  out.Day = static_cast<int>((h % 153) / 5 + 1);
  out.Month = static_cast<int>((h / 153 + 2) % 12 + 1);
  out.Year = static_cast<int>(e / 1461 - 4716 + (12 + 2 - out.Month) / 12 + 400 * cycles);
}

void AppendLine(std::string& out, std::string_view line) { out += FoldIcsLine(line); }

void AppendProperty(std::string& out, std::string_view name, std::string_view value) {
  std::string line(name);
  line += ':';
  line += value;
  AppendLine(out, line);
}

}  // namespace

TUtcDateTime UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

TUtcDateTime UtcDateTimeOf(TMoment t, int unitSeconds) {
  if (t == NoValue || !std::isfinite(t) || std::fabs(static_cast<long double>(t)) > MomentLimit)
    throw TICalendarError("an event has no moment that a calendar can hold");
  const std::int64_t unit = unitSeconds > 1 ? unitSeconds : 1;
  // Seconds from the midnight that begins Julian day number 0.
  const long double seconds = (MomentJulianDayOffset + 0.5L + t * DaysPerCentury) * 86400.0L;
  const std::int64_t rounded = std::llround(seconds / unit) * unit;
  std::int64_t days = rounded / 86400;
  std::int64_t ofDay = rounded % 86400;
  if (ofDay < 0) {
    ofDay += 86400;
    --days;
  }
  TUtcDateTime out;
  GregorianDate(days, out);
  out.Hour = static_cast<int>(ofDay / 3600);
  out.Minute = static_cast<int>(ofDay / 60 % 60);
  out.Second = static_cast<int>(ofDay % 60);
  return out;
}

std::string IcsDateTimeText(const TUtcDateTime& t) {
  if (t.Year < 1 || t.Year > 9999) {
    // Years before 1 in the historical count: 0 is 1 BC.
    const std::string year =
        t.Year < 1 ? std::to_string(1 - t.Year) + " BC" : std::to_string(t.Year);
    throw TICalendarError("the year " + year +
                          " is outside the years 1 to 9999 that an iCalendar date can hold");
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02dZ", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second);
  return buffer;
}

std::string EscapeIcsText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
      case ';':
      case ',':
        out += '\\';
        out += c;
        break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if ((static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) || c == '\t') out += c;
        break;
    }
  }
  return out;
}

std::string FoldIcsLine(std::string_view line) {
  std::string out;
  out.reserve(line.size() + line.size() / 64 * 3 + 2);
  std::size_t limit = MaxLineOctets;  // the first line's room; later lines lose one to the blank
  while (line.size() > limit) {
    std::size_t cut = limit;
    // Back to the first byte of a UTF-8 sequence (continuation bytes are
    // 10xxxxxx); a run without one is cut where it stands.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = limit;
    out += line.substr(0, cut);
    out += "\r\n ";
    line.remove_prefix(cut);
    limit = MaxLineOctets - 1;
  }
  out += line;
  out += "\r\n";
  return out;
}

std::string WriteICalendar(const TIcsCalendar& calendar, const TUtcDateTime& stamp) {
  const std::string dtStamp = IcsDateTimeText(stamp);
  std::string out;
  out.reserve(256 + calendar.Events.size() * 240);
  AppendLine(out, "BEGIN:VCALENDAR");
  AppendLine(out, "PRODID:-//ormi_natal_calend//Personal Calendar//EN");
  AppendLine(out, "VERSION:2.0");
  AppendLine(out, "CALSCALE:GREGORIAN");
  AppendLine(out, "METHOD:PUBLISH");
  AppendProperty(out, "NAME", EscapeIcsText(calendar.Name));
  AppendProperty(out, "X-WR-CALNAME", EscapeIcsText(calendar.Name));
  if (!calendar.RefreshInterval.empty()) {
    AppendProperty(out, "REFRESH-INTERVAL;VALUE=DURATION", calendar.RefreshInterval);
    AppendProperty(out, "X-PUBLISHED-TTL", calendar.RefreshInterval);
  }
  std::set<std::string_view> written;
  for (const TIcsEvent& e : calendar.Events) {
    if (!written.insert(e.Uid).second) continue;
    const TUtcDateTime start = UtcDateTimeOf(e.Start, 60);
    const std::string startText = IcsDateTimeText(start);
    AppendLine(out, "BEGIN:VEVENT");
    AppendProperty(out, "UID", EscapeIcsText(e.Uid));
    AppendProperty(out, "DTSTAMP", dtStamp);
    AppendProperty(out, "DTSTART", startText);
    // A DTEND must be later than DTSTART; without one a timed event ends
    // where it starts (RFC 5545 3.6.1), which every client reads as an
    // instant, where some refuse a zero DURATION.
    const std::string endText =
        e.End == NoValue ? std::string{} : IcsDateTimeText(UtcDateTimeOf(e.End, 60));
    if (!endText.empty() && endText > startText) AppendProperty(out, "DTEND", endText);
    AppendProperty(out, "SUMMARY", EscapeIcsText(e.Summary));
    if (!e.Description.empty()) AppendProperty(out, "DESCRIPTION", EscapeIcsText(e.Description));
    if (!e.Category.empty()) AppendProperty(out, "CATEGORIES", EscapeIcsText(e.Category));
    AppendLine(out, "TRANSP:TRANSPARENT");
    AppendLine(out, "END:VEVENT");
  }
  AppendLine(out, "END:VCALENDAR");
  return out;
}

}  // namespace ormi
