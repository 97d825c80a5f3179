// `events`: the month's events of the form's values as JSON lines.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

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
#include "web/services.h"
#include "web/settings.h"

namespace ormi {

namespace {

using nlohmann::json;

// The date and time of a moment rounded to `unitSeconds` (1 or 60), the
// rounding carried into the date.
struct TRoundedTime {
  // Date.Hours is not rounded along with Seconds: take the year, month and day from here and the
  // time of day from Seconds.
  TCalendarDate Date;
  long Seconds = 0;  // of the day
};

// Rounds the seconds of the day to a multiple of the unit. With a unit of 60, 23:59:20 is 86360 s
// or 1439.33 minutes and gives 86340, which is 23:59; 23:59:40 is 1439.67 minutes and gives 86400,
// which belongs to the next day.
TRoundedTime RoundedTime(TMoment t, long unitSeconds) {
  TRoundedTime r;
  r.Date = MomentToDate(t);
  r.Seconds = RoundInt(r.Date.Hours * 3600 / unitSeconds) * unitSeconds;
  if (r.Seconds >= 86400) {
    // One and a half days past midnight is noon of the next day, far enough from either midnight
    // that rounding error cannot pick a wrong date. Going through a moment also carries over the
    // ends of months and years.
    r.Date =
        MomentToDate(DateToMoment(r.Date.Year, r.Date.Month, r.Date.Day, 0) + 1.5 * DayInCenturies);
    r.Seconds = 0;
  }
  return r;
}

std::string UtText(TMoment t) { return IsoUtcText(t, false); }

double RoundTo(double x, int digits) {
  const double scale = std::pow(10.0, digits);
  return std::round(x * scale) / scale;
}

// The zone is unpacked to hours and added as a fraction of a day, so a positive zone is ahead of
// UT. Rounding comes after the shift, which lets the date follow the local clock.
std::string LocalText(TMoment t, double packedZone) {
  const TRoundedTime r = RoundedTime(t + PackedToDecimal(packedZone) * DayInCenturies / 24, 60);
  char buffer[48];
  // Historical years as ISO 8601 numbers them: 1 BC is the year 0.
  const int year = r.Date.Year < 0 ? r.Date.Year + 1 : r.Date.Year;
  std::snprintf(buffer, sizeof buffer, "%s-%02d-%02d %02ld:%02ld", IsoYearText(year).c_str(),
                r.Date.Month, r.Date.Day, r.Seconds / 3600, r.Seconds / 60 % 60);
  return buffer;
}

// The date of LocalText, "2006-10-28" ("-1498-01-11" before the era).
std::string LocalDateText(TMoment t, double packedZone) {
  // Cutting LocalText at its space gives the date of the rounded minute, so it agrees with the
  // "local" field even just before midnight.
  const std::string text = LocalText(t, packedZone);
  return text.substr(0, text.find(' '));
}

json BodyName(int slot) { return SlotName(slot); }

// A moment's bound in whole seconds, rounded up; null when none is known.
json UncertaintyJson(double seconds) {
  // The negated range also catches a not-a-number, which fails both comparisons, and the upper
  // bound keeps the cast within a long long. A bound of 12.1 seconds gives 13.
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
  // The JSON library throws when it dumps a string that is not valid UTF-8, so a raw high byte
  // would lose the whole line. Code 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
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

// Each event line has the same keys, with null where one does not apply to the kind, so a reader
// can rely on them. This JSON type sorts its keys, so the order of the assignments does not show
// in the output.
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
  // Retrograde is tested last and would win if the set held both; with neither, the null stays.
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

// An eclipse of the calendar month: its greatest moment, kind, magnitudes,
// gamma and, for a lunar eclipse, the contacts (null where the phase does
// not occur).
json EclipseLine(const TEclipse& e, const TFormReading& reading) {
  // Indexed by the number of the eclipse kind, so the order must match that enumeration: four
  // solar kinds, then three lunar ones, which is why "total" and "partial" appear twice.
  static const char* const kinds[] = {"total", "annular", "hybrid",   "partial",
                                      "total", "partial", "penumbral"};
  const bool solar = IsSolarEclipse(e.Kind);
  json line;
  line["kind"] = "eclipse";
  line["ut"] = UtText(e.Greatest);
  line["local"] = LocalText(e.Greatest, reading.CurrentZone);
  line["eclipse"] = solar ? "solar" : "lunar";
  line["type"] = kinds[int(e.Kind)];
  line["magnitude"] = RoundTo(e.Magnitude, 4);
  line["gamma"] = RoundTo(e.Gamma, 4);
  // The line of a solar eclipse lacks these keys altogether, while a contact missing from a lunar
  // eclipse is present as null.
  if (!solar) {
    line["umbral_magnitude"] = RoundTo(e.UmbralMagnitude, 4);
    line["penumbral_magnitude"] = RoundTo(e.PenumbralMagnitude, 4);
    const auto at = [](TMoment t) { return t == NoValue ? json(nullptr) : json(UtText(t)); };
    line["penumbral_begin"] = at(e.PenumbralBegin);
    line["partial_begin"] = at(e.PartialBegin);
    line["total_begin"] = at(e.TotalBegin);
    line["total_end"] = at(e.TotalEnd);
    line["partial_end"] = at(e.PartialEnd);
    line["penumbral_end"] = at(e.PenumbralEnd);
  }
  line["description"] = EclipseDescription(e);
  return line;
}

// A retrograde period whose shadow overlaps the calendar month: its four
// moments and the two stations' longitudes.
json RetrogradeLine(const TRetrogradePeriod& p, const TFormReading& reading) {
  json line;
  line["kind"] = "retrograde";
  line["body1"] = BodyName(p.Slot);
  // The start of the shadow serves as "ut" and "local", so this line can be placed in time like
  // the others. The four moments are formatted without a test for NoValue, so they must all be
  // known.
  line["ut"] = UtText(p.ShadowStart);
  line["local"] = LocalText(p.ShadowStart, reading.CurrentZone);
  line["shadow_start"] = UtText(p.ShadowStart);
  line["station_retrograde"] = UtText(p.StationRetrograde);
  line["station_direct"] = UtText(p.StationDirect);
  line["shadow_end"] = UtText(p.ShadowEnd);
  line["retrograde_lon"] = RoundTo(p.RetrogradeLon, 4);
  line["direct_lon"] = RoundTo(p.DirectLon, 4);
  // The local dates, "Mercury retrograde from 2006-10-28 to 2006-11-18,
  // shadow from 2006-10-09 to 2006-12-04".
  const auto date = [&](TMoment t) { return LocalDateText(t, reading.CurrentZone); };
  line["description"] = SlotName(p.Slot) + " retrograde from " + date(p.StationRetrograde) +
                        " to " + date(p.StationDirect) + ", shadow from " + date(p.ShadowStart) +
                        " to " + date(p.ShadowEnd);
  return line;
}

// A slow transit's span with a moment in the calendar month: the entry into
// the orb, the exact passes and the exit (null when beyond the searched
// years).
json SpanLine(const TTransitSpan& s, const TFormReading& reading) {
  const auto at = [](TMoment t) { return t == NoValue ? json(nullptr) : json(UtText(t)); };
  json line;
  line["kind"] = "span";
  // A span may have begun before the searched years, so the line is dated by the first of these
  // that is known: the start, the first exact pass, the end. At least one of them must be known.
  const TMoment first = s.Start != NoValue ? s.Start : s.Exact.empty() ? s.End : s.Exact[0];
  line["ut"] = UtText(first);
  line["local"] = LocalText(first, reading.CurrentZone);
  line["body1"] = BodyName(s.Body1);
  line["chart1"] = "transit";
  line["aspect"] = AspectTable[std::size_t(s.Aspect)];
  line["body2"] = BodyName(s.Body2);
  line["chart2"] = "natal";
  line["orb"] = reading.Phenomena.TransitSpanOrb;
  line["start"] = at(s.Start);
  json exact = json::array();
  for (TMoment t : s.Exact) exact.push_back(UtText(t));
  line["exact"] = exact;
  line["end"] = at(s.End);
  const auto date = [&](TMoment t) {
    return t == NoValue ? std::string() : LocalDateText(t, reading.CurrentZone);
  };
  std::vector<std::string> exactDates;
  for (TMoment t : s.Exact) exactDates.push_back(date(t));
  line["description"] =
      TransitSpanDescription(s.Body1, s.Aspect, s.Body2, date(s.Start), exactDates, date(s.End));
  return line;
}

void PrintEvents(const TFormReading& reading, const std::string& format, std::ostream& out,
                 TServices& services) {
  auto events = std::make_unique<TMonthEvents>();
  // With threads set for one month, the samples go into a table of this call's own, freed at the
  // end of the block; otherwise the table comes from the services.
  if (services.OneMonthThreads > 0) {
    auto samples = std::make_unique<TSampleTable>();
    ComputeMonthEvents(reading, *samples, *events, services.OneMonthThreads);
  } else {
    ComputeMonthEvents(reading, services.Samples(), *events);
  }
  // The calendar is one document and replaces the JSON lines entirely. Its text is built before it
  // is written, so a failure there leaves the stream untouched and is reported against "format".
  if (format == "ics") {
    try {
      out << MonthCalendarIcs(*events, UtcNow());
    } catch (const TICalendarError& e) {
      throw TUserError("format", e.what());
    }
    return;
  }
  // The lines are grouped by kind, not merged by time; a reader who wants them all in time order
  // has to sort by "ut".
  for (const TMonthEvent& m : events->Events) out << EventLine(m, reading).dump() << '\n';
  for (const TEclipse& e : events->Eclipses) out << EclipseLine(e, reading).dump() << '\n';
  for (const TRetrogradePeriod& p : events->Retrogrades)
    out << RetrogradeLine(p, reading).dump() << '\n';
  for (const TTransitSpan& s : events->Spans) out << SpanLine(s, reading).dump() << '\n';
  // This leaves the function, so output that does not depend on the Moon phases option has to be
  // written above it.
  if (!reading.Phenomena.MoonPhases) return;
  // The context takes its options from the same reading as the events, so that the uncertainty of
  // a phase change is worked out under the modes the user chose.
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

// Set fills the form or the format, and Check turns the form into Checked_. Run and FileName take
// the month from that reading, so Check has to come before both.
class TEventsRequest : public TCommandRequest {
 public:
  explicit TEventsRequest(TServices& services) : Services_(services), Form_(services.NewForm()) {}

  bool Set(std::string_view name, std::string_view value) override {
    if (name == "format") {
      if (value != "json" && value != "ics") {
        throw TUserError("format", "\"" + std::string(value) + "\" is not json or ics");
      }
      Format_ = value;
      return true;
    }
    if (name == "font-size") return false;  // the picture's, not the events'
    return SetRequestParameter(Form_, name, value);
  }

  std::vector<TNotice> Check() override {
    Checked_ = CheckRequest(Form_, Services_.Now());
    return Checked_.Notices;
  }

  void Run(std::ostream& out) override { PrintEvents(Checked_.Reading, Format_, out, Services_); }

  std::string FileName() const override {
    // The page's file name for the same month: one scheme for both.
    return Format_ == "ics" ? CalendarFileName(MonthCalendarName(Checked_.Reading)) : std::string();
  }

 private:
  TServices& Services_;
  TFormValues Form_;
  // This is the format in force when none is given. The default_str in AddEventsCommand changes
  // the help text alone, so the two have to be kept the same.
  std::string Format_ = "json";
  TCheckedRequest Checked_;
};

}  // namespace

std::unique_ptr<TCommandRequest> NewEventsRequest(TServices& services) {
  return std::make_unique<TEventsRequest>(services);
}

void AddEventsCommand(CLI::App& app, TServices& services, std::ostream& out) {
  auto* cmd = app.add_subcommand(
      "events",
      "Print the month's events (the whole search window, sorted by moment) as JSON lines, "
      "or the calendar month's visible events as an iCalendar file");
  // The callback holds a share of these parameters, because it runs when the command line is
  // parsed and this function's own pointer is gone by then.
  auto given = std::make_shared<TGivenParameters>();
  AddFormOptions(*cmd, *given, services.NewForm());
  AddGivenOption(*cmd, "format", *given,
                 "json: JSON lines; ics: one iCalendar (RFC 5545) calendar of the month")
      ->check(CLI::IsMember({"json", "ics"}))
      ->default_str("json");
  cmd->callback([given, &services, &out] {
    TEventsRequest request(services);
    RunGiven(request, *given, out);
  });
}

}  // namespace ormi
