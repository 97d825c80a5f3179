#include "calendar/month_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "astro/chart_record.h"
#include "calendar/calendar_picture.h"
#include "calendar/event_lines.h"
#include "search/void_of_course.h"
#include "text/description.h"
#include "text/event_text_test_util.h"
#include "text/names.h"
#include "util/texts.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t N = NatalChartSource, T = TransitChartSource;

// October 2006 in UTC, day d at hour h (decimal).
TMoment Oct(int d, double h) { return DateToMoment(2006, 10, d, h); }

// The events of the text tests at a moment.
TSingleEvent At(TMoment t, TSingleEvent e, bool visible = true) {
  e.Moment = t;
  e.Visible = visible;
  return e;
}
TSingleEvent Aspect(TMoment t, int body1, int aspect, std::uint8_t chart2, int body2,
                    bool visible = true) {
  return At(t, ormi::Aspect(body1, aspect, chart2, body2), visible);
}
TSingleEvent Ingress(TMoment t, int body, int sign, int house) {
  TSingleEvent e = sign ? ormi::Ingress(body, {sign}, {}) : ormi::Ingress(body, {}, {house});
  if (sign && house) e.IngressPart.HouseSet.Add(house);
  return At(t, e);
}
TSingleEvent Station(TMoment t, int body, int turn) {
  return At(t, ormi::Station(body, 1 << turn));
}

// The month's events of a hand-made list as the month calculation keeps
// them: sorted, with visibility, the void-of-course marks and local dates.
TMonthEvents MonthOf(const std::vector<TSingleEvent>& events, double packedZone = 0,
                     bool voidOfCourse = true) {
  TMonthEvents m;
  m.Reading.CalendarYear = 2006;
  m.Reading.CalendarMonth = 10;
  m.Reading.CurrentZone = packedZone;
  m.Reading.Phenomena.VoidOfCourse = voidOfCourse;
  for (const TSingleEvent& e : events) m.List.Add(e);
  m.List.SortByMoment();
  for (int j = 0; j < m.List.GetCount(); ++j) {
    TMonthEvent x;
    x.Event = m.List[j];
    x.Visible = x.Event.Visible == 1;
    x.StartsVoid = StartsVoidOfCourse(m.List, j);
    x.Local = MomentToDate(x.Event.Moment + PackedToDecimal(packedZone) * HourInCenturies);
    m.Events.push_back(x);
  }
  return m;
}

std::vector<std::string> Descriptions(const std::vector<TListedEvent>& listed) {
  std::vector<std::string> out;
  for (const TListedEvent& l : listed) out.push_back(l.Description);
  return out;
}

TMoment Nov(int d, double h) { return DateToMoment(2006, 11, d, h); }

// Eastern daylight time, four hours west.
TMonthEvents SampleMonth() {
  return MonthOf(
      {
          Aspect(Oct(1, 2.0), 1, 4, N, 3),  // 30 September, 10 PM local
          Aspect(Oct(1, 5.0), 0, 3, T, 6),  // 1 October, 1 AM local
          // Invisible, it still begins a period; the house ingress inside
          // it does not end it, the sign ingress does.
          Aspect(Oct(3, 18.5), 1, 3, T, 5, false), Ingress(Oct(3, 21.0), 1, 0, 8),
          Ingress(Oct(4, 1.0), 1, 9, 0), Station(Oct(10, 12.0), 2, StationRetrograde),
          // A period that ends at the house ingress, as another Moon aspect
          // comes before the next sign ingress; that aspect begins the next.
          Aspect(Oct(20, 8.0), 1, 2, T, 4), Ingress(Oct(20, 9.0), 1, 0, 9),
          Aspect(Oct(20, 10.0), 1, 4, T, 6, false), Ingress(Oct(20, 16.0), 1, 10, 0),
          Ingress(Nov(1, 0.0), 4, 8, 0),  // 31 October, 8 PM local
          Ingress(Nov(1, 5.0), 3, 8, 0),  // 1 November, 1 AM local
      },
      -4.0);
}

