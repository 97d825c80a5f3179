// The JSON API over loopback: the same answers as the commands, 400s that
// name the parameter, nothing of the deployment's settings reachable, GET
// only and no session.
#include "web/api.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "atlas/test_fixture.h"
#include "month/month_samples.h"
#include "web/command_line.h"
#include "web/commands.h"
#include "web/server_controller.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {
namespace {

using nlohmann::json;

// What the command prints for args, run in-process on the fixture's settings.
std::string CommandOutput(const TSettings& settings, const std::vector<std::string>& args) {
  CLI::App app;
  std::ostringstream out;
  TServices services(settings);
  AddChartCommand(app, services, out);
  AddEventsCommand(app, services, out);
  AddAtlasCommand(app, services, out);
  ParseCommandLine(app, args);
  return out.str();
}

// An iCalendar text without its DTSTAMP lines, the one part that changes
// from one run to the next.
std::string WithoutStamps(const std::string& ics) {
  std::istringstream in(ics);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("DTSTAMP:")) kept += line + '\n';
  }
  return kept;
}

// An answer without the API's notices (a chart's "notices" member, the
// events' first line), which the command prints on standard error instead.
std::string WithoutNotices(const std::string& body, const std::string& contentType) {
  if (body.starts_with("{\"kind\":\"notices\"")) return body.substr(body.find('\n') + 1);
  if (contentType != "application/json") return body;
  nlohmann::ordered_json chart = nlohmann::ordered_json::parse(body, nullptr, false);
  if (!chart.is_object() || chart.value("notices", json::array()) != json::array()) return body;
  chart.erase("notices");
  return chart.dump(2) + "\n";
}

class ApiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings_.DataFolder = Atlas_.Folder();
    Settings_.Port = 0;
    Settings_.Workers = 4;
    // The server's settings as `serve` makes them, so the API is the one it publishes.
    Server_ = std::make_unique<TWebServer>(ServerSettings(Services_),
                                           [](TWebSession&) -> std::unique_ptr<TWebForm> {
                                             return std::make_unique<TWebForm>(10, 10);
                                           });
    Port_ = Server_->Bind();
    Thread_ = std::thread([this] { Server_->Run(); });
  }
  void TearDown() override {
    Server_->Stop();
    Thread_.join();
  }
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", Port_);
    client.set_read_timeout(120, 0);  // a month's events under the sanitizers
    return client;
  }
  httplib::Result Get(const std::string& url) const { return Client().Get(url.c_str()); }

  testing::TFixtureFolder Atlas_{"api"};
  TSettings Settings_;
  TServices Services_{Settings_};
  std::unique_ptr<TWebServer> Server_;
  int Port_ = 0;
  std::thread Thread_;
};

TEST_F(ApiFixture, AnswersAsTheCommandsDo) {
  struct TCase {
    std::string url;
    std::vector<std::string> args;
    std::string contentType;
  };
  const std::string lines = "application/x-ndjson; charset=utf-8";
  const TCase cases[] = {
      {"/api/v1/events?birth-year=1962&birth-month=2&transit-transit=1&year=2024&month=3",
       {"events", "--birth-year=1962", "--birth-month=2", "--transit-transit", "--year=2024",
        "--month=3"},
       lines},
      // Switches off and on, a value that looks like an option (an unreadable time).
      {"/api/v1/events?year=2024&month=3&ptolemy=0&aspects-72-144=1&moon-phases=0&apparent=1&"
       "birth-time=--help&current-zone=0&latitude-side=s",
       {"events", "--year=2024", "--month=3", "--no-ptolemy", "--aspects-72-144",
        "--no-moon-phases", "--apparent", "--birth-time=--help", "--current-zone=0",
        "--latitude-side=s"},
       lines},
      {"/api/v1/chart?ut=1987-10-01T05:00:00.5Z&latitude-deg=47.5&longitude-deg=-8.25&"
       "house-system=2",
       {"chart", "--ut=1987-10-01T05:00:00.5Z", "--latitude-deg=47.5", "--longitude-deg=-8.25",
        "--house-system=2"},
       "application/json"},
      {"/api/v1/chart?birth-year=1962&birth-month=2&zone=5&zone-side=W&topocentric=1",
       {"chart", "--birth-year=1962", "--birth-month=2", "--zone=5", "--zone-side=W",
        "--topocentric"},
       "application/json"},
      // The calculation's modes are fields of the calculations.
      {"/api/v1/events?birth-year=1962&year=2024&month=3&ephemeris=classic&delta-t=classic",
       {"events", "--birth-year=1962", "--year=2024", "--month=3", "--ephemeris=classic",
        "--delta-t=classic"},
       lines},
      {"/api/v1/chart?ut=1987-10-01T05:00:00.5Z&delta-t=observed",
       {"chart", "--ut=1987-10-01T05:00:00.5Z", "--delta-t=observed"},
       "application/json"},
      {"/api/v1/atlas/find?name=k", {"atlas", "find", "k"}, lines},
      {"/api/v1/atlas/find?name=", {"atlas", "find", ""}, lines},
      // The positional argument stays a value whatever it looks like.
      {"/api/v1/atlas/find?name=--data-folder%3D%2F",
       {"atlas", "find", "--", "--data-folder=/"},
       lines},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = Get(c.url);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.contentType);
    EXPECT_EQ(r->get_header_value("Content-Disposition"), "");
    EXPECT_EQ(WithoutNotices(r->body, c.contentType), CommandOutput(Settings_, c.args));
  }
  // The finds above found something, so the comparison was not of two empty answers.
  EXPECT_NE(CommandOutput(Settings_, {"atlas", "find", "k"}), "");
}

