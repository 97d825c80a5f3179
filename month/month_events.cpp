#include "month/month_events.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "search/refine.h"
#include "search/search_request.h"
#include "search/uncertainty.h"
#include "search/void_of_course.h"
#include "text/event_text.h"
#include "util/moment.h"

namespace ormi {

namespace {

TCalcContext ContextOf(const TFormReading& r) {
  TCalcContext c;
  ApplyCalcOptions(r, c);
  return c;
}

}  // namespace

void ComputeBaseCharts(const TFormReading& r, TChartRecord& birth, TChartRecord& monthStart) {
  TCalcContext context = ContextOf(r);
  birth = TChartRecord{};
  FillBirthChart(r, birth);
  ComputeChartWithSpeeds(context, birth, 0, 1);
  monthStart = birth;
  monthStart.Moment = MonthStartMoment(r);
  ComputeChartWithSpeeds(context, monthStart, 1, 0);
}

TShortString CalendarEventText(const TSingleEvent& e) {
  TShortString text = EventText(EventToDescription(e), true, "MAXORB");
  if (e.Kind == ekAspect) {
    TCharSet removed;
    removed.Add('!');
    removed.Add(ConnectorGlyph);
    text = RemoveChars(text, removed);
    text = ReplaceFirst("TRANS", "TRS ", text);
    text = ReplaceFirst("TRANS", "TRS ", text);
  } else {
    text = ReplaceFirst("TRANS", "", text);
  }
  return text;
}

namespace {

// The four groups over the intervals [from, to] into `list`, in the order
// of the intervals.
void SearchIntervals(const TSearchGroups& groups, const TSampleTable& samples,
                     const TSampleTravel& travel, const TSampleGrid& grid,
                     const TChartRecord& natal, int from, int to, TSingleEventsList& list) {
  const double step = grid.StepDays();
  // The aspect groups' pairs and the ingresses' bodies skip the intervals
  // they cannot meet an event in.
  auto natalSkips = std::make_unique<TSearchSkips>();
  auto transitSkips = std::make_unique<TSearchSkips>();
  auto ingressSkips = std::make_unique<TSearchSkips>();
  natalSkips->Travel = transitSkips->Travel = ingressSkips->Travel = &travel;
  for (int i = from; i <= to; ++i) {
    const TSampleWindow w{samples[std::size_t(i - 1)], samples[std::size_t(i)],
                          samples[std::size_t(i + 1)], samples[std::size_t(i + 2)]};
    const TMoment t = grid.At(i);
    if (groups.RunNatalTransit)
      SearchInterval(groups.NatalTransit, w, natal, list, step, t, natalSkips.get(), i);
    SearchInterval(groups.TransitTransit, w, natal, list, step, t, transitSkips.get(), i);
    SearchInterval(groups.Ingresses, w, natal, list, step, t, ingressSkips.get(), i);
    SearchInterval(groups.Stations, w, natal, list, step, t);
  }
}

}  // namespace

void ComputeMonthEvents(const TFormReading& r, TSampleTable& samples, TMonthEvents& out,
                        int threads) {
  CheckSupportedReading(r);
  ComputeMonthSamples(MonthSampleKey(r), samples, threads);
  SearchMonthEvents(r, samples, out, threads);
}

void ComputeMonthEvents(const TFormReading& r, TMonthSampleCache& cache, TMonthEvents& out) {
  CheckSupportedReading(r);
  const std::shared_ptr<const TSampleTable> samples = cache.Samples(MonthSampleKey(r));
  SearchMonthEvents(r, *samples, out);
}

namespace {

// The natal chart of the search: the civil birth data with every allowed
// slot but the eclipses before and after birth: the search reads neither,
// and finding them was half of a calculation's time.
void ComputeNatalChart(TCalcContext& context, const TChartRecord& birth, TChartRecord& natal) {
  natal = TChartRecord{};
  natal.Year = birth.Year;
  natal.Month = birth.Month;
  natal.Day = birth.Day;
  natal.LocalTime = birth.LocalTime;
  natal.Zone = birth.Zone;
  natal.Flag = birth.Flag;
  natal.Latitude = birth.Latitude;
  natal.Longitude = birth.Longitude;
  natal.Reserved = birth.Reserved;
  natal.Name = birth.Name;
  for (int slot = 0; slot < SlotCount; ++slot)
    natal.Enabled[std::size_t(slot)] =
        IsAllowedSlot(slot) && slot != PrenatalEclipseSlot && slot != PostnatalEclipseSlot ? 1 : 0;
  ComputeChartAt(context, natal, 0);
}

// The four groups over every searched interval into `list`, on up to
// `threads` threads, in the order of the intervals.
void SearchEveryInterval(const TSearchGroups& groups, const TSampleTable& samples,
                         const TSampleGrid& grid, const TChartRecord& natal, int threads,
                         TSingleEventsList& list) {
  // Kept by the thread between calculations (a worker's own buffer); the
  // parts' threads read this thread's through the reference.
  thread_local const auto kept = std::make_unique<TSampleTravel>();
  TSampleTravel& travel = *kept;
  MeasureSampleTravel(samples, travel);
  constexpr int intervals = LastSearchedSample - FirstSearchedSample + 1;
  threads = std::clamp(threads, 1, intervals / 16);
  if (threads == 1) {
    SearchIntervals(groups, samples, travel, grid, natal, FirstSearchedSample, LastSearchedSample,
                    list);
    return;
  }
  // Consecutive runs of intervals, each into a list of its own; the lists
  // joined in order are the list one run over every interval gives.
  std::vector<TSingleEventsList> parts(static_cast<std::size_t>(threads));
  auto first = [threads](int part) { return FirstSearchedSample + intervals * part / threads; };
  RunParts(threads, [&](int part) {
    SearchIntervals(groups, samples, travel, grid, natal, first(part), first(part + 1) - 1,
                    parts[std::size_t(part)]);
  });
  for (const TSingleEventsList& part : parts)
    for (int j = 0; j < part.GetCount(); ++j) list.Add(part[j]);
}

// The sorted list's events with their texts, local dates, void-of-course
// starts and uncertainties.
void DescribeEvents(const TFormReading& r, const TSampleTable& samples, const TCalcContext& context,
                    TMonthEvents& out) {
  const double zone = PackedToDecimal(r.CurrentZone);
  out.Events.clear();
  out.Events.reserve(std::size_t(out.List.GetCount()));
  for (int j = 0; j < out.List.GetCount(); ++j) {
    TMonthEvent m;
    m.Event = out.List[j];
    m.Visible = m.Event.Visible == 1;
    if (m.Visible) m.Text = CalendarEventText(m.Event);
    m.StartsVoid = StartsVoidOfCourse(out.List, j);
    m.Local = MomentToDate(m.Event.Moment + zone * DayInCenturies / 24);
    m.UncertaintySeconds =
        EventUncertaintySeconds(m.Event, samples, out.Grid, out.BirthChart, context);
    out.Events.push_back(m);
  }
}

// The end of the calendar month, universal time: its start and its days
// (of the year as the local dates number it).
TMoment MonthEndMoment(const TFormReading& r, TMoment start) {
  const double zone = PackedToDecimal(r.CurrentZone);
  const int year = MomentToDate(start + (zone + 1) * HourInCenturies).Year;
  const int days = DaysInMonth(year, r.CalendarMonth);
  return start + days * DayInCenturies;
}

// The month's eclipses, retrograde periods and transit spans, each when
// asked for.
void ComputeMonthPeriods(const TFormReading& r, const TSearchGroups& groups,
                         const TCalcContext& context, TMonthEvents& out) {
  const TPhenomenaOptions& p = r.Phenomena;
  out.Eclipses.clear();
  if (p.Eclipses) out.Eclipses = MonthEclipses(r);
  out.Retrogrades.clear();
  if (p.RetrogradeShadows) {
    const TMoment start = MonthStartMoment(r);
    out.Retrogrades = RetrogradePeriodsOverlapping(context, start, MonthEndMoment(r, start));
  }
  out.Spans.clear();
  if (p.NatalTransit && p.TransitSpans) {
    TTransitSpanRequest spans;
    spans.Aspects = groups.NatalTransit.AspectPart.Aspects;
    spans.NatalPoints = groups.NatalTransit.AspectPart.Candidates2;
    for (int slot = 0; slot < SlotCount && slot < int(spans.NatalLon.size()); ++slot)
      spans.NatalLon[std::size_t(slot)] = out.NatalChart.Lon[std::size_t(slot)];
    spans.OrbDegrees = p.TransitSpanOrb;
    spans.WithMars = p.TransitSpanMars;
    const TMoment start = MonthStartMoment(r);
    out.Spans = TransitSpansWithMomentIn(context, spans, start, MonthEndMoment(r, start));
  }
}

}  // namespace

void SearchMonthEvents(const TFormReading& r, const TSampleTable& samples, TMonthEvents& out,
                       int threads) {
  CheckSupportedReading(r);
  out.Reading = r;
  ComputeBaseCharts(r, out.BirthChart, out.MonthStartChart);
  TCalcContext context = ContextOf(r);
  const TSearchGroups groups = BuildSearchGroups(r.Phenomena);
  ComputeNatalChart(context, out.BirthChart, out.NatalChart);

  out.Grid = MonthSampleGrid(r.CalendarYear, r.CalendarMonth, r.CurrentZone);
  out.List.Clear();
  SearchEveryInterval(groups, samples, out.Grid, out.NatalChart, threads, out.List);
  // The precise mode dates each event on a time tolerance; the classic one
  // keeps the crossing tests' interpolated moments.
  if (context.Ephemeris == TEphemerisMode::Precise) {
    RefineEventMoments(out.List, samples, out.Grid, out.NatalChart);
  }
  out.List.SortByMoment();
  DescribeEvents(r, samples, context, out);
  ComputeMonthPeriods(r, groups, context, out);
}

std::vector<TEclipse> MonthEclipses(const TFormReading& r) {
  const double zone = PackedToDecimal(r.CurrentZone);
  const TMoment start = MonthStartMoment(r);
  // The local days' dates number the year as the calendar does (a typed
  // year 0 is 1 BC).
  const int year = MomentToDate(start + zone * HourInCenturies + HourInCenturies).Year;
  std::vector<TEclipse> eclipses;
  for (const TEclipse& e :
       EclipsesBetween(ContextOf(r), start - DayInCenturies, start + 32 * DayInCenturies)) {
    const TCalendarDate local = MomentToDate(e.Greatest + zone * HourInCenturies);
    if (local.Year == year && local.Month == r.CalendarMonth) eclipses.push_back(e);
  }
  return eclipses;
}

}  // namespace ormi
