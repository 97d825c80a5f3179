#pragma once
// The month's calendar as a list: the entries the month table shows (the
// visible events, the void-of-course marks and the Moon's phase changes of
// the calendar month's local days) with their plain-language descriptions,
// and the two outputs made of it, the iCalendar file and the readable lines
// of the list beside the picture.
#include <string>
#include <string_view>
#include <vector>

#include "calendar/month_grid.h"
#include "month/month_events.h"
#include "text/icalendar.h"
#include "util/moment.h"

namespace ormi {

enum class TListedKind {
  Aspect,
  Ingress,
  Station,
  VoidOfCourse,
  MoonPhase,
  Eclipse,
  Retrograde,
  TransitSpan
};

// "Aspect", "Ingress", "Station", "Void of course", "Moon phase", "Eclipse",
// "Retrograde", "Transit span".
std::string_view ListedCategory(TListedKind kind);

struct TListedEvent {
  TListedKind Kind = TListedKind::Aspect;
  TMoment Start = NoValue;  // universal time
  TMoment End = NoValue;    // a period's end (void of course, retrograde, span), else NoValue
  // A transit span's entry into the orb, when it lies before Start (the
  // span's row stands at its first moment in the month); else NoValue.
  TMoment PeriodStart = NoValue;
  TCalendarDate Local;      // Start in the current zone
  std::string Description;  // "Moon trine natal Venus"
  // How far Start may be from the sky's, seconds (NoValue: no bound known).
  double UncertaintySeconds = NoValue;
  // The same for the same entry of another calculation: kind, bodies,
  // charts, aspect, sign or house, and the start rounded to the minute.
  std::string Key;
};

// The entries of the calendar month's local days in the order of their
// moments (the day cells' lines without the day numbers): every visible
// event; after a Moon aspect that begins a void-of-course period, when the
// reading asks for them, the period, which ends at the Moon's next sign
// ingress in the list (its next ingress into a house when no sign ingress
// follows before another Moon aspect); and the phase changes, the eclipses
// (at their greatest) and the parts of the retrograde cycles that begin on
// those days (pre-retrograde shadow, retrograde, post-retrograde shadow, each
// a period), and the transit spans at their first moment on those days (a
// period from the entry into the orb to the exit), when the reading asks
// for them.
std::vector<TListedEvent> ListMonthEvents(const TMonthEvents& events,
                                          const std::vector<TDayPhase>& phaseChanges);
// The same with the phase changes of the month-start chart's place
// (MonthPhaseChanges).
std::vector<TListedEvent> ListMonthEvents(const TMonthEvents& events);

// "Personal Calendar Oct 2006": the month as the month list names it.
std::string MonthCalendarName(const TFormReading& reading);

// The file name of a calendar from its display name, the one scheme of the
// page's and the API's downloads: "Personal Calendar Oct 2006" gives
// "personal-calendar-oct-2006.ics" (letters lowered, every other run of
// characters but digits a single '-'; "calendar.ics" when nothing is left).
std::string CalendarFileName(std::string_view calendarName);

// The moment an entry's time names on the page: t moved to the minute the
// page shows in the zone (decimal hours, east positive), rounded as the
// page rounds it, so a calendar client shows the page's minute.
TMoment PageMinute(double zoneHours, TMoment t);

// What sets one person's calculation apart from another's in its UIDs: 16
// hex digits of a hash of the birth data, the position options and the
// current zone. The same for every month of the same values.
std::string ReadingIdentity(const TFormReading& reading);

// The month's entries as calendar events: UID (the entry's key, the
// reading's identity and the program's domain), start and end at the
// page's minutes, summary and category.
void AppendIcsEvents(const TFormReading& reading, const std::vector<TListedEvent>& listed,
                     std::vector<TIcsEvent>& out);

// The month's calendar as an iCalendar file: one VEVENT per entry, the
// stamp as DTSTAMP. Throws TICalendarError when an entry lies outside the
// years 1..9999 of the Gregorian calendar.
std::string MonthCalendarIcs(const TFormReading& reading, const std::vector<TListedEvent>& listed,
                             const TUtcDateTime& stamp);
std::string MonthCalendarIcs(const TMonthEvents& events, const TUtcDateTime& stamp);

// One line of the readable list: "Tue 3, 02:05 PM Moon trine natal Venus".
struct TReadableLine {
  int Day = 0;              // day of the month, local
  std::string DayText;      // "Tue 3"
  std::string Time;         // "02:05 PM", the calendar's clock
  std::string Description;  // "Moon trine natal Venus"
  std::string Uncertainty;  // "about +-2 min" above half a minute, else empty
  std::string Text;         // the three together, and the uncertainty in brackets
};

// The readable list's lines, one per entry in the entries' order.
std::vector<TReadableLine> MonthReadableLines(const TFormReading& reading,
                                              const std::vector<TListedEvent>& listed);
std::vector<TReadableLine> MonthReadableLines(const TMonthEvents& events);

}  // namespace ormi