TEST_F(ApiFixture, EventsAsAnIcsFile) {
  auto r = Get("/api/v1/events?birth-year=1962&birth-month=2&year=2024&month=3&format=ics");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/calendar; charset=utf-8");
  EXPECT_EQ(r->get_header_value("Content-Disposition"),
            "attachment; filename=\"personal-calendar-mar-2024.ics\"");
  EXPECT_EQ(
      WithoutStamps(r->body),
      WithoutStamps(CommandOutput(Settings_, {"events", "--birth-year=1962", "--birth-month=2",
                                              "--year=2024", "--month=3", "--format=ics"})));
}

TEST_F(ApiFixture, BadParametersAreRefusedNamingThem) {
  struct TCase {
    std::string url;
    json parameter;
  };
  const TCase cases[] = {
      // The command's own checks of values and of options that go together.
      {"/api/v1/events?birth-month=13", "birth-month"},
      {"/api/v1/events?format=xml", "format"},
      {"/api/v1/events?birth-ampm=noon", "birth-ampm"},
      {"/api/v1/chart?house-system=x", "house-system"},
      {"/api/v1/chart?ut=2000-01-01T00:00Z&latitude-deg=nan", "latitude-deg"},
      {"/api/v1/chart?latitude-deg=10", "latitude-deg"},
      {"/api/v1/chart?ut=1987-13-01T00:00Z", "ut"},
      {"/api/v1/chart?ut=-9000-01-01T00:00Z", "ut"},
      // Impossible values, and an empty one where a number must be.
      {"/api/v1/events?latitude=", "latitude"},
      {"/api/v1/chart?birth-year=1985&birth-month=2&birth-day=29", "birth-day"},
      // Dates outside the supported years.
      {"/api/v1/events?birth-year=99999", "birth-year"},
      {"/api/v1/events?year=99999", "year"},
      // Parameters the command has not, or given in a form it cannot take.
      {"/api/v1/chart?format=ics", "format"},
      {"/api/v1/chart?month=3", "month"},
      {"/api/v1/events?Birth-Year=1962", "Birth-Year"},
      {"/api/v1/events?birth_year=1962", "birth_year"},
      {"/api/v1/events?=1", ""},
      {"/api/v1/events?year=2024&year=2025", "year"},
      {"/api/v1/events?ptolemy=yes", "ptolemy"},
      {"/api/v1/events?delta-t=measured", "delta-t"},
      {"/api/v1/chart?ephemeris=", "ephemeris"},
      {"/api/v1/events?ptolemy", "ptolemy"},
      {"/api/v1/events?topocentric=0", "topocentric"},
      {"/api/v1/atlas/find", "name"},
      {"/api/v1/atlas/find?name=a&date=2000-01-01", "date"},
      // Nothing of the program beyond the command: no settings, help or subcommands.
      {"/api/v1/events?output-folder=%2Ftmp%2Fx", "output-folder"},
      {"/api/v1/events?data-folder=%2F", "data-folder"},
      {"/api/v1/events?config=%2Fetc%2Fpasswd", "config"},
      {"/api/v1/events?help=1", "help"},
      {"/api/v1/atlas/find?name=a&help=1", "help"},
      {"/api/v1/chart?help-all=1", "help-all"},
      {"/api/v1/chart?version=1", "version"},
      {"/api/v1/chart?h=1", "h"},
      {"/api/v1/chart?serve=1", "serve"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = Get(c.url);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    const json body = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << r->body;
    EXPECT_EQ(body.value("parameter", json()), c.parameter) << r->body;
    EXPECT_FALSE(body.value("error", "").empty()) << r->body;
  }
}

// What the server refuses before the API reads the query (a control byte,
// a field past its bound) is answered as the API's other errors are.
TEST_F(ApiFixture, RefusalsOfTheServerAreTheApisJsonErrors) {
  struct TCase {
    std::string url;
    int status;
    json parameter;
  };
  const TCase cases[] = {
      {"/api/v1/events?birth-year=19%0A62", 400, "birth-year"},
      {"/api/v1/chart?ut=2000-01-01T00:00Z%00", 400, "ut"},
      {"/api/v1/events?year%7F=1", 400, "year\\x7F"},
      {"/api/v1/atlas/find?name=" + std::string(3000, 'a'), 413, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 60));
    auto r = Get(c.url);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
    const json body = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << r->body;
    EXPECT_EQ(body.value("parameter", json()), c.parameter) << r->body;
    EXPECT_FALSE(body.value("error", "").empty()) << r->body;
  }
}

