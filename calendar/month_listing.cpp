/*
 * Turns the results of a month's search into one list ordered by start time, then renders that
 * list as iCalendar text or as readable lines. Searched events keep their given order, while phase
 * changes, eclipses, retrograde phases and transit spans are gathered apart, sorted and merged in.
 * Each entry carries a key made from its moment and its bodies or kind, and the export joins this
 * key to a hash of the reading to form the event's Uid. Both renderers take the same list, so it
 * can be built once and used for both. Zones arrive as packed hours and are converted to decimal
 * hours before any arithmetic.
 */
#include "calendar/month_listing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "astro/chart_record.h"
#include "calendar/calendar_picture.h"
#include "search/uncertainty.h"
#include "search/void_of_course.h"
#include "text/description.h"
#include "text/names.h"
#include "util/rounding.h"
#include "util/texts.h"

namespace ormi {

namespace {

constexpr std::string_view UidDomain = "@ormi-natal-calend";

// Any kind other than ingress and station counts as an aspect, the same default EventKey uses, so
// category and key agree.
TListedKind KindOf(const TSingleEvent& e) {
  switch (e.Kind) {
    case ekIngress:
      return TListedKind::Ingress;
    case ekStation:
      return TListedKind::Station;
    default:
      return TListedKind::Aspect;
  }
}

// The start minute of a key, "20061007T1405Z" (any year, unlike the
// calendar's dates).
std::string MinuteText(TMoment t) {
  // The width of 4 is a minimum: year 812 gives "0812", and a longer year takes more room.
  const TUtcDateTime m = UtcDateTimeOf(t, 60);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02dZ", m.Year, m.Month, m.Day, m.Hour,
                m.Minute);
  return buffer;
}

// The prefix keeps the two charts apart: slot 1 is "n1" in the natal chart and "t1" in any other.
std::string BodyKey(std::uint8_t chart, int slot) {
  return (chart == NatalChartSource ? "n" : "t") + std::to_string(slot);
}

// Members are written in ascending order, so equal sets give equal text: tag 'h' with members 1
// and 4 gives "-h1-h4". An empty set adds nothing.
std::string MembersKey(char tag, const TPointSet& set) {
  std::string s;
  for (int k = 1; k <= 12; ++k)
    if (set.Has(k)) {
      s += '-';
      s += tag;
      s += std::to_string(k);
    }
  return s;
}

// The key is the start minute, the kind and what tells apart events of that kind in the same
// minute. An aspect numbered 3 from transiting slot 1 to natal slot 0 gives
// "20061007T1405Z-aspect-t1-3-n0". Changing this format changes the Uid of exported events.
std::string EventKey(const TSingleEvent& e) {
  std::string key = MinuteText(e.Moment);
  const std::string body1 = BodyKey(e.Chart1, e.Body1);
  switch (e.Kind) {
    case ekIngress:
      key += "-ingress-" + body1 + MembersKey('s', e.IngressPart.SignSet) +
             MembersKey('h', e.IngressPart.HouseSet);
      // The letter follows the whole house list and names the chart the houses come from, as in
      // "-h4n". A pure sign ingress has no such letter.
      if (!e.IngressPart.HouseSet.Empty()) key += e.IngressPart.HouseSource == 0 ? "n" : "t";
      break;
    case ekStation:
      key += "-station-" + body1;
      if (e.StationPart.Stations.Has(StationDirect)) key += "-direct";
      if (e.StationPart.Stations.Has(StationRetrograde)) key += "-retrograde";
      break;
    default:
      key += "-aspect-" + body1 + "-" + std::to_string(e.AspectPart.Aspect) + "-" +
             BodyKey(e.AspectPart.Chart2, e.AspectPart.Body2);
      break;
  }
  return key;
}

// The end of the void-of-course period that event j begins: the Moon's
// next sign ingress, or its first ingress into a house when another Moon
// aspect (or the list's end) comes before a sign ingress.
TMoment VoidOfCourseEnd(const std::vector<TMonthEvent>& events, std::size_t j) {
  // Needs the events in time order. With a house ingress at 10:00 and a sign ingress at 14:00 the
  // result is 14:00; a Moon aspect at 12:00 stops the scan first and leaves 10:00. With no Moon
  // ingress before the stop the result is NoValue.
  TMoment firstIngress = NoValue;
  for (std::size_t k = j + 1; k < events.size(); ++k) {
    const TSingleEvent& e = events[k].Event;
    if (IsMoonAspect(e)) break;
    if (!IsMoonIngress(e)) continue;
    if (!e.IngressPart.SignSet.Empty()) return e.Moment;
    if (firstIngress == NoValue) firstIngress = e.Moment;
  }
  return firstIngress;
}

// Shifts the moment by the zone and reads the date off the shifted value. The zone must already be
// in decimal hours, not packed.
TCalendarDate LocalDate(TMoment t, double zoneHours) {
  return MomentToDate(t + zoneHours * HourInCenturies);
}

std::string DayText(int year, int month, int day) {
  return std::string(WeekdayNames[std::size_t(WeekdayOf(year, month, day))]) + " " +
         std::to_string(day);
}

std::string TimeText(double zoneHours, TMoment t) {
  return std::string(TimeOfDayText(zoneHours, t).view());
}

// "3 Feb", the local date of t, with the year when it is not `year`.
std::string DateText(TMoment t, double zone, int year) {
  const TCalendarDate d = LocalDate(t, zone);
  std::string s = std::to_string(d.Day) + " " + MonthItemText(d.Month);
  if (d.Year != year) s += " " + std::to_string(d.Year);
  return s;
}

// When a period that begins on the local day `start` ends: the time on the
// same day, "Sat 15, 06:46 AM" in the same month, else with the month (and
// the year when it differs).
std::string UntilText(const TCalendarDate& start, TMoment end, double zone) {
  const TCalendarDate e = LocalDate(end, zone);
  std::string until = TimeText(zone, end);
  // For a start on 15 January 2011, an end on 2 February gives "Wed 2 Feb, " and the time. Another
  // year also brings in the month, even when the month number is the same.
  if (e.Year == start.Year && e.Month == start.Month && e.Day == start.Day) return until;
  std::string day = DayText(e.Year, e.Month, e.Day);
  if (e.Year != start.Year || e.Month != start.Month) day += " " + MonthItemText(e.Month);
  if (e.Year != start.Year) day += " " + std::to_string(e.Year);
  return day + ", " + until;
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run. A value outside the
// enumeration gives an empty view.
std::string_view ListedCategory(TListedKind kind) {
  switch (kind) {
    case TListedKind::Aspect:
      return "Aspect";
    case TListedKind::Ingress:
      return "Ingress";
    case TListedKind::Station:
      return "Station";
    case TListedKind::VoidOfCourse:
      return "Void of course";
    case TListedKind::MoonPhase:
      return "Moon phase";
    case TListedKind::Eclipse:
      return "Eclipse";
    case TListedKind::Retrograde:
      return "Retrograde";
    case TListedKind::TransitSpan:
      return "Transit span";
  }
  return {};
}

namespace {

// The calendar month of a listing and its current zone.
struct TListedMonth {
  double Zone;   // hours, east positive
  int DateYear;  // the year as the days' dates number it (a typed year 0 is 1 BC, -1)
  int Month;     // 1..12

  // The year is read back from noon of the 1st, so that Holds compares it with local dates
  // numbered in the same way; the typed year would not match for year 0.
  explicit TListedMonth(const TFormReading& r)
      : Zone(PackedToDecimal(r.CurrentZone)),
        DateYear(MomentToDate(DateToMoment(r.CalendarYear, r.CalendarMonth, 1, 12.0)).Year),
        Month(r.CalendarMonth) {}
  bool Holds(const TCalendarDate& d) const { return d.Year == DateYear && d.Month == Month; }
};

// The visible searched events of the month and the void-of-course periods
// they begin, in the list's order.
std::vector<TListedEvent> ListSearchedEvents(const TMonthEvents& events,
                                             const TListedMonth& month) {
  // One event can give two entries with the same start: itself, then the void-of-course period it
  // begins.
  const bool voidOfCourse = events.Reading.Phenomena.VoidOfCourse;
  std::vector<TListedEvent> listed;
  for (std::size_t j = 0; j < events.Events.size(); ++j) {
    const TMonthEvent& m = events.Events[j];
    // Events outside the month are skipped only as entries. VoidOfCourseEnd still gets the full
    // list, so a period that begins on the last day can find its end in the next month.
    if (m.Event.Moment == NoValue || !month.Holds(m.Local)) continue;
    if (m.Visible) {
      TListedEvent l;
      l.Kind = KindOf(m.Event);
      l.Start = m.Event.Moment;
      l.Local = m.Local;
      l.Description = EventDescription(m.Event);
      l.UncertaintySeconds = m.UncertaintySeconds;
      l.Key = EventKey(m.Event);
      listed.push_back(std::move(l));
    }
    // This does not depend on Visible: a hidden event still yields the void-of-course period it
    // begins.
    if (voidOfCourse && m.StartsVoid) {
      TListedEvent l;
      l.Kind = TListedKind::VoidOfCourse;
      l.Start = m.Event.Moment;
      l.End = VoidOfCourseEnd(events.Events, j);
      l.Local = m.Local;
      std::string until = TimeText(month.Zone, l.End);
      const TCalendarDate end = LocalDate(l.End, month.Zone);
      // The day is added only when the period ends on another local day. Unlike UntilText, this
      // form leaves out the month.
      if (end.Year != m.Local.Year || end.Month != m.Local.Month || end.Day != m.Local.Day)
        until = DayText(end.Year, end.Month, end.Day) + ", " + until;
      l.Description = VoidOfCourseDescription(until);
      l.UncertaintySeconds = m.UncertaintySeconds;
      l.Key = MinuteText(l.Start) + "-void-of-course";
      listed.push_back(std::move(l));
    }
  }
  return listed;
}

// There is no month test here, so the caller must pass the phase changes of this month only.
void ListMoonPhases(const std::vector<TDayPhase>& phaseChanges, const TCalcContext& context,
                    const TListedMonth& month, std::vector<TListedEvent>& out) {
  for (const TDayPhase& p : phaseChanges) {
    if (p.Change == NoValue || !p.Changes()) continue;
    TListedEvent l;
    l.Kind = TListedKind::MoonPhase;
    l.Start = p.Change;
    l.Local = LocalDate(p.Change, month.Zone);
    // The entry is named after the phase that begins at the change, which is the one at the end of
    // the day.
    l.Description = MoonPhaseName(p.End);
    l.UncertaintySeconds = PhaseChangeUncertaintySeconds(p.Change, context);
    l.Key = MinuteText(l.Start) + "-moon-phase-" + std::to_string(p.End);
    out.push_back(std::move(l));
  }
}

// As with the Moon phases, the eclipses are taken as belonging to the month. UncertaintySeconds
// keeps its default.
void ListEclipses(const std::vector<TEclipse>& eclipses, const TListedMonth& month,
                  std::vector<TListedEvent>& out) {
  for (const TEclipse& e : eclipses) {
    TListedEvent l;
    l.Kind = TListedKind::Eclipse;
    l.Start = e.Greatest;
    l.Local = LocalDate(e.Greatest, month.Zone);
    l.Description = EclipseDescription(e);
    l.Key = MinuteText(l.Start) + "-eclipse-" + std::to_string(int(e.Kind));
    out.push_back(std::move(l));
  }
}

// The three phases of each retrograde period (shadow, retrograde, shadow)
// that begin in the month.
void ListRetrogrades(const std::vector<TRetrogradePeriod>& periods, const TListedMonth& month,
                     std::vector<TListedEvent>& out) {
  for (const TRetrogradePeriod& p : periods) {
    // Part k runs from bounds[k] to bounds[k + 1]. The part number is also cast to
    // TRetrogradePhase, so the order here must match that enumeration.
    const TMoment bounds[4] = {p.ShadowStart, p.StationRetrograde, p.StationDirect, p.ShadowEnd};
    for (int part = 0; part < 3; ++part) {
      TListedEvent l;
      l.Kind = TListedKind::Retrograde;
      l.Start = bounds[part];
      l.End = bounds[part + 1];
      l.Local = LocalDate(l.Start, month.Zone);
      // Each part is tested by its own start. If the shadow begins in January and both stations
      // fall in February, February lists parts 1 and 2 but not part 0.
      if (!month.Holds(l.Local)) continue;
      l.Description = RetrogradeDescription(p.Slot, TRetrogradePhase(part),
                                            UntilText(l.Local, l.End, month.Zone));
      l.Key = MinuteText(l.Start) + "-retrograde-t" + std::to_string(p.Slot) + "-" +
              std::to_string(part);
      out.push_back(std::move(l));
    }
  }
}

// Each transit span with a moment in the month, at its first such moment.
void ListTransitSpans(const std::vector<TTransitSpan>& spans, const TListedMonth& month,
                      std::vector<TListedEvent>& out) {
  const double zone = month.Zone;
  for (const TTransitSpan& s : spans) {
    // The moments are collected as start, exact hits, end, leaving out a missing start or end, so
    // the first match below is the earliest if the span's own moments are in order.
    std::vector<TMoment> moments;
    if (s.Start != NoValue) moments.push_back(s.Start);
    moments.insert(moments.end(), s.Exact.begin(), s.Exact.end());
    if (s.End != NoValue) moments.push_back(s.End);
    const auto row = std::find_if(moments.begin(), moments.end(),
                                  [&](TMoment t) { return month.Holds(LocalDate(t, zone)); });
    // A span that covers the month without a start, exact hit or end inside it is left out.
    if (row == moments.end()) continue;
    TListedEvent l;
    l.Kind = TListedKind::TransitSpan;
    l.Start = *row;
    l.Local = LocalDate(l.Start, zone);
    // Without a known end the last known moment closes the span. The vector cannot be empty here,
    // because a row was found in it.
    l.End = s.End != NoValue ? s.End : moments.back();
    // Set only when the span began before the listed moment; the export then starts the event
    // there, while the readable lines keep the listed moment.
    if (s.Start != NoValue && s.Start < l.Start) l.PeriodStart = s.Start;
    const auto date = [&](TMoment t) {
      return t == NoValue ? std::string() : DateText(t, zone, month.DateYear);
    };
    std::vector<std::string> exact;
    for (TMoment t : s.Exact) exact.push_back(date(t));
    l.Description =
        TransitSpanDescription(s.Body1, s.Aspect, s.Body2, date(s.Start), exact, date(s.End));
    // The key uses the span's first moment, not the listed one. A span starting on 20 January with
    // an exact hit on 3 February thus has the same key in both months' lists.
    l.Key = MinuteText(moments.front()) + "-span-t" + std::to_string(s.Body1) + "-" +
            std::to_string(s.Aspect) + "-n" + std::to_string(s.Body2);
    out.push_back(std::move(l));
  }
}

}  // namespace

// The merge needs both inputs sorted by Start, so the searched events must arrive in time order;
// they are not sorted here. Phase changes are ignored when the reading has Moon phases switched
// off.
std::vector<TListedEvent> ListMonthEvents(const TMonthEvents& events,
                                          const std::vector<TDayPhase>& phaseChanges) {
  const TFormReading& r = events.Reading;
  const TListedMonth month(r);
  std::vector<TListedEvent> listed = ListSearchedEvents(events, month);

  // Phase changes and eclipses go before the events of their moment, as a
  // day cell shows them first.
  std::vector<TListedEvent> first;
  if (r.Phenomena.MoonPhases) {
    TCalcContext context;
    ApplyCalcOptions(r, context);
    ListMoonPhases(phaseChanges, context, month, first);
  }
  ListEclipses(events.Eclipses, month, first);
  ListRetrogrades(events.Retrogrades, month, first);
  ListTransitSpans(events.Spans, month, first);
  if (first.empty()) return listed;
  const auto byStart = [](const TListedEvent& a, const TListedEvent& b) {
    return a.Start < b.Start;
  };
  // The groups were appended one after another, so they need sorting. The stable sort keeps
  // phases, eclipses, retrogrades and spans in that order at equal moments.
  std::stable_sort(first.begin(), first.end(), byStart);
  std::vector<TListedEvent> merged;
  merged.reserve(listed.size() + first.size());
  // On equal starts std::merge takes from its first range, which puts these entries ahead of the
  // searched events. The entries are moved, so neither source list may be read afterwards.
  std::merge(std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()),
             std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()),
             std::back_inserter(merged), byStart);
  return merged;
}

