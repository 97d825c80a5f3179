/*
 * Tests the reading of the region index and towns file, the selection of regions and countries,
 * the parsing of town lines, and the sharing of file content between T_Towns objects. Tests that
 * open the atlas build a temporary fixture folder and a cache of their own, and some rewrite or
 * copy its files to reach special cases. The parsing tests call the free functions directly with
 * tables of lines and expected values. Expected towns and countries depend on the order of entries
 * in the fixture files, so a change there must be matched here.
 */
#include "atlas/towns.h"

#include <gtest/gtest.h>

#include <fstream>

#include "atlas/test_fixture.h"

namespace ormi {
namespace {

using testing::TFixtureFolder;

// Leaves room for rounding only: in the packed form one second of arc is 0.0001.
constexpr double kEps = 1e-12;

// Joins name and key with "@", so that a country without a key shows up as "Albania@".
std::vector<std::string> CountryNames(const T_Towns& towns) {
  std::vector<std::string> names;
  for (const TCountryItem& c : towns.Countries()) names.push_back(c.Name + "@" + c.Key.Value);
  return names;
}

// Keeps the text before the first blank, which is enough to tell the towns apart; a line without a
// blank is kept whole, since find then returns npos.
std::vector<std::string> TownNames(const T_Towns& towns) {
  std::vector<std::string> names;
  for (std::string_view line : towns.Towns()) names.emplace_back(line.substr(0, line.find(' ')));
  return names;
}

TEST(Towns, RegionIndexOpensRegionsAtBracketLines) {
  // Declared before the T_Towns and so destroyed after it, because T_Towns keeps a pointer to the
  // cache.
  TAtlasCache cache;
  TFixtureFolder folder("towns-regions");
  T_Towns towns(folder.Folder(), cache);
  const std::vector<TRegions>& regions = towns.Regions();
  ASSERT_EQ(regions.size(), 3u);  // the line before the first region is ignored
  EXPECT_EQ(regions[0].Name, "Asia");
  EXPECT_EQ(regions[0].Countries,
            (std::vector<std::string>{"Japan@JP", "Mongolia@MN@extra", "Nowhere@NOKEY"}));
  EXPECT_EQ(regions[1].Name, "Europe");  // every bracket removed
  EXPECT_EQ(regions[1].Countries,
            (std::vector<std::string>{"Kingdom of Atlantis by the Sea@KA", "Albania"}));
  EXPECT_EQ(regions[2].Name, std::string_view("A region whose name runs on well past the fifty "
                                              "characters kept")
                                 .substr(0, 50));

  towns.SelectRegion(0);
  EXPECT_EQ(CountryNames(towns),
            (std::vector<std::string>{"Japan@JP", "Mongolia@MN", "Nowhere@NOKEY"}));
  towns.SelectRegion(1);  // the EUROPE line became the country Albania without a key
  EXPECT_EQ(CountryNames(towns),
            (std::vector<std::string>{"Kingdom of Atlantis by the Sea@KA", "Albania@"}));
  // With three regions, 3 is the first index past the end. The countries of region 1 are still
  // listed at this point, so the call must clear them and not merely return.
  towns.SelectRegion(3);
  EXPECT_TRUE(towns.Countries().empty());
  towns.SelectRegion(-1);
  EXPECT_TRUE(towns.Countries().empty());
}

TEST(Towns, SelectCountryReadsTownsThenRuleLinesOfTheSection) {
  TAtlasCache cache;
  TFixtureFolder folder("towns-countries");
  T_Towns towns(folder.Folder(), cache);
  towns.SelectRegion(0);
  towns.SelectCountry(0);  // JP: the first of two index lines, not JPN
  EXPECT_EQ(TownNames(towns),
            (std::vector<std::string>{"Tokyo", "Osaka", "Sapporo", "Nagasaki", "Kyoto"}));
  EXPECT_EQ(towns.RuleLines(),
            (std::vector<std::string_view>{"TIME1=9E00ST,5/2/1948 9E00SZ,9/11/1948 9E00ST",
                                           "TIME2=9E00ST"}));
  towns.SelectCountry(2);  // a key that is not in the index: an empty section
  EXPECT_TRUE(towns.Towns().empty());
  EXPECT_TRUE(towns.RuleLines().empty());
  towns.SelectCountry(1);
  EXPECT_EQ(TownNames(towns), (std::vector<std::string>{"Ulaanbaatar", "Khovd"}));
  // One past the last country: the two Mongolian towns selected just before must disappear.
  towns.SelectCountry(3);
  EXPECT_TRUE(towns.Towns().empty());

  towns.SelectRegion(2);
  towns.SelectCountry(0);  // the file's last section, which has no rule lines
  EXPECT_EQ(TownNames(towns), (std::vector<std::string>{"Only"}));
  EXPECT_TRUE(towns.RuleLines().empty());
}

TEST(Towns, SelectCountryIgnoresEmptyControlAndCountryLinesAmongTowns) {
  TAtlasCache cache;
  TFixtureFolder folder("towns-ignored");
  // The files are replaced before T_Towns is made, since opening loads them. The numbers in
  // "K@2@10" match the "[$" line and the last of the ten lines, counted from 1, so adding or
  // removing a line means changing them. The letter after \x03 or \x04 must not be a hex digit, or
  // it would become part of the escape.
  testing::WriteScrambled(
      folder.Path() / "towns.nd",
      {"K@2@10", "[$", "[$COUNTRY=K]", "", std::string("\x03hidden"), std::string("\x04shown@@*"),
       "Town 1E00 10N00 10E00@@*", "[$TIME]", "", "TIME1=1E00ST"});
  // The temporary stream closes at the end of this statement, so the index is fully written before
  // T_Towns reads it.
  std::ofstream(folder.Path() / "towns.ndx", std::ios::binary) << "[R]\r\nC@K\r\n";
  T_Towns towns(folder.Folder(), cache);
  towns.SelectRegion(0);
  towns.SelectCountry(0);
  // The line starting with \x03 is dropped and the one starting with \x04 stays. After "[$TIME]"
  // nothing is filtered, so the empty line survives among the rule lines.
  EXPECT_EQ(towns.Towns(),
            (std::vector<std::string_view>{"\x04shown@@*", "Town 1E00 10N00 10E00@@*"}));
  EXPECT_EQ(towns.RuleLines(), (std::vector<std::string_view>{"", "TIME1=1E00ST"}));
}

TEST(Towns, TownPlaceReadsCoordinatesAndTheZoneAtTheBirthDate) {
  // TIME4 differs from TIME3 only in the missing blank after the date, which is enough to make the
  // whole list unreadable.
  const std::vector<std::string_view> rules = {"TIME1=9E00ST,5/2/1948 9E00SZ,9/11/1948 9E00ST",
                                               "TIME2=9E00ST", "TIME3=0W25ST,1/1/1911 0E00ST",
                                               "TIME4=0W25ST,1/1/19110E00ST"};
  // 84 + 16 = 100. The row with one more x loses its final 0 to the limit, leaving "1E0"; a single
  // digit after the letter is refused, and the readable latitude goes with it. The zone word is
  // still whole and gives 1.00.
  const std::string longName(84, 'x');  // with " 1E00 10N00 1E00" exactly 100
  struct TCase {
    std::string line;
    int year;
    bool found;
    const char* name;
    double latitude, longitude, zone;
    int kind;
    const char* extra;
  };
  // June 1, 1948 lies between the two changes of TIME1, so Tokyo gets 9E00SZ, that is 10.00 with
  // kind 1; by 1950 the last entry applies and gives 9.00 with kind 0. The New York rows do the
  // same around 1911: 0W25ST gives -0.25 before the change and 0E00ST gives 0.00 after it.
  const TCase cases[] = {
      {"Tokyo 9E00 35N41 139E45@TIME1@8336599", 1948, true, "Tokyo 9E00", 35.41, 139.45, 10.00, 1,
       "8336599"},
      {"Tokyo 9E00 35N41 139E45@TIME1@8336599", 1950, true, "Tokyo 9E00", 35.41, 139.45, 9.00, 0,
       "8336599"},
      {"Osaka 9E00 34n41 135e30@TIME 2@*", 1948, true, "Osaka 9E00", 34.41, 135.30, 9.00, 0, ""},
      {"Kyoto 9E00 35N01 135E46@9E00ST, 5/2/1948 9E00SZ@", 1948, true, "Kyoto 9E00", 35.01, 135.46,
       10.00, 1, ""},
      // No rules, or a reference without its rule line: the standard zone stands.
      {"Sapporo 9E00 43N03 141E21@@1973395", 1948, true, "Sapporo 9E00", 43.03, 141.21, 9.00, 0,
       "1973395"},
      {"Nagasaki 9E00 32N45 129E52@TIME9@*", 1948, true, "Nagasaki 9E00", 32.45, 129.52, 9.00, 0,
       ""},
      {"New  York   5W00 40N4243 74W0022@TIME3", 1900, true, "New  York   5W00", 40.4243, -74.0022,
       -0.25, 0, ""},
      {"New  York   5W00 40N4243 74W0022@TIME3", 1911, true, "New  York   5W00", 40.4243, -74.0022,
       0.00, 0, ""},
      {"Pad 1E00 10S00 10E00            @@*", 2000, true, "Pad 1E00", -10.00, 10.00, 1.00, 0, ""},
      // An unreadable rule list: no zone.
      {"Broken 0W25 48N00 2W00@TIME4@*", 1990, true, "Broken 0W25", 48.00, -2.00, NoValue, 0, ""},
      // Not found: two words; an unreadable latitude (the standard zone is still read).
      {"Harbour 12N34@TIME1@*", 1990, false, "Harbour 12N34", NoValue, NoValue, NoValue, 0, ""},
      {"Nowhere 1E00 12X34 10E00@TIME1@*", 1990, false, "Nowhere 1E00", NoValue, NoValue, 1.00, 0,
       ""},
      // Only the first 100 characters of the first field count.
      {longName + " 1E00 10N00 1E00@@*", 1990, true, "", 10.00, 1.00, 1.00, 0, ""},
      {longName + "x 1E00 10N00 1E00@@*", 1990, false, "", NoValue, NoValue, 1.00, 0, ""},
  };
  for (const TCase& c : cases) {
    TTownPlace p = TownPlace(c.line, DateToMoment(c.year, 6, 1, 12.0), rules);
    // The year is part of the trace because some rows share the same line and differ only in the
    // year.
    SCOPED_TRACE(c.line + " in " + std::to_string(c.year));
    EXPECT_EQ(p.Found, c.found);
    // An empty expected name means that the name is not compared, as in the rows with the long
    // name.
    if (*c.name) {
      EXPECT_EQ(p.Name, c.name);
    }
    EXPECT_NEAR(p.Latitude, c.latitude, kEps);
    EXPECT_NEAR(p.Longitude, c.longitude, kEps);
    EXPECT_NEAR(p.Zone, c.zone, kEps);
    EXPECT_EQ(p.ZoneKind, c.kind);
    EXPECT_EQ(p.Extra, c.extra);
  }
}

TEST(Towns, TownNamesAndCoordinateWords) {
  struct TNameCase {
    const char* field;
    const char* name;
  };
  // Covers both ways through TownName: with three words or more the last two are cut off, with
  // fewer the whole field stays. Trailing blanks go in either case.
  for (TNameCase c : {TNameCase{"Tokyo 9E00 35N41 139E45", "Tokyo 9E00"},
                      TNameCase{"Two words", "Two words"}, TNameCase{"One   ", "One"},
                      TNameCase{"Ends 1E00 1N00 1E00   ", "Ends 1E00"}, TNameCase{"", ""}}) {
    EXPECT_EQ(TownName(c.field), c.name) << c.field;
  }

  struct TWordCase {
    const char* word;
    bool ok;
    double value;
  };
  // Words without a compass letter take the path for reals, where a decimal comma counts as a
  // point: "41,5" gives 41.5. "abc" takes that path too and fails there, while "4xN20" and "41Nab"
  // fail on the digits around the letter.
  const TWordCase words[] = {
      {"41N20", true, 41.20},   {"19E49", true, 19.49}, {"40N4230", true, 40.4230},
      {"74W00", true, -74.00},  {"35n41", true, 35.41}, {"33s52", true, -33.52},
      {"0w30", true, -0.30},    {"41.5", true, 41.5},   {"41,5", true, 41.5},
      {"-12.25", true, -12.25}, {"41N2", false, 0},     {"41N203", false, 0},
      {"N20", false, 0},        {"4xN20", false, 0},    {"41Nab", false, 0},
      {"abc", false, 0},        {"", false, 0},
  };
  for (TWordCase c : words) {
    TParsedReal r = ParseLatLongText(c.word);
    EXPECT_EQ(r.Ok, c.ok) << c.word;
    // The value is compared for readable words only; the 0 in the other rows is a filler.
    if (c.ok) {
      EXPECT_NEAR(r.Value, c.value, kEps) << c.word;
    }
  }
}

TEST(Towns, MissingFilesAreErrorsNamingTheFile) {
  TAtlasCache cache;
  TFixtureFolder folder("towns-missing");
  std::string base = folder.Folder();
  struct TCase {
    std::string folder;
    std::string named;
  };
  // This folder gets a towns file but no index, so the constructor gets past towns.nd and fails on
  // towns.ndx. In the absent folder it already fails on towns.nd, which is opened first. The empty
  // folder name means the working directory, so the test must run where there is no towns.nd.
  std::filesystem::create_directories(base + "/no-index");
  std::filesystem::copy_file(base + "/towns.nd", base + "/no-index/towns.nd");
  for (const TCase& c :
       {TCase{base + "/absent", base + "/absent/towns.nd"},
        TCase{base + "/no-index", base + "/no-index/towns.ndx"}, TCase{"", "towns.nd"}}) {
    try {
      T_Towns towns(c.folder, cache);
      // Records the failure without leaving the test, so the remaining folders are still tried.
      ADD_FAILURE() << "no error for " << c.folder;
    } catch (const TAtlasFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

TEST(Towns, PagesShareTheFilesButKeepTheirOwnSelection) {
  TAtlasCache cache;
  TFixtureFolder folder("towns-shared");
  T_Towns a(folder.Folder(), cache);
  // The added slash must not lead to a second file name, because the cache is keyed by the name as
  // text.
  T_Towns b(folder.Folder() + "/", cache);
  EXPECT_EQ(a.DataFolder(), folder.Folder() + "/");
  EXPECT_EQ(b.DataFolder(), folder.Folder() + "/");
  // Comparing addresses shows that both objects use one loaded copy; equal contents would not
  // prove that.
  EXPECT_EQ(&a.Regions(), &b.Regions());
  EXPECT_EQ(&a.File().File(), &b.File().File());
  a.SelectRegion(0);
  b.SelectRegion(1);
  // Both pick country 0, but from different regions, so a selection shared by mistake would show
  // the same first town twice.
  a.SelectCountry(0);
  b.SelectCountry(0);
  EXPECT_EQ(TownNames(a).front(), "Tokyo");
  EXPECT_EQ(TownNames(b).front(), "Poseidonis");

  // A rebuilt towns file reaches new pages; an open page keeps its lines.
  testing::WriteScrambled(folder.Path() / "towns.nd",
                          {"JP@2@3", "[$", "Kobe 9E00 34N41 135E11@@*"});
  // The rewritten file has a different size, so the cache loads it again even if the modification
  // time were too coarse to show the change. The index is untouched, and region 0 still leads to
  // the key JP.
  T_Towns c(folder.Folder(), cache);
  c.SelectRegion(0);
  c.SelectCountry(0);
  EXPECT_EQ(TownNames(c), (std::vector<std::string>{"Kobe"}));
  // The cache has dropped the old content by now, so this reads lines that stay valid only because
  // the first T_Towns still holds it.
  EXPECT_EQ(TownNames(a).front(), "Tokyo");
}

}  // namespace
}  // namespace ormi
