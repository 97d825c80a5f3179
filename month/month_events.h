#pragma once
// The month's events of one calculation: from the form's values to the birth
// chart, the month-start chart, the samples, the four search groups and the
// sorted event list with each event's visibility, text and void-of-course
// mark. The page, the `events` and `render` commands and the calendar share it.
#include <vector>

#include "astro/chart_record.h"
#include "astro/eclipses.h"
#include "month/form_values.h"
#include "month/month_samples.h"
#include "search/event.h"
#include "search/retrograde_periods.h"
#include "search/sample.h"
#include "search/transit_spans.h"
#include "util/short_string.h"

namespace ormi {

struct TMonthEvent {
  TSingleEvent Event;       // kind, bodies, charts and aspect: the colour's inputs
  bool Visible = false;     // written into the calendar
  TShortString Text;        // the shortened line for a visible event, else empty
  bool StartsVoid = false;  // the Moon's void-of-course period begins here
  TCalendarDate Local;      // the moment in the current zone
  // How far the moment may be from the sky's, seconds (search/uncertainty.h).
  double UncertaintySeconds = 0;
};

struct TMonthEvents {
  TFormReading Reading;
  TChartRecord BirthChart;       // the birth chart with speeds
  TChartRecord MonthStartChart;  // transit chart at the month's first local midnight
  TChartRecord NatalChart;       // the birth chart for the search: every allowed slot but 15, 16
  TSampleGrid Grid;
  TSingleEventsList List;           // sorted by moment
  std::vector<TMonthEvent> Events;  // List's events in the same order
  // The eclipses whose greatest moment falls on the calendar month's local
  // days, in order, when the reading asks for them.
  std::vector<TEclipse> Eclipses;
  // The retrograde periods of Mercury to Pluto whose shadows overlap the
  // calendar month's local days, when the reading asks for them.
  std::vector<TRetrogradePeriod> Retrogrades;
  // The slow transits' spans to the natal points that have a moment (entry,
  // exact, exit) on the calendar month's local days, when the reading asks
  // for natal transits and their spans.
  std::vector<TTransitSpan> Spans;
};

// The eclipses of the calendar month's local days (greatest eclipse) in the
// reading's current zone.
std::vector<TEclipse> MonthEclipses(const TFormReading& reading);

// Birth chart (slot 0) and month-start chart (slot 2) of a reading.
void ComputeBaseCharts(const TFormReading& reading, TChartRecord& birth, TChartRecord& monthStart);

// Each calculation below first refuses a reading whose birth or month lies
// outside the supported years (CheckSupportedReading: TMomentRangeError).

// The whole month's events of a reading. The samples are the caller's storage
// (about 1 MB); nothing else outlives the call but `out`. threads > 1 shares
// the samples and the search among that many threads (for a process that
// computes one month); the events are the same for any number.
void ComputeMonthEvents(const TFormReading& reading, TSampleTable& samples, TMonthEvents& out,
                        int threads = 1);

// The same with the samples from the cache (computed there on a miss): the
// calculation reads them while it runs and keeps none.
void ComputeMonthEvents(const TFormReading& reading, TMonthSampleCache& cache, TMonthEvents& out);

// The month's events from samples already computed for MonthSampleKey(reading):
// the charts, the four search groups, the sorted list and the events.
void SearchMonthEvents(const TFormReading& reading, const TSampleTable& samples, TMonthEvents& out,
                       int threads = 1);

// The text of a visible event as the calendar writes it: aspects lose '!'
// and the connector and have "TRANS" shortened to "TRS " twice; other lines
// lose their first "TRANS".
TShortString CalendarEventText(const TSingleEvent& event);

}  // namespace ormi
