// The events command's iCalendar output and the descriptions of its JSON lines.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "web/command_output_test_util.h"
#include "web/commands.h"
#include "web/settings.h"

namespace ormi {
namespace {

std::string RunEvents(std::vector<std::string> args) {
  CLI::App app;
  const TSettings settings = ClassicSettings();
  AddEventsCommand(app, settings);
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
  EXPECT_THROW(RunEvents({"events", "--year", "-5", "--format", "ics"}), CommandError);
}

}  // namespace
}  // namespace ormi