const std::vector<TDayPhase> SamplePhases = {{7, 4, 5, Oct(7, 12.0)}, {20, 1, 2, Oct(20, 9.0)}};

TEST(ListMonthEvents, VisibleEventsOfTheMonthsLocalDaysWithMarksAndPhases) {
  TMonthEvents m = SampleMonth();
  m.Reading.Phenomena.MoonPhases = true;
  const std::vector<TListedEvent> listed = ListMonthEvents(m, SamplePhases);
  using TK = TListedKind;
  const struct {
    TK Kind;
    TMoment Start, End;
    const char* Description;
  } expected[] = {
      {TK::Aspect, Oct(1, 5.0), NoValue, "Sun square Saturn"},
      {TK::VoidOfCourse, Oct(3, 18.5), Oct(4, 1.0), "Moon void of course until 09:00 PM"},
      {TK::Ingress, Oct(3, 21.0), NoValue, "Moon enters natal 8th house"},
      {TK::Ingress, Oct(4, 1.0), NoValue, "Moon enters Sagittarius"},
      {TK::MoonPhase, Oct(7, 12.0), NoValue, "Full Moon"},
      {TK::Station, Oct(10, 12.0), NoValue, "Mercury turns retrograde"},
      {TK::Aspect, Oct(20, 8.0), NoValue, "Moon sextile Mars"},
      {TK::VoidOfCourse, Oct(20, 8.0), Oct(20, 9.0), "Moon void of course until 05:00 AM"},
      // A phase change goes before the events of its moment.
      {TK::MoonPhase, Oct(20, 9.0), NoValue, "Crescent Moon"},
      {TK::Ingress, Oct(20, 9.0), NoValue, "Moon enters natal 9th house"},
      {TK::VoidOfCourse, Oct(20, 10.0), Oct(20, 16.0), "Moon void of course until 12:00 PM"},
      {TK::Ingress, Oct(20, 16.0), NoValue, "Moon enters Capricorn"},
      {TK::Ingress, Nov(1, 0.0), NoValue, "Mars enters Scorpio"},
  };
  ASSERT_EQ(listed.size(), std::size(expected)) << ::testing::PrintToString(Descriptions(listed));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].Kind, expected[i].Kind) << i;
    EXPECT_EQ(listed[i].Start, expected[i].Start) << i;
    EXPECT_EQ(listed[i].End, expected[i].End) << i;
    EXPECT_EQ(listed[i].Description, expected[i].Description) << i;
    const TCalendarDate local = MomentToDate(expected[i].Start - 4 * HourInCenturies);
    EXPECT_EQ(listed[i].Local.Day, local.Day) << i;
  }
  EXPECT_EQ(ListedCategory(TK::VoidOfCourse), "Void of course");
  EXPECT_EQ(ListedCategory(TK::MoonPhase), "Moon phase");

  // Without the two boxes neither the periods nor the phases are listed.
  m.Reading.Phenomena.MoonPhases = false;
  m.Reading.Phenomena.VoidOfCourse = false;
  const std::vector<TListedEvent> plain = ListMonthEvents(m, SamplePhases);
  EXPECT_EQ(plain.size(), std::size(expected) - 5);
  for (const TListedEvent& l : plain) {
    EXPECT_NE(l.Kind, TK::VoidOfCourse);
    EXPECT_NE(l.Kind, TK::MoonPhase);
  }
}

TEST(ListMonthEvents, PeriodEndingOnAnotherDayNamesTheDay) {
  const TMonthEvents m = MonthOf({Aspect(Oct(5, 20.0), 1, 1, T, 7), Ingress(Oct(6, 14.0), 1, 2, 0),
                                  Aspect(Oct(31, 23.0), 1, 5, T, 0), Ingress(Nov(2, 1.0), 1, 3, 0)},
                                 -4.0);
  EXPECT_EQ(Descriptions(ListMonthEvents(m, {})),
            (std::vector<std::string>{"Moon conjunction Uranus",
                                      "Moon void of course until Fri 6, 10:00 AM",
                                      "Moon enters Taurus", "Moon opposition Sun",
                                      "Moon void of course until Wed 1, 09:00 PM"}));
}