TEST_F(ApiFixture, EventsShareTheMonthSamplesAndListTheirNotices) {
  const std::string url = "/api/v1/events?birth-time=15%3A20&birth-ampm=AM&year=2024&month=3";
  auto first = Get(url);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200) << first->body;
  const TMonthSampleCache::TStats before = Services_.Samples().Stats();
  EXPECT_EQ(before.Misses, 1u);
  auto second = Get(url);
  ASSERT_TRUE(second);
  EXPECT_EQ(Services_.Samples().Stats().Hits, before.Hits + 1);
  EXPECT_EQ(second->body, first->body);
  // The notices come first, then the events as the command prints them.
  const std::string head = first->body.substr(0, first->body.find('\n'));
  EXPECT_EQ(
      json::parse(head),
      json::parse(R"({"kind":"notices","notices":[{"parameter":"birth-time",)"
                  R"("text":"Birth time 15:20 AM read as 3:20 AM; choose PM for 3:20 PM"}]})"));
  EXPECT_EQ(WithoutNotices(first->body, "application/x-ndjson; charset=utf-8"),
            CommandOutput(Settings_, {"events", "--birth-time=15:20", "--birth-ampm=AM",
                                      "--year=2024", "--month=3"}));
  // A chart lists them as its member, empty when there are none.
  const json chart = json::parse(Get("/api/v1/chart?zone=0.5")->body);
  ASSERT_EQ(chart["notices"].size(), 1u);
  EXPECT_EQ(chart["notices"][0]["parameter"], "zone");
  EXPECT_EQ(json::parse(Get("/api/v1/chart?zone=1")->body)["notices"], json::array());
}

TEST_F(ApiFixture, StatelessGetOnly) {
  auto r = Get("/api/v1/nothing?name=a");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(json::parse(r->body)["parameter"], nullptr);
  EXPECT_EQ(Get("/api/v1/atlas/find/?name=a")->status, 404);
  EXPECT_EQ(Get("/api/v1/atlas?name=a")->status, 404);
  EXPECT_EQ(Client()
                .Post("/api/v1/atlas/find?name=k", "name=k", "application/x-www-form-urlencoded")
                ->status,
            405);
  EXPECT_EQ(Get("/api/v1/chart?ut=2000-01-01T00:00Z")->status, 200);
  EXPECT_EQ(Server_->Sessions().Size(), 0u);
}

TEST_F(ApiFixture, ConcurrentRequestsGetTheirOwnAnswers) {
  // Each request parses on an app and prints on a stream of its own.
  std::vector<std::string> expected, got(8);
  for (int i = 0; i < 8; ++i) {
    expected.push_back(CommandOutput(
        Settings_,
        {"chart", "--ut=2000-01-0" + std::to_string(i + 1) + "T12:00Z", "--latitude-deg=10"}));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([this, i, &got] {
      auto r =
          Get("/api/v1/chart?ut=2000-01-0" + std::to_string(i + 1) + "T12:00Z&latitude-deg=10");
      if (r) got[static_cast<std::size_t>(i)] = WithoutNotices(r->body, "application/json");
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace ormi
