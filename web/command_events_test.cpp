/*
 * Exercises the form's command-line options and the `events` command in-process, without starting
 * the program. The option tests parse arguments into a list of name and value pairs and then apply
 * that list to a form, so a wrong value shows up in the second step and an unknown option in the
 * first. The command tests capture standard output and read it as one JSON object per line. They
 * check order, value ranges and minimum counts, and for a year BC that the two written dates of an
 * event name the same day in two calendars.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "month/form_values.h"
#include "util/moment.h"
#include "web/command_output_test_util.h"
#include "web/commands.h"
#include "web/form_options.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {
namespace {

// The parser's vector overload consumes arguments from the back, so they are handed over last
// first; in the written order an option's value would be met before its name.
void Parse(CLI::App& app, std::vector<std::string> args) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  app.parse(reversed);
}

// The options given, set on a form as the commands set them.
struct TGivenForm {
  TGivenParameters Given;
  TFormValues Form;
  // ASSERT_TRUE needs a function returning void, and its failure leaves only Apply: the calling
  // test goes on. A value outside an option's list arrives here as a thrown TUserError instead.
  void Apply() {
    for (const auto& [name, value] : Given) ASSERT_TRUE(SetRequestParameter(Form, name, value));
  }
};

TEST(FormOptions, FieldsAsTyped) {
  CLI::App app;
  TGivenForm given;
  AddFormOptions(app, given.Given, given.Form);
  Parse(app, {"--birth-year",
              "abc",
              "--birth-month",
              "3",
              "--birth-time",
              "9:30",
              "--birth-ampm",
              "pm",
              "--latitude-side",
              "S",
              "--longitude-side",
              "e",
              "--zone",
              "5.30",
              "--current-zone-side",
              "E",
              "--month",
              "12",
              "--no-ptolemy",
              "--aspects-72-144",
              "--transit-transit",
              "--no-void-of-course",
              "--topocentric"});
  given.Apply();
  const TFormValues& form = given.Form;
  // Typed fields keep their text unchecked, so "abc" survives as a year at this stage.
  EXPECT_EQ(form.BirthYear, "abc");
  // Months are counted from 1 on the command line and from 0 in the form: "3" becomes 2, and "12"
  // below becomes 11.
  EXPECT_EQ(form.BirthMonth, 2);
  EXPECT_EQ(form.BirthTime, "9:30");
  EXPECT_EQ(form.BirthAmPm, 1);
  // The sides are stored as list positions, and a letter is taken in either case: "S" gives 1, "e"
  // gives 0.
  EXPECT_EQ(form.LatitudeSide, 1);
  EXPECT_EQ(form.LongitudeSide, 0);
  EXPECT_EQ(form.Zone, "5.30");
  EXPECT_EQ(form.CurrentZoneSide, 0);
  EXPECT_EQ(form.CalendarMonth, 11);
  EXPECT_FALSE(form.Ptolemy);
  EXPECT_TRUE(form.Aspects72144);
  EXPECT_TRUE(form.TransitTransit);
  EXPECT_FALSE(form.VoidOfCourse);
  EXPECT_EQ(form.Topocentric, 1);
  EXPECT_EQ(form.Apparent, 0);
  EXPECT_TRUE(form.NatalTransit);  // untouched switches keep the form's value
}

TEST(FormOptions, ValuesOutsideTheListsAreErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"--latitude-side", "X"}, {"--birth-ampm", "noon"}, {"--month", "13"},
      {"--birth-month", "0"},   {"--birth-month", "x"},
  };
  for (const auto& args : bad) {
    CLI::App app;
    TGivenForm given;
    AddFormOptions(app, given.Given, given.Form);
    // Parsing stands outside the try block because it must accept these values; they are refused
    // only when applied to the form.
    Parse(app, args);
    try {
      given.Apply();
      ADD_FAILURE() << args[0] << " taken";
    } catch (const TUserError& e) {
      // The error names the parameter without its dashes, so they are put back to compare it with
      // the argument as typed.
      EXPECT_EQ("--" + e.Parameter, args[0]);
    }
  }
  CLI::App app;
  TGivenForm given;
  AddFormOptions(app, given.Given, given.Form);
  EXPECT_THROW(Parse(app, {"--unknown"}), CLI::ParseError);
}

TEST(EventsCommand, JsonLines) {
  CLI::App app;
  const TSettings settings = ClassicSettings();
  TServices services(settings);
  AddEventsCommand(app, services);
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  try {
    Parse(app, {"events", "--year", "2006", "--month", "10", "--birth-year", "1970",
                "--birth-month", "5"});
  } catch (...) {
    // The stream must get its own buffer back before `out` is destroyed, or std::cout would keep
    // pointing at a dead buffer.
    std::cout.rdbuf(saved);
    throw;
  }
  std::cout.rdbuf(saved);
  std::istringstream lines(out.str());
  std::string line;
  int aspects = 0, moonIngresses = 0, voidStarts = 0;
  std::string previous;
  while (std::getline(lines, line)) {
    const nlohmann::json e = nlohmann::json::parse(line);
    // The eclipses, retrograde periods and spans come after the events.
    if (e["kind"] == "eclipse" || e["kind"] == "retrograde" || e["kind"] == "span") continue;
    // Every line carries its moment's bound, whole seconds.
    ASSERT_TRUE(e["uncertainty_s"].is_number_integer()) << line;
    const long long uncertainty = e["uncertainty_s"];
    if (e["kind"] == "phase") {
      // The classic Delta T of 2006, 38 s off, and the Sun's and Moon's bounds.
      EXPECT_GT(uncertainty, 38);
      EXPECT_LT(uncertainty, 120);
      continue;  // the month grid's lines, after the events
    }
    if (e["body1"] == "Moon" && e["chart2"] == "natal") {
      EXPECT_GT(uncertainty, 38);
      EXPECT_LT(uncertainty, 240) << line;
    }
    // The slow bodies' transits are dated within hours or days only.
    if (e["body1"] == "Neptune" && e["kind"] == "aspect") {
      // More than 3600 s, that is, over an hour.
      EXPECT_GT(uncertainty, 3600) << line;
    }
    for (const char* key : {"kind", "ut", "local", "body1", "body2", "chart1", "chart2", "aspect",
                            "sign", "house", "station", "visible", "voc_start", "text"})
      ASSERT_TRUE(e.contains(key)) << key;
    const std::string ut = e["ut"];
    ASSERT_EQ(ut.size(), 20u);  // 2006-10-03T14:05:33Z
    // With a fixed width of 20 characters, text order is time order, so comparing strings
    // suffices. Events in the same second are allowed, and the empty first value sorts before
    // everything.
    EXPECT_LE(previous, ut);
    previous = ut;
    if (e["kind"] == "aspect") {
      ++aspects;
      EXPECT_TRUE(e["aspect"].is_number());
      EXPECT_TRUE(e["sign"].is_null());
    }
    if (e["kind"] == "ingress" && e["body1"] == "Moon") {
      ++moonIngresses;
      EXPECT_TRUE(e["sign"].is_number());
      // TRANS is dropped from ingress lines: " (" Moon glyph ")" connector ...
      EXPECT_EQ(e["text"].get<std::string>().substr(0, 3), " (_");
    }
    if (e["voc_start"] == true) ++voidStarts;
  }
  EXPECT_GT(aspects, 100);
  // The Moon passes the twelve signs in about 27.3 days, so the 31 days of October hold about 13.6
  // ingresses.
  EXPECT_GE(moonIngresses, 13);
  EXPECT_GE(voidStarts, 12);
}

// A date and time written YEAR-MM-DD<sep>HH:MM..., the year ISO 8601's: at
// least four digits, '-' before a negative one.
struct TWrittenTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
};

// The search for the dash starts at index 1 to skip a minus sign: in "-0089-11-03" it is found at
// 5, and less the sign that leaves four year digits. `used` is the length read up to the minutes,
// so the character six back must be the separator, which forces two digits each for hour and
// minute: in "2006-10-03T14:05" it is 16, and index 10 is 'T'. When the result is false, `t` may
// be partly filled.
bool ReadWrittenTime(const std::string& text, char separator, TWrittenTime& t) {
  const std::size_t dash = text.find('-', 1);
  char sep = 0;
  int used = 0;
  return dash != std::string::npos && dash - (text[0] == '-' ? 1 : 0) >= 4 &&
         std::sscanf(text.c_str(), "%d-%2d-%2d%c%2d:%2d%n", &t.Year, &t.Month, &t.Day, &sep,
                     &t.Hour, &t.Minute, &used) == 6 &&
         sep == separator && text[std::size_t(used) - 6] == separator;
}

TEST(EventsCommand, UtIsIso8601GregorianAndLocalTheHistoricalCalendar) {
  CLI::App app;
  const TSettings settings = ClassicSettings();
  TServices services(settings);
  AddEventsCommand(app, services);
  // November of 90 BC in zone 0: "local" and "ut" are one instant in two calendars.
  const std::string out = RunCommandOutput(app, {"events", "--year", "-90", "--month", "11",
                                                 "--current-zone", "0", "--birth-year", "-120"});
  std::istringstream lines(out);
  int compared = 0;
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json e = nlohmann::json::parse(line);
    const std::string ut = e["ut"], local = e["local"];
    TWrittenTime u, l;
    // A negative year adds its sign to the usual 20 characters, giving 21; the local form has no
    // seconds and no 'Z', giving 17.
    ASSERT_TRUE(ReadWrittenTime(ut, 'T', u) && ut.size() == 21 && ut.back() == 'Z') << ut;
    ASSERT_TRUE(ReadWrittenTime(local, ' ', l) && local.size() == 17) << local;
    EXPECT_EQ(local.substr(0, 6), "-0089-") << local;        // 90 BC is the ISO year -89
    if (u.Hour != l.Hour || u.Minute != l.Minute) continue;  // rounded across a minute
    // The local (Julian) date to a day count, and that as a Gregorian date.
    const TMoment m = DateToMoment(l.Year <= 0 ? l.Year - 1 : l.Year, l.Month, l.Day, 12);
    // The moment counts centuries of 36525 days from Julian day 2415020; 2440587.5 is the Julian
    // day on which 1970 began, so the difference is the day count sys_days expects. Its calendar
    // is Gregorian with a year 0, matching the ISO year in "ut".
    const std::chrono::sys_days days{
        std::chrono::days{static_cast<int>(std::floor((m * 36525.0 + 2415020.0) - 2440587.5))}};
    const std::chrono::year_month_day g{days};
    EXPECT_EQ(u.Year, static_cast<int>(g.year())) << ut << " " << local;
    EXPECT_EQ(u.Month, static_cast<int>(static_cast<unsigned>(g.month()))) << ut << " " << local;
    EXPECT_EQ(u.Day, static_cast<int>(static_cast<unsigned>(g.day()))) << ut << " " << local;
    ++compared;
  }
  // Lines may be skipped above, so this makes sure that enough dates were really compared.
  EXPECT_GT(compared, 50);
}

}  // namespace
}  // namespace ormi
