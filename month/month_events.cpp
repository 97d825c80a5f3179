#include "month/month_events.h"

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "search/search_request.h"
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

ShortString CalendarEventText(const TSingleEvent& e) {
  ShortString text = EventText(EventToDescription(e), true, "MAXORB");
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

void ComputeMonthEvents(const TFormReading& r, TSampleTable& samples, TMonthEvents& out) {
  out.Reading = r;
  ComputeBaseCharts(r, out.BirthChart, out.MonthStartChart);
  TCalcContext context = ContextOf(r);
  const TPhenomenaOptions& p = r.Phenomena;
  const TSearchGroups groups = BuildSearchGroups(p);

  // The natal chart of the search: the civil birth data with every allowed slot.
  TChartRecord& natal = out.NatalChart;
  natal = TChartRecord{};
  const TChartRecord& birth = out.BirthChart;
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
    natal.Enabled[std::size_t(slot)] = IsAllowedSlot(slot) ? 1 : 0;
  ComputeChartAt(context, natal, 0);

  // The transit chart of the samples: the bodies the phenomena need.
  TChartRecord transit = out.MonthStartChart;
  const bool aspects = p.NatalTransit || p.TransitTransit;
  const bool ingresses = p.SignIngress || p.HouseIngress;
  for (int slot = 0; slot < SlotCount; ++slot) {
    const bool wanted =
        ((aspects || ingresses) && slot <= PlutoSlot) || (slot >= MercurySlot && slot <= PlutoSlot);
    transit.Enabled[std::size_t(slot)] = wanted && IsAllowedSlot(slot) ? 1 : 0;
  }
  out.Grid = MonthSampleGrid(r.CalendarYear, r.CalendarMonth, r.CurrentZone);
  for (int i = 0; i < SampleCount; ++i) {
    transit.Moment = out.Grid.At(i);
    ComputeChartPlacesAt(context, transit, 1);  // a sample keeps the places alone
    samples[std::size_t(i)] = MakeSample(transit);
  }

  out.List.Clear();
  const double step = out.Grid.StepDays();
  for (int i = FirstSearchedSample; i <= LastSearchedSample; ++i) {
    const TSampleWindow w{samples[std::size_t(i - 1)], samples[std::size_t(i)],
                          samples[std::size_t(i + 1)], samples[std::size_t(i + 2)]};
    const TMoment t = out.Grid.At(i);
    if (groups.RunNatalTransit) SearchInterval(groups.NatalTransit, w, natal, out.List, step, t);
    SearchInterval(groups.TransitTransit, w, natal, out.List, step, t);
    SearchInterval(groups.Ingresses, w, natal, out.List, step, t);
    SearchInterval(groups.Stations, w, natal, out.List, step, t);
  }
  out.List.SortByMoment();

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
    out.Events.push_back(m);
  }
}

}  // namespace ormi
