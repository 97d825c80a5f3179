#pragma once
// Event lines in the day cells of the month table: each visible event's text
// with its local time, in a font code that shows the nature of the event, in
// the cell of the local day on which it happens.
#include <cstdint>
#include <string_view>

#include "astro/eclipses.h"
#include "calendar/month_grid.h"
#include "search/event.h"
#include "util/moment.h"
#include "util/short_string.h"

namespace ormi {

struct TMonthEvents;

// Colour index of an event line: 0 black (ingresses, stations, quincunx,
// quintiles), 1 red (squares, oppositions, semisquares, sesquiquadrates, and
// conjunctions of a transiting Mars, Saturn, Uranus or Pluto), 2 green (other
// conjunctions, sextiles, trines, semisextiles).
int EventColour(const TSingleEvent& event);
// Emphasis of an event line: an aspect to the natal Sun or Moon or of the
// transiting Sun.
bool EventEmphasis(const TSingleEvent& event);
// Font code of an event line: 2, 3, 4 for colours 0, 1, 2; 6, 7, 8 emphasised.
// Any other colour gives 0.
std::uint8_t EventFontCode(int colour, bool emphasis);

// Appends the line (font code, blank, the text without parentheses, blank,
// local time) to the cell of the local day of T in the grid's current zone.
// Returns false, adding nothing, when that day is outside the calendar month.
bool PlaceEventLine(TMonthGrid& grid, std::string_view text, int colour, bool emphasis, TMoment t);

// The glyph text of an eclipse's line: the Sun's or the Moon's glyph and
// "TOTAL ECLIPSE", "ANNULAR ECLIPSE", "HYBRID ECLIPSE", "PARTIAL ECLIPSE"
// or "PENUMBRAL ECLIPSE".
TShortString EclipseLineText(TEclipseKind kind);

// Writes the month's eclipses, each a line in the phases' bold blue with its
// local time, then the month's events in list order: every visible event's line, and
// after it a "VOID COURSE" line (black, emphasised, at the same time) where
// the Moon's void-of-course period begins, when `voidOfCourse` is set.
void PlaceMonthEvents(TMonthGrid& grid, const TMonthEvents& events, bool voidOfCourse);

}  // namespace ormi
