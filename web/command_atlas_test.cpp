/*
 * Runs the atlas command in-process on small atlases written to fixture folders and compares the
 * JSON it prints. RunAtlas builds the app, settings and services anew for each call, so a test can
 * rewrite the atlas files between two calls and the second reads the new ones. Errors are expected
 * as exceptions that come out of the parse, not as printed text.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "atlas/multi_file.h"
#include "atlas/test_fixture.h"
#include "web/command_output_test_util.h"
#include "web/commands.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {
namespace {

using nlohmann::json;

// Runs `atlas` with the arguments in-process on the atlas in `folder`; one
// JSON object per output line.
std::vector<json> RunAtlas(const std::string& folder, std::vector<std::string> args) {
  // The settings get their folder before the services are built on them, and both stay alive until
  // the output has been read, because the command keeps references into them.
  CLI::App app;
  TSettings settings;
  settings.DataFolder = folder;
  TServices services(settings);
  AddAtlasCommand(app, services);
  // args is a copy, so the caller's list is left as it was.
  args.insert(args.begin(), "atlas");
  std::vector<json> lines;
  std::istringstream in(RunCommandOutput(app, args));
  // parse throws on a line that is not JSON, so stray output fails the test.
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// Collects one member from each line, keeping the order. A missing key or a value that is not a
// string throws, so it cannot pass as an empty text.
std::vector<std::string> Values(const std::vector<json>& lines, const char* key) {
  std::vector<std::string> values;
  for (const json& j : lines) values.push_back(j.at(key));
  return values;
}

TEST(AtlasCommand, ListsRegionsCountriesAndTownsInAtlasOrder) {
  testing::TFixtureFolder folder("command-lists");
  // The order is not alphabetical, which shows that nothing sorts the regions. The last name is
  // cut in mid-word at 50 characters.
  EXPECT_EQ(Values(RunAtlas(folder.Folder(), {"regions"}), "region"),
            (std::vector<std::string>{"Asia", "Europe",
                                      "A region whose name runs on well past the fifty ch"}));
  EXPECT_EQ(Values(RunAtlas(folder.Folder(), {"countries", "Asia"}), "country"),
            (std::vector<std::string>{"Japan", "Mongolia", "Nowhere"}));
  // Neither name matches exactly, so both are found on the pass that ignores case.
  std::vector<json> towns = RunAtlas(folder.Folder(), {"towns", "asia", "MONGOLIA"});
  EXPECT_EQ(Values(towns, "name"), (std::vector<std::string>{"Ulaanbaatar", "Khovd"}));
  // As the Town list shows it: the first field cut to 24 characters.
  EXPECT_EQ(Values(towns, "line"),
            (std::vector<std::string>{"Ulaanbaatar 8E00 47N55..", "Khovd 7E00 48N00 91E38"}));
}

TEST(AtlasCommand, FindsTownsByTheStartOfTheirNameMostPopulousFirst) {
  testing::TFixtureFolder folder("command-find");
  std::vector<json> all = RunAtlas(folder.Folder(), {"find", ""});
  // Stops the test here on a wrong count, before all[0] is read.
  ASSERT_EQ(all.size(), 12u);
  // Every town matches the empty text, so this is the top of the whole atlas, whatever the region.
  EXPECT_EQ(all[0], (json{{"region", "Asia"},
                          {"country", "Japan"},
                          {"name", "Tokyo"},
                          {"line", "Tokyo 9E00 35N41 139E45"}}));
  EXPECT_EQ(Values(all, "name"),
            (std::vector<std::string>{"Tokyo", "Osaka", "Sapporo", "Ulaanbaatar", "Nagasaki",
                                      "Kyoto", "Khovd", "Poseidonis", "Harbour 12N34",
                                      "Nowhere Town", "Broken Rules", "Only Town"}));
  EXPECT_EQ(Values(RunAtlas(folder.Folder(), {"find", "k"}), "name"),
            (std::vector<std::string>{"Kyoto", "Khovd"}));

  // Sixty towns whose last field repeats their number, which ranks them from Town59 down to Town0.
  std::vector<std::string> lines = {"K@2@63", "[$"};
  for (int i = 0; i < 60; ++i)
    lines.push_back("Town" + std::to_string(i) + " 1E00 1N00 1E00@@" + std::to_string(i));
  lines.push_back("[$TIME]");
  testing::WriteScrambled(folder.Path() / "towns.nd", lines);
  // The country is listed in two regions; its towns are found once, at most 50.
  std::ofstream(folder.Path() / "towns.ndx", std::ios::binary) << "[R]\r\nC@K\r\n[S]\r\nC@K\r\n";
  // The temporary stream above is closed at the end of its statement, so the index is fully
  // written before this call reads it.
  std::vector<json> many = RunAtlas(folder.Folder(), {"find", "TOWN"});
  // Of the 60 towns the limit keeps 50: Town59 down to Town10, with Town9 to Town0 left out.
  // Ranking the numbers as text would put Town9 among the first.
  ASSERT_EQ(many.size(), 50u);
  EXPECT_EQ(many[0], (json{{"region", "R"},
                           {"country", "C"},
                           {"name", "Town59"},
                           {"line", "Town59 1E00 1N00 1E00"}}));
  // If the country's second listing counted too, Town59 would appear again here.
  EXPECT_EQ(many[1]["name"], "Town58");
  EXPECT_EQ(many.back()["name"], "Town10");
}

TEST(AtlasCommand, PlaceGivesTheFieldsThePageWouldReceive) {
  testing::TFixtureFolder folder("command-place");
  struct TCase {
    std::vector<std::string> args;
    // Comparing json objects ignores the order of members, so these can be written in the order a
    // reader expects.
    json expected;
  };
  // The first case shows the date at work: Tokyo's line has 9E00, yet the zone for 1948-06-01 is
  // 10.0000 with kind 1. The second and third ask for one town on either side of a change: 0.2500
  // W on 1910-12-31, 0.0000 on 1911-01-02. The second also checks that names typed in another case
  // come back in the atlas's spelling.
  const TCase cases[] = {
      {{"Asia", "Japan", "Tokyo", "--date", "1948-06-01"},
       {{"region", "Asia"},
        {"country", "Japan"},
        {"name", "Tokyo"},
        {"latitude", "35.4100"},
        {"latitude_side", "N"},
        {"longitude", "139.4500"},
        {"longitude_side", "E"},
        {"zone", "10.0000"},
        {"zone_side", "E"},
        {"zone_kind", 1}}},
      {{"europe", "kingdom of atlantis by the sea", "POSEIDONIS", "--date", "1910-12-31"},
       {{"region", "Europe"},
        {"country", "Kingdom of Atlantis by the Sea"},
        {"name", "Poseidonis"},
        {"latitude", "48.5100"},
        {"latitude_side", "N"},
        {"longitude", "2.2000"},
        {"longitude_side", "W"},
        {"zone", "0.2500"},
        {"zone_side", "W"},
        {"zone_kind", 0}}},
      // A zone of exactly 0 selects W, as the page's list would.
      {{"Europe", "Kingdom of Atlantis by the Sea", "Poseidonis", "--date", "1911-01-02"},
       {{"region", "Europe"},
        {"country", "Kingdom of Atlantis by the Sea"},
        {"name", "Poseidonis"},
        {"latitude", "48.5100"},
        {"latitude_side", "N"},
        {"longitude", "2.2000"},
        {"longitude_side", "W"},
        {"zone", "0.0000"},
        {"zone_side", "W"},
        {"zone_kind", 0}}},
      // No readable zone: an empty text and no side.
      {{"Europe", "Kingdom of Atlantis by the Sea", "Broken Rules", "--date", "1990-01-01"},
       {{"region", "Europe"},
        {"country", "Kingdom of Atlantis by the Sea"},
        {"name", "Broken Rules"},
        {"latitude", "48.0000"},
        {"latitude_side", "N"},
        {"longitude", "2.0000"},
        {"longitude_side", "W"},
        {"zone", ""},
        {"zone_side", nullptr},
        {"zone_kind", 0}}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "place");
    std::vector<json> out = RunAtlas(folder.Folder(), args);
    // Must stop on failure, as out[0] would be read from an empty list.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], c.expected) << out[0].dump();
  }
}

TEST(AtlasCommand, UnknownNamesAndBadDatesAreUserErrors) {
  testing::TFixtureFolder folder("command-errors");
  // The dates fail for different reasons: 1900 has no 29 February, "1948-6-1" lacks the leading
  // zeros, and 13 is no month. "Tokyo 9E00" fails because the zone word is not part of the name.
  const std::vector<std::string> bad[] = {
      {"countries", "Atlantis"},
      {"towns", "Asia", "Atlantis"},
      {"place", "Asia", "Japan", "Atlantis", "--date", "1948-06-01"},
      {"place", "Asia", "Japan", "Tokyo 9E00", "--date", "1948-06-01"},
      {"place", "Europe", "Kingdom of Atlantis by the Sea", "Nowhere Town", "--date", "1990-01-01"},
      {"place", "Asia", "Japan", "Tokyo", "--date", "1900-02-29"},
      {"place", "Asia", "Japan", "Tokyo", "--date", "1948-6-1"},
      {"place", "Asia", "Japan", "Tokyo", "--date", "1948-13-01"},
  };
  for (const std::vector<std::string>& args : bad) {
    EXPECT_THROW(RunAtlas(folder.Folder(), args), TCommandError) << args.back();
  }
  // The counterpart of the 1900 case: 2000 is a leap year, so the same day is accepted and gives
  // one line.
  EXPECT_EQ(
      RunAtlas(folder.Folder(), {"place", "Asia", "Japan", "Tokyo", "--date", "2000-02-29"}).size(),
      1u);
  // An atlas that cannot be opened is reported by an exception type of its own, apart from the
  // errors in what the user typed.
  EXPECT_THROW(RunAtlas(folder.Folder() + "/absent", {"regions"}), TAtlasFileError);
}

}  // namespace
}  // namespace ormi