TEST(ListMonthEvents, KeysAreTheSameForTheSameEventAndDifferOtherwise) {
  const TSingleEvent base = Aspect(Oct(12, 14.0 + 5.0 / 60 + 10.0 / 3600), 1, 4, N, 3);
  const auto keyOf = [](const TSingleEvent& e, double zone = 0) {
    const std::vector<TListedEvent> l = ListMonthEvents(MonthOf({e}, zone), {});
    return l.size() == 1 ? l[0].Key : std::string("(not listed)");
  };
  const std::string key = keyOf(base);
  EXPECT_EQ(key, "20061012T1405Z-aspect-t1-4-n3");
  // Another calculation of the same event: another zone, a moment a few
  // seconds off within the same minute, the text and visibility aside.
  EXPECT_EQ(keyOf(base, 9.30), key);
  TSingleEvent same = base;
  same.Moment += 15.0 / 86400 * DayInCenturies;
  EXPECT_EQ(keyOf(same), key);

  std::vector<TSingleEvent> others;
  auto with = [&](auto change) {
    TSingleEvent e = base;
    change(e);
    others.push_back(e);
  };
  with([](TSingleEvent& e) { e.Moment += 40.0 / 86400 * DayInCenturies; });  // next minute
  with([](TSingleEvent& e) { e.Body1 = 0; });
  with([](TSingleEvent& e) { e.Chart1 = N; });
  with([](TSingleEvent& e) { e.AspectPart.Body2 = 4; });
  with([](TSingleEvent& e) { e.AspectPart.Chart2 = T; });
  with([](TSingleEvent& e) { e.AspectPart.Aspect = 2; });
  with([](TSingleEvent& e) { e = Ingress(e.Moment, 1, 4, 0); });
  with([](TSingleEvent& e) { e = Ingress(e.Moment, 1, 5, 0); });
  with([](TSingleEvent& e) { e = Ingress(e.Moment, 1, 0, 4); });
  with([](TSingleEvent& e) { e = Ingress(e.Moment, 1, 4, 4); });
  with([](TSingleEvent& e) { e = Station(e.Moment, 1, StationDirect); });
  with([](TSingleEvent& e) { e = Station(e.Moment, 1, StationRetrograde); });
  std::set<std::string> keys{key};
  for (const TSingleEvent& e : others) EXPECT_TRUE(keys.insert(keyOf(e)).second) << keyOf(e);

  // A period and a phase change have keys of their own at the same minute.
  TMonthEvents m = MonthOf({Aspect(Oct(12, 14.0), 1, 4, T, 3), Ingress(Oct(12, 15.0), 1, 5, 0)});
  m.Reading.Phenomena.MoonPhases = true;
  for (const TListedEvent& l : ListMonthEvents(m, {{12, 1, 2, Oct(12, 14.0)}}))
    EXPECT_TRUE(keys.insert(l.Key).second) << l.Key;
  EXPECT_EQ(keys.size(), others.size() + 5);
}

TEST(MonthReadableLines, DayTimeAndDescription) {
  TMonthEvents m = SampleMonth();
  m.Reading.Phenomena.MoonPhases = true;
  const std::vector<TReadableLine> lines =
      MonthReadableLines(m.Reading, ListMonthEvents(m, SamplePhases));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0].Text, "Sun 1, 01:00 AM Sun square Saturn");
  EXPECT_EQ(lines[0].Day, 1);
  EXPECT_EQ(lines[0].DayText, "Sun 1");
  EXPECT_EQ(lines[0].Time, "01:00 AM");
  EXPECT_EQ(lines[0].Description, "Sun square Saturn");
  EXPECT_EQ(lines[1].Text, "Tue 3, 02:30 PM Moon void of course until 09:00 PM");
  // A phase change of 2006 by the classic Delta T, 40 s off the observed
  // one, and the Sun's and the Moon's bounds: more than a minute.
  EXPECT_EQ(lines[4].Text, "Sat 7, 08:00 AM Full Moon (about +-2 min)");
  EXPECT_EQ(lines[4].Uncertainty, "about +-2 min");
  EXPECT_EQ(lines[0].Uncertainty, "");
  EXPECT_EQ(lines[12].Text, "Tue 31, 08:00 PM Mars enters Scorpio");
}