std::vector<TListedEvent> ListMonthEvents(const TMonthEvents& events) {
  // Phase changes are computed only when the reading asks for them.
  if (!events.Reading.Phenomena.MoonPhases) return ListMonthEvents(events, {});
  return ListMonthEvents(events, MonthPhaseChanges(events.Reading, events.MonthStartChart));
}

std::string MonthCalendarName(const TFormReading& reading) {
  return "Personal Calendar " + MonthItemText(reading.CalendarMonth) + " " +
         std::to_string(reading.CalendarYear);
}

// Letters are lowered, digits kept, and each run of other bytes becomes one hyphen, with none at
// either end: "Personal Calendar Feb 2011" gives "personal-calendar-feb-2011.ics". A name with no
// ASCII letter or digit gives "calendar.ics".
std::string CalendarFileName(std::string_view calendarName) {
  std::string name;
  for (const char c : calendarName) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      name += c;
    } else if (c >= 'A' && c <= 'Z') {
      name += static_cast<char>(c - 'A' + 'a');
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return (name.empty() ? "calendar" : name) + ".ics";
}

TMoment PageMinute(double zoneHours, TMoment t) {
  // The page's arithmetic (TimeOfDayText): the minute of the local hour
  // rounded half to even; the moment moves by what the rounding changed.
  const long double local =
      static_cast<long double>(t) + static_cast<long double>(zoneHours) * DayInCenturies / 24;
  // At 10:29.6 local time this is 29.6; rounding to 30 gives a shift of 0.4 minutes, which is
  // added to the universal moment. At 59.7 the shift of 0.3 carries into the next hour by itself.
  const long double minutes = Frac(HoursOfDay(static_cast<double>(local))) * 60;
  const long double shift = static_cast<long double>(RoundInt(minutes)) - minutes;
  return static_cast<TMoment>(static_cast<long double>(t) + shift * DayInCenturies / 1440);
}

