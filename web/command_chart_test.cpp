#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "astro/chart.h"
#include "astro/supported_moments.h"
#include "util/angles.h"
#include "util/moment.h"
#include "web/command_output_test_util.h"
#include "web/commands.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {
namespace {

// Runs `chart` with the arguments in-process and returns its JSON output.
nlohmann::json RunChart(std::vector<std::string> args) {
  CLI::App app;
  TSettings settings;
  TServices services(settings);
  AddChartCommand(app, services);
  args.insert(args.begin(), "chart");
  return nlohmann::json::parse(RunCommandOutput(app, args));
}

// The command prints the library's chart of the moment and place (the
// astronomy itself is checked against an outside ephemeris in astro/).
TEST(ChartCommand, UtMomentPrintsTheComputedChart) {
  nlohmann::json j = RunChart(
      {"--ut", "1987-10-01T05:00:00.5Z", "--latitude-deg", "40.7", "--longitude-deg", "-74"});
  EXPECT_EQ(j["ut"], "1987-10-01T05:00:00.500Z");
  double moment = j["moment"];
  EXPECT_NEAR(moment, DateToMoment(1987, 10, 1, 5 + 0.5 / 3600), 1e-13);
  // The default modes: the precise ephemeris, the observed Delta T.
  EXPECT_EQ(j["ephemeris_moment"].get<double>(), ToEphemerisTime(moment, TDeltaTRule::Observed));
  EXPECT_EQ(j["house_system"], 1);

  TCalcContext ctx;
  ctx.ApparentPositions = 0;
  ctx.Ephemeris = TEphemerisMode::Precise;
  ctx.DeltaT = TDeltaTRule::Observed;
  TChartRecord c;
  c.Moment = moment;
  c.Latitude = static_cast<double>(DecimalToPacked(40.7));
  c.Longitude = static_cast<double>(DecimalToPacked(-74));
  for (int k = 0; k <= 9; ++k) c.Enabled[k] = 1;
  for (int k = 18; k <= 30; ++k) c.Enabled[k] = 1;
  ComputeChartWithSpeeds(ctx, c, ChartFromMoment, 1);
  for (int k = 0; k <= 9; ++k) {
    const nlohmann::json& b = j["bodies"][std::string(BodyNames[k])];
    EXPECT_EQ(b["lon"].get<double>(), c.Lon[k]) << BodyNames[k];
    EXPECT_EQ(b["lat"].get<double>(), c.Lat[k]);
    EXPECT_EQ(b["distance"].get<double>(), c.Distance[k]);
    EXPECT_EQ(b["speed"].get<double>(), c.Speed[k]);
    EXPECT_EQ(b["declination"].get<double>(), c.Declination[k]);
    EXPECT_EQ(b["right_ascension"].get<double>(), c.RightAscension[k]);
  }
  const nlohmann::json& node = j["bodies"]["North Node"];
  EXPECT_EQ(node["lon"].get<double>(), c.Lon[NorthNodeSlot]);
  EXPECT_TRUE(node["lat"].is_null());
  EXPECT_TRUE(node["speed"].is_null());
  ASSERT_EQ(j["cusps"].size(), 12u);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(j["cusps"][k].get<double>(), c.Lon[18 + k]);

  // --apparent and --topocentric reach the computation.
  nlohmann::json topo = RunChart({"--ut", "1987-10-01T05:00:00.5Z", "--latitude-deg", "40.7",
                                  "--longitude-deg", "-74", "--topocentric", "--apparent"});
  double shift = SignedArc(c.Lon[MoonSlot], topo["bodies"]["Moon"]["lon"].get<double>());
  EXPECT_GT(std::fabs(shift), 0.05);
  EXPECT_NE(topo["bodies"]["Sun"]["lon"].get<double>(), c.Lon[SunSlot]);

  // --delta-t and --ephemeris too: the classic Delta T of 1987 is 27 s larger.
  nlohmann::json classic = RunChart(
      {"--ut", "1987-10-01T05:00:00.5Z", "--delta-t", "classic", "--ephemeris", "classic"});
  EXPECT_EQ(classic["ephemeris_moment"].get<double>(),
            ToEphemerisTime(moment, TDeltaTRule::Classic));
  const double moonShift =
      SignedArc(c.Lon[MoonSlot], classic["bodies"]["Moon"]["lon"].get<double>()) * 3600;
  EXPECT_GT(moonShift, 12);  // 27 s of the Moon's half arcsecond a second
  EXPECT_LT(moonShift, 18);
  EXPECT_THROW(RunChart({"--ut", "1987-10-01T05:00:00.5Z", "--delta-t", "measured"}), TUserError);
}

TEST(ChartCommand, BirthDataAsThePageTakesThem) {
  nlohmann::json form =
      RunChart({"--birth-year",    "1987", "--birth-month", "10",    "--birth-day",      "1",
                "--birth-time",    "1:00", "--birth-ampm",  "AM",    "--latitude",       "40.43",
                "--latitude-side", "N",    "--longitude",   "74.00", "--longitude-side", "W",
                "--zone",          "5",    "--zone-side",   "W"});
  EXPECT_EQ(form["ut"], "1987-10-01T06:00:00.000Z");
  nlohmann::json ut = RunChart({"--ut", "1987-10-01T06:00:00Z", "--latitude-deg",
                                std::to_string(40 + 43 / 60.0), "--longitude-deg", "-74"});
  for (const char* body : {"Sun", "Moon", "Pluto"}) {
    EXPECT_NEAR(form["bodies"][body]["lon"].get<double>(), ut["bodies"][body]["lon"].get<double>(),
                1e-7)
        << body;
  }
  EXPECT_NEAR(form["cusps"][0].get<double>(), ut["cusps"][0].get<double>(), 1e-5);
}

TEST(ChartCommand, HouseSystemChoice) {
  struct TCase {
    std::vector<std::string> Args;
    int Expected;
  } cases[] = {
      {{"--latitude-deg", "52"}, 1},
      {{"--latitude-deg", "-67.1"}, 5},                        // the page's equal houses
      {{"--latitude-deg", "66.6", "--house-system", "1"}, 9},  // beyond the polar limit
      {{"--latitude-deg", "52", "--house-system", "4"}, 4},
      {{"--latitude-deg", "80", "--house-system", "4"}, 9},  // no Koch cusps up there
  };
  for (TCase& c : cases) {
    c.Args.insert(c.Args.begin(), {"--ut", "2001-01-01T00:00Z"});
    nlohmann::json j = RunChart(c.Args);
    EXPECT_EQ(j["house_system"], c.Expected) << c.Args[3];
    for (const auto& cusp : j["cusps"]) EXPECT_TRUE(cusp.is_number());
  }
}

TEST(ChartCommand, MalformedInputIsAnError) {
  for (const char* ut : {"1987-10-01", "1987-10-01T05:00", "1987-02-29T00:00Z", "1987-10-01T24:00Z",
                         "1987-10-01T05:00:60Z", "1987-10-01T05:00:00.Z", "1987-10-01T05:00:00Z ",
                         "87-10-01T05:00Z", ""}) {
    EXPECT_THROW(RunChart({"--ut", ut}), TCommandError) << ut;
  }
  EXPECT_THROW(RunChart({"--house-system", "12"}), CLI::ValidationError);
  // Not-a-number compares false with both ends of a range: it must not pass as a place.
  for (const char* degrees : {"nan", "NaN", "-nan", "nan(1)", "inf", "-inf"}) {
    for (const char* option : {"--latitude-deg", "--longitude-deg"}) {
      EXPECT_THROW(RunChart({"--ut", "2000-01-01T00:00Z", option, degrees}), CLI::ValidationError)
          << option << ' ' << degrees;
    }
  }
  EXPECT_THROW(RunChart({"--latitude-deg", "10"}), CLI::RequiresError);
  EXPECT_THROW(RunChart({"--ut", "2000-01-01T00:00Z", "--zone", "3"}), CLI::ExcludesError);
  // Moments outside the supported years are refused, whichever way they are given.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--birth-year", "1000000"},
                                               {"--birth-year", "100000"},
                                               {"--birth-year", "1987", "--birth-day", "99999999"},
                                               {"--ut", "9999-01-01T00:00Z"},
                                               {"--ut", "-1501-06-01T00:00Z"}}) {
    try {
      RunChart(args);
      ADD_FAILURE() << args[0] << ' ' << args[1] << " calculated";
    } catch (const TUserError& e) {
      // The year, the day beyond its month, or the moment: named by its option.
      EXPECT_EQ("--" + e.Parameter, args.back() == "99999999" ? "--birth-day" : args[0]);
    }
  }
  EXPECT_EQ(RunChart({"--ut", "3500-12-31T23:59Z"})["ut"], "3500-12-31T23:59:00.000Z");
  // A leap day and the proleptic Gregorian calendar before 1582 are fine.
  EXPECT_EQ(RunChart({"--ut", "2000-02-29T23:59:59.999Z"})["ut"], "2000-02-29T23:59:59.999Z");
  EXPECT_EQ(RunChart({"--ut", "1500-03-01T12:00Z"})["ut"], "1500-03-01T12:00:00.000Z");
}

}  // namespace
}  // namespace ormi