// What an iCalendar import finds in a file, as the icalendar package reads it.
struct TImported {
  std::vector<std::string> Errors;
  std::map<std::string, std::string> Calendar;
  struct TEvent {
    std::string Uid, Stamp, Start, End, Duration, Summary, Categories;
  };
  std::vector<TEvent> Events;
};

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!line.empty() && line.back() == separator) parts.emplace_back();
  return parts;
}

// The Python with the icalendar package: the one on the path, else the
// system's, where the distribution's package installs it.
std::string PythonWithICalendar() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(python) + " -c 'import icalendar' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return {};
}

TImported Import(const std::string& ics) {
  TImported out;
  const std::string python = PythonWithICalendar();
  if (python.empty()) {
    out.Errors.push_back("no python3 with the icalendar package (bash scripts/deps.sh test)");
    return out;
  }
  const fs::path file =
      fs::temp_directory_path() /
      ("ormi_listing_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
       std::to_string(reinterpret_cast<std::uintptr_t>(&out)) + ".ics");
  std::ofstream(file, std::ios::binary) << ics;
  const std::string command =
      python + " " + ORMI_SOURCE_DIR "/calendar/testdata/read_ics.py '" + file.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  if (pipe) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    if (pclose(pipe) != 0) out.Errors.push_back("the reader failed: " + text);
  } else {
    out.Errors.push_back("cannot run " + command);
  }
  fs::remove(file);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("error", 0) == 0) {
      out.Errors.push_back(line);
    } else if (line.rfind("calendar ", 0) == 0) {
      const std::size_t blank = line.find(' ', 9);
      out.Calendar[line.substr(9, blank - 9)] = line.substr(blank + 1);
    } else {
      const std::vector<std::string> f = Split(line, '\t');
      if (f.size() != 7) {
        out.Errors.push_back("unread line: " + line);
        continue;
      }
      out.Events.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
    }
  }
  return out;
}

// The UTC minute of the time the page shows for t in the packed zone, read
// back from the page's own text ("02:05 PM") and the local date.
std::string PageUtc(TMoment t, double packedZone) {
  const double zone = PackedToDecimal(packedZone);
  const TCalendarDate local = MomentToDate(t + zone * HourInCenturies);
  const std::string text(TimeOfDayText(zone, t).view());
  int hour = std::stoi(text.substr(0, 2)) % 12, minute = std::stoi(text.substr(3, 2));
  if (text.find("PM") != std::string::npos) hour += 12;
  double hours = hour + minute / 60.0;
  // 11:59:45 PM shows as 12:00 AM: the next day's midnight.
  if (local.Hours - hours > 12) hours += 24;
  const TMoment shown = DateToMoment(local.Year, local.Month, local.Day, hours - zone);
  return IcsDateTimeText(UtcDateTimeOf(shown, 60));
}

// Every kind of entry: both aspect boxes, all aspects, sign and house ingresses.
TFormValues FullForm() {
  TFormValues form;  // October 2006
  form.TransitTransit = true;
  form.HouseIngress = true;
  form.Aspects30150 = form.Aspects45135 = form.Aspects72144 = true;
  return form;
}

std::unique_ptr<TMonthEvents> Calculate(const TFormValues& form) {
  auto samples = std::make_unique<TSampleTable>();
  auto events = std::make_unique<TMonthEvents>();
  ComputeMonthEvents(ReadForm(form, {}), *samples, *events);
  return events;
}

