#pragma once
// An iCalendar (RFC 5545) writer for published calendars of timed events:
// one VCALENDAR with a VEVENT per event, UTC times, TEXT values escaped,
// content lines folded at 75 octets and ended by CRLF.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/moment.h"

namespace ormi {

// A date and time on the Gregorian calendar (proleptic before 1582 October
// 15), universal time.
struct TUtcDateTime {
  int Year = 1970;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  bool operator==(const TUtcDateTime&) const = default;
};

// The system clock's date and time.
TUtcDateTime UtcNow();

// A moment rounded to the nearest whole unitSeconds (1 or 60), the rounding
// carried into the date. Throws TICalendarError for NoValue or a moment
// that is not finite.
TUtcDateTime UtcDateTimeOf(TMoment t, int unitSeconds = 1);

// What the iCalendar format cannot hold: a year outside 1..9999 or a moment
// that is missing.
struct TICalendarError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "20240603T140512Z"; throws TICalendarError for a year outside 1..9999.
std::string IcsDateTimeText(const TUtcDateTime& t);

struct TIcsEvent {
  std::string Uid;
  TMoment Start = NoValue;
  TMoment End = NoValue;  // NoValue (or not after Start): the event has no duration
  std::string Summary;
  std::string Category;
  std::string Description;  // DESCRIPTION; left out when empty
};

struct TIcsCalendar {
  std::string Name;  // the calendar's display name (NAME and X-WR-CALNAME)
  // For a subscribed calendar, how often a client should fetch it again
  // ("PT12H", REFRESH-INTERVAL and X-PUBLISHED-TTL); empty for a file.
  std::string RefreshInterval;
  std::vector<TIcsEvent> Events;
};

// A TEXT value: backslash, semicolon and comma escaped with a backslash, a
// line break (CRLF, LF or CR) as "\n", other control characters but the tab
// left out.
std::string EscapeIcsText(std::string_view text);

// One content line folded into lines of at most 75 octets, each ended by
// CRLF; a continuation line starts with a blank. A fold never splits a UTF-8
// sequence.
std::string FoldIcsLine(std::string_view line);

// The whole calendar: PRODID, VERSION 2.0, CALSCALE GREGORIAN, METHOD
// PUBLISH, the name, the refresh interval when given, and per event UID,
// DTSTAMP (the stamp), DTSTART, DTEND when the event lasts, SUMMARY and
// CATEGORIES. Times are written to the minute (the moments rounded to the
// nearest one); an event without length, or one that ends within its
// starting minute, has no DTEND, so it is an instant at its start. Events
// whose UID was already written are left out. Throws TICalendarError when
// a time cannot be written.
std::string WriteICalendar(const TIcsCalendar& calendar, const TUtcDateTime& stamp);

}  // namespace ormi
