// `events`: the month's events of the form's values as JSON lines.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "astro/chart_record.h"
#include "calendar/calendar_picture.h"
#include "calendar/month_listing.h"
#include "month/form_values.h"
#include "month/month_events.h"
#include "month/month_samples.h"
#include "search/aspects.h"
#include "search/uncertainty.h"
#include "text/description.h"
#include "text/icalendar.h"
#include "text/names.h"
#include "util/moment.h"
#include "util/rounding.h"
#include "web/commands.h"
#include "web/form_options.h"
#include "web/iso_dates.h"
#include "web/settings.h"

namespace ormi {

namespace {

using nlohmann::json;

// The date and time of a moment rounded to `unitSeconds` (1 or 60), the
// rounding carried into the date.
struct TRoundedTime {
  TCalendarDate Date;
  long Seconds = 0;  // of the day
};

TRoundedTime RoundedTime(TMoment t, long unitSeconds) {
  TRoundedTime r;
  r.Date = MomentToDate(t);
  r.Seconds = RoundInt(r.Date.Hours * 3600 / unitSeconds) * unitSeconds;
  if (r.Seconds >= 86400) {
    r.Date =
        MomentToDate(DateToMoment(r.Date.Year, r.Date.Month, r.Date.Day, 0) + 1.5 * DayInCenturies);
    r.Seconds = 0;
  }
  return r;
}

std::string UtText(TMoment t) { return IsoUtcText(t, false); }

std::string LocalText(TMoment t, double packedZone) {
  const TRoundedTime r = RoundedTime(t + PackedToDecimal(packedZone) * DayInCenturies / 24, 60);
  char buffer[48];
  // Historical years as ISO 8601 numbers them: 1 BC is the year 0.
  const int year = r.Date.Year < 0 ? r.Date.Year + 1 : r.Date.Year;
  std::snprintf(buffer, sizeof buffer, "%s-%02d-%02d %02ld:%02ld", IsoYearText(year).c_str(),
                r.Date.Month, r.Date.Day, r.Seconds / 3600, r.Seconds / 60 % 60);
  return buffer;
}

json BodyName(int slot) { return SlotName(slot); }

// A moment's bound in whole seconds, rounded up; null when none is known.
json UncertaintyJson(double seconds) {
  if (seconds == NoValue || !(seconds >= 0 && seconds < 1e15)) return nullptr;
  return static_cast<long long>(std::ceil(seconds));
}

json ChartName(std::uint8_t chart) { return chart == NatalChartSource ? "natal" : "transit"; }

// The single member 1..12 of a set, or null.
json Member(const TPointSet& set) {
  for (int k = 1; k <= 12; ++k)
    if (set.Has(k)) return k;
  return nullptr;
}

// Each byte as the character of that code (Latin-1 to UTF-8), so the glyph
// codes stay recognisable.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

json EventLine(const TMonthEvent& m, const TFormReading& reading) {
  const TSingleEvent& e = m.Event;
  json line;
  line["kind"] = e.Kind == ekAspect ? "aspect" : e.Kind == ekStation ? "station" : "ingress";
  line["ut"] = UtText(e.Moment);
  line["local"] = LocalText(e.Moment, reading.CurrentZone);
  line["body1"] = BodyName(e.Body1);
  line["chart1"] = ChartName(e.Chart1);
  const bool aspect = e.Kind == ekAspect;
  line["body2"] = aspect ? BodyName(e.AspectPart.Body2) : json(nullptr);
  line["chart2"] = aspect ? ChartName(e.AspectPart.Chart2) : json(nullptr);
  line["aspect"] = aspect ? json(AspectTable[e.AspectPart.Aspect]) : json(nullptr);
  const bool ingress = e.Kind == ekIngress;
  line["sign"] = ingress ? Member(e.IngressPart.SignSet) : json(nullptr);
  line["house"] = ingress ? Member(e.IngressPart.HouseSet) : json(nullptr);
  json station = nullptr;
  if (e.Kind == ekStation) {
    if (e.StationPart.Stations.Has(StationDirect)) station = "direct";
    if (e.StationPart.Stations.Has(StationRetrograde)) station = "retrograde";
  }
  line["station"] = station;
  line["visible"] = m.Visible;
  line["voc_start"] = m.StartsVoid && reading.Phenomena.VoidOfCourse;
  line["text"] = Latin1ToUtf8(m.Text.view());
  line["description"] = EventDescription(e);
  line["uncertainty_s"] = UncertaintyJson(m.UncertaintySeconds);
  return line;
}

void PrintEvents(const TFormValues& form, const std::string& format, std::ostream& out,
                 int threads) {
  const TFormReading reading = ReadForm(form, LocalNow());
  auto samples = std::make_unique<TSampleTable>();
  auto events = std::make_unique<TMonthEvents>();
  ComputeMonthEvents(reading, *samples, *events, threads);
  if (format == "ics") {
    try {
      out << MonthCalendarIcs(*events, UtcNow());
    } catch (const TICalendarError& e) {
      throw CommandError(std::string("events --format ics: ") + e.what());
    }
    return;
  }
  for (const TMonthEvent& m : events->Events) out << EventLine(m, reading).dump() << '\n';
  if (!reading.Phenomena.MoonPhases) return;
  TCalcContext context;
  ApplyCalcOptions(reading, context);
  // The local days whose Moon phase changes, as the calendar's day cells show them.
  for (const TDayPhase& p : MonthPhaseChanges(reading, events->MonthStartChart)) {
    json line;
    line["kind"] = "phase";
    line["ut"] = UtText(p.Change);
    line["local"] = LocalText(p.Change, reading.CurrentZone);
    line["phase"] = PhaseName(p.End);
    line["description"] = MoonPhaseName(p.End);
    line["day"] = p.Day;
    line["uncertainty_s"] = UncertaintyJson(PhaseChangeUncertaintySeconds(p.Change, context));
    out << line.dump() << '\n';
  }
}

}  // namespace

void AddEventsCommand(CLI::App& app, const TSettings& settings, std::ostream& out) {
  AddEventsCommand(app, settings, out, 1);
}

void AddEventsCommand(CLI::App& app, const TSettings& settings, std::ostream& out, int threads) {
  if (threads == 0) threads = OneMonthThreads();
  auto* cmd = app.add_subcommand(
      "events",
      "Print the month's events (the whole search window, sorted by moment) as JSON lines, "
      "or the calendar month's visible events as an iCalendar file");
  auto form = std::make_shared<TFormValues>(FormDefaults(LocalNow()));
  AddFormOptions(*cmd, *form);
  auto format = std::make_shared<std::string>("json");
  cmd->add_option("--format", *format,
                  "json: JSON lines; ics: one iCalendar (RFC 5545) calendar of the month")
      ->check(CLI::IsMember({"json", "ics"}))
      ->capture_default_str();
  auto modes = std::make_shared<TModeChoice>();
  AddModeOptions(*cmd, *modes);
  cmd->callback([form, format, modes, &settings, &out, threads] {
    ApplyModes(*modes, settings, *form);
    PrintEvents(*form, *format, out, threads);
  });
}

}  // namespace ormi
