#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "month/form_values.h"
#include "web/commands.h"
#include "web/form_options.h"
#include "web/settings.h"

namespace ormi {
namespace {

void Parse(CLI::App& app, std::vector<std::string> args) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  app.parse(reversed);
}

TEST(FormOptions, FieldsAsTyped) {
  CLI::App app;
  TFormValues form;
  AddFormOptions(app, form);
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
  EXPECT_EQ(form.BirthYear, "abc");
  EXPECT_EQ(form.BirthMonth, 2);
  EXPECT_EQ(form.BirthTime, "9:30");
  EXPECT_EQ(form.BirthAmPm, 1);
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
      {"--latitude-side", "X"},
      {"--birth-ampm", "noon"},
      {"--month", "13"},
      {"--birth-month", "0"},
      {"--unknown"},
  };
  for (const auto& args : bad) {
    CLI::App app;
    TFormValues form;
    AddFormOptions(app, form);
    EXPECT_THROW(Parse(app, args), CLI::ParseError) << args[0];
  }
}

TEST(EventsCommand, JsonLines) {
  CLI::App app;
  AddEventsCommand(app, TSettings{});
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  try {
    Parse(app, {"events", "--year", "2006", "--month", "10", "--birth-year", "1970",
                "--birth-month", "5"});
  } catch (...) {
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
    if (e["kind"] == "phase") continue;  // the month grid's lines, after the events
    for (const char* key : {"kind", "ut", "local", "body1", "body2", "chart1", "chart2", "aspect",
                            "sign", "house", "station", "visible", "voc_start", "text"})
      ASSERT_TRUE(e.contains(key)) << key;
    const std::string ut = e["ut"];
    ASSERT_EQ(ut.size(), 20u);  // 2006-10-03T14:05:33Z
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
  EXPECT_GE(moonIngresses, 13);
  EXPECT_GE(voidStarts, 12);
}

}  // namespace
}  // namespace ormi