// Hashes the birth data, zones and calculation options into 16 hex digits. The calendar's year and
// month are not included, so one event exported from two months keeps its Uid. Changing any
// included value, even the current zone, gives new Uids.
std::string ReadingIdentity(const TFormReading& r) {
  char text[256];
  std::snprintf(text, sizeof text, "%d %d %d %.10g %.10g %.10g %.10g %.10g %d %d %d", r.BirthYear,
                r.BirthMonth, r.BirthDay, r.BirthTime, r.Latitude, r.Longitude, r.Zone,
                r.CurrentZone, r.HouseSystem, r.ApparentPositions ? 1 : 0,
                r.TopocentricPositions ? 1 : 0);
  // 64-bit FNV-1a: a name, not a secret (the events themselves tell the
  // natal places).
  std::uint64_t hash = 14695981039346656037ull;
  for (const char* c = text; *c != '\0'; ++c) {
    hash ^= static_cast<unsigned char>(*c);
    // The product wraps modulo 2^64, which is defined for unsigned types and is part of the hash.
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// Adds to `out` without clearing it, so the events of several listings can be collected in one
// calendar.
void AppendIcsEvents(const TFormReading& reading, const std::vector<TListedEvent>& listed,
                     std::vector<TIcsEvent>& out) {
  const double zone = PackedToDecimal(reading.CurrentZone);
  const std::string person = "-" + ReadingIdentity(reading) + std::string(UidDomain);
  out.reserve(out.size() + listed.size());
  for (const TListedEvent& l : listed) {
    TIcsEvent e;
    e.Uid = l.Key + person;
    // A period (a retrograde phase, a transit's span) starts at its own
    // beginning; the list shows it at its first moment in the month.
    e.Start = PageMinute(zone, l.PeriodStart != NoValue ? l.PeriodStart : l.Start);
    // NoValue marks an open end and must bypass the rounding arithmetic. Real ends are rounded
    // like starts, so both agree with the times on the page.
    e.End = l.End == NoValue ? NoValue : PageMinute(zone, l.End);
    e.Summary = l.Description;
    if (l.UncertaintySeconds != NoValue) {
      const std::string about = UncertaintyText(l.UncertaintySeconds);
      // When the uncertainty has no text, the description stays unset.
      if (!about.empty()) e.Description = "Time " + about + " (Delta T and ephemeris).";
    }
    e.Category = ListedCategory(l.Kind);
    out.push_back(std::move(e));
  }
}

std::string MonthCalendarIcs(const TFormReading& reading, const std::vector<TListedEvent>& listed,
                             const TUtcDateTime& stamp) {
  TIcsCalendar calendar;
  calendar.Name = MonthCalendarName(reading);
  AppendIcsEvents(reading, listed, calendar.Events);
  return WriteICalendar(calendar, stamp);
}

std::string MonthCalendarIcs(const TMonthEvents& events, const TUtcDateTime& stamp) {
  return MonthCalendarIcs(events.Reading, ListMonthEvents(events), stamp);
}

std::vector<TReadableLine> MonthReadableLines(const TFormReading& reading,
                                              const std::vector<TListedEvent>& listed) {
  const double zone = PackedToDecimal(reading.CurrentZone);
  std::vector<TReadableLine> lines;
  lines.reserve(listed.size());
  for (const TListedEvent& l : listed) {
    TReadableLine line;
    line.Day = l.Local.Day;
    // Only the day comes from the entry; year and month come from the reading, so the list must be
    // the one made for that same month.
    line.DayText = DayText(reading.CalendarYear, reading.CalendarMonth, l.Local.Day);
    line.Time = TimeText(zone, l.Start);
    line.Description = l.Description;
    if (l.UncertaintySeconds != NoValue) line.Uncertainty = UncertaintyText(l.UncertaintySeconds);
    // Joins the parts into a form such as "Sat 7, 02:05 PM" followed by the description, with the
    // uncertainty in brackets only when it has text.
    line.Text = line.DayText + ", " + line.Time + " " + line.Description;
    if (!line.Uncertainty.empty()) line.Text += " (" + line.Uncertainty + ")";
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<TReadableLine> MonthReadableLines(const TMonthEvents& events) {
  return MonthReadableLines(events.Reading, ListMonthEvents(events));
}

}  // namespace ormi
