/*
 * Turns the month's events and eclipses into text lines in the day cells of the month table.
 * PlaceMonthEvents takes the eclipses first, then the events in list order; colour and emphasis
 * are worked out from the event's aspect and bodies and combined into one font code. Both kinds of
 * line end in PlaceLine, which alone picks the cell and appends, so the order of calls is the
 * order of lines within a day.
 */
#include "calendar/event_lines.h"

#include "month/month_events.h"
#include "util/short_string.h"
#include "util/texts.h"

namespace ormi {

namespace {

// A natal body with a listed number does not match: the chart is tested before the body.
bool IsTransitBody(std::uint8_t chart, std::uint8_t body, std::initializer_list<int> slots) {
  if (chart != TransitChartSource) return false;
  for (int s : slots)
    if (body == s) return true;
  return false;
}

bool IsNatalLight(std::uint8_t chart, std::uint8_t body) {
  return chart == NatalChartSource && (body == 0 || body == 1);
}

}  // namespace

int EventColour(const TSingleEvent& e) {
  if (e.Kind != ekAspect) return 0;
  switch (e.AspectPart.Aspect) {
    case 3:
    case 5:
    case 8:
    case 9:
      return 1;
    case 1:
      // Either end of the conjunction may be the transiting body, so both are tested. Transit
      // Venus (3) to natal Mars (4) fails both tests and stays 2.
      if (IsTransitBody(e.Chart1, e.Body1, {4, 6, 7, 9}) ||
          IsTransitBody(e.AspectPart.Chart2, e.AspectPart.Body2, {4, 6, 7, 9}))
        return 1;
      return 2;
    case 2:
    case 4:
    case 6:
      return 2;
    default:
      return 0;
  }
}

bool EventEmphasis(const TSingleEvent& e) {
  if (e.Kind != ekAspect) return false;
  const std::uint8_t chart2 = e.AspectPart.Chart2;
  const std::uint8_t body2 = e.AspectPart.Body2;
  return IsNatalLight(e.Chart1, e.Body1) || IsNatalLight(chart2, body2) ||
         IsTransitBody(e.Chart1, e.Body1, {0}) || IsTransitBody(chart2, body2, {0});
}

std::uint8_t EventFontCode(int colour, bool emphasis) {
  if (colour < 0 || colour > 2) return 0;
  // Relies on the three codes of each group being consecutive: emphasised red is 6 + 1 = 7.
  return static_cast<std::uint8_t>((emphasis ? fcEventEmph : fcEvent) + colour);
}

namespace {

bool PlaceLine(TMonthGrid& grid, std::uint8_t fontCode, std::string_view text, TMoment t) {
  const double zone = PackedToDecimal(grid.CurrentZone);
  // Moments count in centuries, so the zone's hours are scaled by a 24th of a day before the date
  // is taken.
  const TCalendarDate local = MomentToDate(t + zone * DayInCenturies / 24);
  if (local.Year != grid.CalendarYear || local.Month != grid.CalendarMonth) return false;
  if (local.Day < 1 || local.Day > grid.LastDay) return false;
  TShortString line;
  line += static_cast<char>(fontCode);
  line += ' ';
  line += RemoveChars(TShortString(text), TCharSet{'(', ')'});
  line += ' ';
  line += TimeOfDayText(zone, t);
  // DayCells is indexed by the day number itself, which the range check above has bounded.
  const TDayCell cell = grid.DayCells[local.Day];
  AppendLine(grid.MonthTable.Cells(cell.Col, cell.Row), line);
  return true;
}

}  // namespace

bool PlaceEventLine(TMonthGrid& grid, std::string_view text, int colour, bool emphasis, TMoment t) {
  return PlaceLine(grid, EventFontCode(colour, emphasis), text, t);
}

TShortString EclipseLineText(TEclipseKind kind) {
  TShortString text;
  text += IsSolarEclipse(kind) ? SunGlyph : MoonGlyph;
  switch (kind) {
    case TEclipseKind::SolarTotal:
    case TEclipseKind::LunarTotal:
      text += " TOTAL";
      break;
    case TEclipseKind::SolarAnnular:
      text += " ANNULAR";
      break;
    case TEclipseKind::SolarHybrid:
      text += " HYBRID";
      break;
    case TEclipseKind::SolarPartial:
    case TEclipseKind::LunarPartial:
      text += " PARTIAL";
      break;
    case TEclipseKind::LunarPenumbral:
      text += " PENUMBRAL";
      break;
  }
  text += " ECLIPSE";
  return text;
}

void PlaceMonthEvents(TMonthGrid& grid, const TMonthEvents& events, bool voidOfCourse) {
  for (const TEclipse& e : events.Eclipses)
    PlaceLine(grid, fcPhaseChange, EclipseLineText(e.Kind).view(), e.Greatest);
  for (const TMonthEvent& m : events.Events) {
    if (m.Visible)
      PlaceEventLine(grid, m.Text, EventColour(m.Event), EventEmphasis(m.Event), m.Event.Moment);
    // Tested apart from Visible, so a hidden event still marks the start of the period.
    if (voidOfCourse && m.StartsVoid) PlaceEventLine(grid, "VOID COURSE", 0, true, m.Event.Moment);
  }
}

}  // namespace ormi
