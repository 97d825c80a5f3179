// The events command's iCalendar output and the descriptions of its JSON lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "web/command_output_test_util.h"
#include "web/commands.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {
namespace {

std::string RunEvents(std::vector<std::string> args) {
  CLI::App app;
  const TSettings settings = ClassicSettings();
  TServices services(settings);
  AddEventsCommand(app, services);
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  try {
    app.parse(reversed);
  } catch (...) {
    std::cout.rdbuf(saved);
    throw;
  }
  std::cout.rdbuf(saved);
  return out.str();
}

// "2006-10" for "2006-10-03T14:05:33Z" in the zone `hours` east.
std::string LocalMonthOf(const std::string& ut, int hours) {
  std::tm t{};
  t.tm_year = std::stoi(ut.substr(0, 4)) - 1900;
  t.tm_mon = std::stoi(ut.substr(5, 2)) - 1;
  t.tm_mday = std::stoi(ut.substr(8, 2));
  t.tm_hour = std::stoi(ut.substr(11, 2)) + hours;
  t.tm_min = std::stoi(ut.substr(14, 2));
  const std::time_t seconds = timegm(&t);
  std::tm local{};
  gmtime_r(&seconds, &local);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d", local.tm_year + 1900, local.tm_mon + 1);
  return buffer;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST(EventsCommand, IcsHoldsTheMonthsEntriesOfTheJsonLines) {
  const std::vector<std::string> month = {
      "events",       "--year", "2006",          "--month", "10", "--transit-transit",
      "--birth-year", "1970",   "--birth-month", "5"};
  // The JSON lines: every one described; the calendar month's entries are
  // the visible events and void-of-course starts of its local days and the
  // phase changes.
  std::istringstream lines(RunEvents(month));
  std::string line;
  int entries = 0;
  while (std::getline(lines, line)) {
    const nlohmann::json e = nlohmann::json::parse(line);
    ASSERT_TRUE(e.contains("description")) << line;
    EXPECT_FALSE(e["description"].get<std::string>().empty()) << line;
    if (e["kind"] == "phase") {
      ++entries;
      continue;
    }
    if (e["kind"] == "span") {
      // One period for a span with a moment on the month's local days.
      bool inMonth = false;
      for (const char* key : {"start", "end"})
        if (!e[key].is_null()) inMonth |= LocalMonthOf(e[key].get<std::string>(), -5) == "2006-10";
      for (const auto& t : e["exact"])
        inMonth |= LocalMonthOf(t.get<std::string>(), -5) == "2006-10";
      entries += inMonth;
      continue;
    }
    if (e["kind"] == "retrograde") {
      // A period for each part of the cycle that begins on the month's
      // local days (the zone is 5 hours west).
      for (const char* start : {"shadow_start", "station_retrograde", "station_direct"})
        entries += LocalMonthOf(e[start].get<std::string>(), -5) == "2006-10";
      continue;
    }
    if (e["local"].get<std::string>().rfind("2006-10-", 0) != 0) continue;
    entries += e["visible"] == true;
    entries += e["voc_start"] == true;
  }
  ASSERT_GT(entries, 100);

  std::vector<std::string> asIcs = month;
  asIcs.insert(asIcs.end(), {"--format", "ics"});
  const std::string ics = RunEvents(asIcs);
  EXPECT_EQ(ics.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
  EXPECT_EQ(ics.substr(ics.size() - 15), "END:VCALENDAR\r\n");
  EXPECT_EQ(Count(ics, "BEGIN:VEVENT\r\n"), entries);
  EXPECT_EQ(Count(ics, "\r\nUID:"), entries);
  EXPECT_EQ(Count(ics, "\r\nX-WR-CALNAME:Personal Calendar Oct 2006\r\n"), 1);
}

TEST(EventsCommand, FormatErrors) {
  EXPECT_THROW(RunEvents({"events", "--format", "xml"}), CLI::ValidationError);
  // iCalendar dates begin with the year 1.
  EXPECT_THROW(RunEvents({"events", "--year", "-5", "--format", "ics"}), TCommandError);
}

}  // namespace
}  // namespace ormi