TEST(MonthCalendarIcs, ImportsAsTheMonthsVisibleEventsMarksAndPhases) {
  const auto events = Calculate(FullForm());
  const TFormReading& r = events->Reading;
  const TUtcDateTime stamp{2024, 6, 3, 8, 0, 0};
  const std::string ics = MonthCalendarIcs(*events, stamp);

  // The entries an import must find, from the month's events and phases
  // themselves: (start, summary, category).
  std::multiset<std::tuple<std::string, std::string, std::string>> wanted;
  int periods = 0;
  for (const TMonthEvent& m : events->Events) {
    if (m.Local.Year != 2006 || m.Local.Month != 10) continue;
    if (m.Visible) {
      const char* category = m.Event.Kind == ekAspect    ? "Aspect"
                             : m.Event.Kind == ekStation ? "Station"
                                                         : "Ingress";
      wanted.insert({PageUtc(m.Event.Moment, r.CurrentZone), EventDescription(m.Event), category});
    }
    periods += m.StartsVoid;
  }
  // The parts of the retrograde cycles that begin in the month, each a period.
  int retrogrades = 0;
  for (const TRetrogradePeriod& p : events->Retrogrades)
    for (TMoment start : {p.ShadowStart, p.StationRetrograde, p.StationDirect}) {
      const TCalendarDate d =
          MomentToDate(start + PackedToDecimal(r.CurrentZone) * HourInCenturies);
      retrogrades += d.Year == 2006 && d.Month == 10;
    }
  ASSERT_GT(retrogrades, 0);
  // A period for each transit span (each has a moment in the month).
  const int spans = int(events->Spans.size());
  ASSERT_GT(spans, 0);
  const std::vector<TDayPhase> phases = MonthPhaseChanges(r, events->MonthStartChart);
  for (const TDayPhase& p : phases)
    wanted.insert({PageUtc(p.Change, r.CurrentZone), MoonPhaseName(p.End), "Moon phase"});
  ASSERT_GT(periods, 0);
  ASSERT_GE(phases.size(), 7u);

  const TImported imported = Import(ics);
  EXPECT_TRUE(imported.Errors.empty()) << ::testing::PrintToString(imported.Errors);
  EXPECT_EQ(imported.Calendar.at("VERSION"), "2.0");
  EXPECT_EQ(imported.Calendar.at("CALSCALE"), "GREGORIAN");
  EXPECT_EQ(imported.Calendar.at("METHOD"), "PUBLISH");
  EXPECT_EQ(imported.Calendar.at("X-WR-CALNAME"), "Personal Calendar Oct 2006");
  EXPECT_FALSE(imported.Calendar.at("PRODID").empty());
  ASSERT_EQ(imported.Events.size(), wanted.size() + std::size_t(periods + retrogrades + spans));

  std::multiset<std::tuple<std::string, std::string, std::string>> found;
  std::set<std::string> uids;
  int foundPeriods = 0, foundRetrogrades = 0, foundSpans = 0;
  for (const TImported::TEvent& e : imported.Events) {
    EXPECT_TRUE(uids.insert(e.Uid).second) << e.Uid;
    EXPECT_EQ(e.Stamp, "20240603T080000Z");
    if (e.Categories == "Void of course") {
      ++foundPeriods;
      EXPECT_EQ(e.Summary.rfind("Moon void of course until ", 0), 0u) << e.Summary;
      EXPECT_GT(e.End, e.Start) << e.Summary;
      EXPECT_EQ(e.Duration, "");
      continue;
    }
    if (e.Categories == "Transit span") {
      ++foundSpans;
      EXPECT_NE(e.Summary.find(": from "), std::string::npos) << e.Summary;
      EXPECT_GT(e.End, e.Start) << e.Summary;
      continue;
    }
    if (e.Categories == "Retrograde") {
      ++foundRetrogrades;
      EXPECT_NE(e.Summary.find(" until "), std::string::npos) << e.Summary;
      EXPECT_GT(e.End, e.Start) << e.Summary;
      continue;
    }
    // An instant: no end, no duration.
    EXPECT_EQ(e.End, "") << e.Summary;
    EXPECT_EQ(e.Duration, "") << e.Summary;
    found.insert({e.Start, e.Summary, e.Categories});
  }
  EXPECT_EQ(foundPeriods, periods);
  EXPECT_EQ(foundRetrogrades, retrogrades);
  EXPECT_EQ(foundSpans, spans);
  EXPECT_EQ(found, wanted);

  // Another person's natal aspect at the same minute is another event: the
  // UIDs name the person as well as the event.
  TFormValues other = FullForm();
  other.BirthTime = "9:01";
  const auto otherEvents = Calculate(other);
  std::vector<TIcsEvent> mine, theirs;
  AppendIcsEvents(r, ListMonthEvents(*events), mine);
  AppendIcsEvents(otherEvents->Reading, ListMonthEvents(*otherEvents), theirs);
  for (const TIcsEvent& a : mine)
    for (const TIcsEvent& b : theirs) EXPECT_NE(a.Uid, b.Uid);
  std::vector<TIcsEvent> again;
  AppendIcsEvents(r, ListMonthEvents(*Calculate(FullForm())), again);
  ASSERT_EQ(again.size(), mine.size());
  for (std::size_t i = 0; i < mine.size(); ++i) EXPECT_EQ(again[i].Uid, mine[i].Uid);

  // The file as written: CRLF line ends only, no line over 75 octets.
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < ics.size(); ++i) {
    if (ics[i] != '\n') continue;
    ASSERT_TRUE(i > 0 && ics[i - 1] == '\r') << "bare LF at " << i;
    EXPECT_LE(i - 1 - lineStart, 75u);
    lineStart = i + 1;
  }
  EXPECT_EQ(lineStart, ics.size());
}

// March 2025 has a total lunar eclipse (14th, greatest 06:58 UT) and a
// partial solar one (29th, 10:47 UT): one line each in their day cells, one
// entry each in the list and the calendar file; none with the box off. The
// retrograde cycles' parts that begin in the month are listed as periods.
TEST(MonthEclipses, March2025InTheCellsTheListAndTheFile) {
  TFormValues form;
  form.CalendarYear = "2025";
  form.CalendarMonth = 2;
  form.CurrentZone = "0";
  const auto events = Calculate(form);
  ASSERT_EQ(events->Eclipses.size(), 2u);

  const std::vector<TReadableLine> lines = MonthReadableLines(*events);
  std::vector<std::string> eclipseLines;
  for (const TReadableLine& l : lines)
    if (l.Description.find("eclipse") != std::string::npos) eclipseLines.push_back(l.Text);
  const std::vector<std::string> expected = {
      "Fri 14, 06:58 AM Total lunar eclipse, magnitude 1.18",
      "Sat 29, 10:46 AM Partial solar eclipse, magnitude 0.938"};
  EXPECT_EQ(eclipseLines, expected);

  const TImported imported = Import(MonthCalendarIcs(*events, {2025, 1, 1, 0, 0, 0}));
  EXPECT_TRUE(imported.Errors.empty()) << ::testing::PrintToString(imported.Errors);
  std::vector<std::string> summaries;
  for (const TImported::TEvent& e : imported.Events)
    if (e.Categories == "Eclipse") summaries.push_back(e.Start + " " + e.Summary);
  const std::vector<std::string> wanted = {
      "20250314T065800Z Total lunar eclipse, magnitude 1.18",
      "20250329T104600Z Partial solar eclipse, magnitude 0.938"};
  EXPECT_EQ(summaries, wanted);

  TMonthGrid grid = BuildMonthGrid(2025, 3, 0, false, [](int, TMoment) { return 0.0; });
  PlaceMonthEvents(grid, *events, false);
  const auto cell = [&](int day) {
    return grid.MonthTable.Cells(grid.DayCells[day].Col, grid.DayCells[day].Row);
  };
  ASSERT_GE(cell(14).size(), 2u);
  EXPECT_EQ(cell(14)[1], "\x09 \x5f TOTAL ECLIPSE 06:58 AM");
  ASSERT_GE(cell(29).size(), 2u);
  EXPECT_EQ(cell(29)[1], "\x09 \x5b PARTIAL ECLIPSE 10:46 AM");

  // The parts of the retrograde cycles that begin in March, each until its end.
  std::vector<std::string> retrogrades, spans;
  for (const TReadableLine& l : lines) {
    if (l.Description.find("retrograde") != std::string::npos &&
        l.Description.find(" until ") != std::string::npos)
      retrogrades.push_back(l.Text);
    if (l.Description.find(": from ") != std::string::npos) spans.push_back(l.Text);
  }
  const std::vector<std::string> cycles = {
      "Sat 1, 07:48 AM Mercury pre-retrograde shadow until Sat 15, 06:39 AM",
      "Sun 2, 12:31 AM Venus retrograde until Sun 13 Apr, 12:57 AM",
      "Thu 13, 05:39 PM Neptune pre-retrograde shadow until Fri 4 Jul, 05:37 PM",
      "Sat 15, 06:39 AM Mercury retrograde until Mon 7 Apr, 11:01 AM"};
  EXPECT_EQ(retrogrades, cycles);
  // The transit spans with a moment in March, in the row of the first: a
  // span that began in November and is exact for the second time on the 8th.
  ASSERT_EQ(spans.size(), 5u);
  EXPECT_EQ(spans[2],
            "Sat 8, 09:43 AM Uranus square natal Midheaven: from 26 Nov 2024, exact 24 Dec 2024 "
            "and 8 Mar, until 2 Apr");

  form.Eclipses = false;
  form.RetrogradeShadows = false;
  const auto without = Calculate(form);
  EXPECT_TRUE(without->Retrogrades.empty());
  EXPECT_TRUE(without->Eclipses.empty());
  for (const TReadableLine& l : MonthReadableLines(*without))
    EXPECT_EQ(l.Description.find("eclipse"), std::string::npos) << l.Text;
}

TEST(MonthCalendarIcs, SecondCalculationKeepsTheUidsOfTheSameEvents) {
  const auto listed = [](const TFormValues& form, int threads = 1) {
    auto samples = std::make_unique<TSampleTable>();
    TMonthEvents events;
    ComputeMonthEvents(ReadForm(form, {}), *samples, events, threads);
    return ListMonthEvents(events);
  };
  const TFormValues form = FullForm();
  const std::vector<TListedEvent> first = listed(form);
  std::map<std::string, TMoment> keys;
  for (const TListedEvent& l : first) keys[l.Key] = l.Start;
  EXPECT_EQ(keys.size(), first.size());  // one key per entry

  // The same calculation again, its search shared among threads: the same keys.
  const std::vector<TListedEvent> second = listed(form, 4);
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].Key, first[i].Key) << i;

  // Another current zone moves the month's window and its sample grid: the
  // events it shares with the first keep their keys unless their moments
  // moved across a minute's rounding boundary.
  TFormValues moved = form;
  moved.CurrentZone = "3";
  int same = 0, shared = 0;
  double worstSeconds = 0;
  for (const TListedEvent& l : listed(moved)) {
    for (const TListedEvent& f : first) {
      const double seconds = std::fabs(f.Start - l.Start) / DayInCenturies * 86400;
      if (f.Description != l.Description || seconds > 120) continue;
      ++shared;
      same += f.Key == l.Key;
      worstSeconds = std::max(worstSeconds, seconds);
    }
  }
  EXPECT_GT(shared, int(first.size()) * 8 / 10);
  EXPECT_LT(worstSeconds, 10);
  EXPECT_GE(same, shared * 9 / 10);

  // Another birth year moves every natal aspect: none keeps its key.
  TFormValues other = form;
  other.BirthYear = "1990";
  int natal = 0;
  for (const TListedEvent& l : listed(other))
    if (l.Description.find(" natal ") != std::string::npos) {
      ++natal;
      EXPECT_EQ(keys.count(l.Key), 0u) << l.Description;
    }
  EXPECT_GT(natal, 50);
}

}  // namespace
}  // namespace ormi
