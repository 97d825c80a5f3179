// The compiled full theories against their text tables in data/ephemeris/:
// every row is read again and compared number by number, so a hand edit of
// a header, or a table changed without rerunning
// tools/ephemeris/convert_full.mjs, fails here.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "astro/full_elp.h"
#include "astro/full_nutation.h"
#include "astro/full_pluto.h"
#include "astro/full_vsop87.h"

namespace ormi::full {
namespace {

using TRecord = std::vector<std::string>;

// Splits each line into words at white space, skipping blank lines and those with # in the first
// column. A missing file gives an empty list after the failed expectation, and the callers' size
// checks then fail too.
std::vector<TRecord> ReadRecords(const std::string& name) {
  std::ifstream in(std::string(ORMI_SOURCE_DIR) + "/data/ephemeris/" + name);
  // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
  EXPECT_TRUE(in.good()) << name;
  std::vector<TRecord> records;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    TRecord r;
    for (std::string w; words >> w;) r.push_back(w);
    if (!r.empty()) records.push_back(r);
  }
  return records;
}

// The exact comparisons rely on strtod and the compiler rounding the same decimal to the same
// double.
double Num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// The text holds a head record (series, body, coordinate, power, count) followed by that many
// terms. Order matters as well as values, since the compiled series find their terms by position.
TEST(FullTables, Vsop87bRowByRow) {
  const std::vector<TRecord> records = ReadRecords("vsop87b.txt");
  const char* bodies[] = {"mercury", "venus",  "earth",  "mars",
                          "jupiter", "saturn", "uranus", "neptune"};
  // series counts heads, while row runs on through the terms of all series and is not reset.
  std::size_t series = 0, row = 0;
  for (std::size_t i = 0; i < records.size();) {
    const TRecord& head = records[i++];
    ASSERT_EQ(head.size(), 5u);
    ASSERT_EQ(head[0], "series");
    // Fatal checks guard each index or loop bound before it is used; plain mismatches of body,
    // coordinate or power let the run continue.
    ASSERT_LT(series, std::size(VsopSeries));
    const TVsopSeries& s = VsopSeries[series++];
    EXPECT_EQ(head[1], bodies[s.Body]);
    // Coord picks a letter from the string, so 2 stands for R.
    EXPECT_EQ(head[2], std::string(1, "LBR"[s.Coord]));
    EXPECT_EQ(std::atoi(head[3].c_str()), s.Power);
    ASSERT_EQ(std::atoi(head[4].c_str()), s.Count);
    // First must equal the terms already passed: after series of 3 and 5 terms the next must start
    // at 8, without gap or overlap.
    ASSERT_EQ(static_cast<std::size_t>(s.First), row);
    for (int k = 0; k < s.Count; ++k, ++row) {
      const TRecord& r = records[i++];
      ASSERT_EQ(r.size(), 3u);
      const TVsopTerm& t = VsopTerms[row];
      ASSERT_EQ(Num(r[0]), t.A) << row;
      ASSERT_EQ(Num(r[1]), t.B) << row;
      ASSERT_EQ(Num(r[2]), t.C) << row;
    }
  }
  // Catches compiled series or terms beyond the end of the text, which the loop never reaches.
  EXPECT_EQ(series, std::size(VsopSeries));
  EXPECT_EQ(row, std::size(VsopTerms));
}

TEST(FullTables, ElpRowByRow) {
  const std::vector<TRecord> records = ReadRecords("elpmpp02_de.txt");
  ASSERT_FALSE(records.empty());
  ASSERT_EQ(records[0].size(), 6u);
  ASSERT_EQ(records[0][0], "w1");
  // Word 0 is the label, so coefficient k sits in word k + 1; ElpGeocentric uses these five as a
  // polynomial in t.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Num(records[0][k + 1]), ElpW1[k]);
  std::size_t series = 0, row = 0;
  // Starts at 1 because record 0 was the w1 line. Heads have one word fewer than in the VSOP
  // table, as there is no body.
  for (std::size_t i = 1; i < records.size();) {
    const TRecord& head = records[i++];
    ASSERT_EQ(head.size(), 4u);
    ASSERT_EQ(head[0], "series");
    ASSERT_LT(series, std::size(ElpSeries));
    const TElpSeries& s = ElpSeries[series++];
    EXPECT_EQ(head[1], std::string(1, "LBR"[s.Coord]));
    EXPECT_EQ(std::atoi(head[2].c_str()), s.Power);
    ASSERT_EQ(std::atoi(head[3].c_str()), s.Count);
    ASSERT_EQ(static_cast<std::size_t>(s.First), row);
    for (int k = 0; k < s.Count; ++k, ++row) {
      const TRecord& r = records[i++];
      ASSERT_EQ(r.size(), 6u);
      const TElpTerm& t = ElpTerms[row];
      const double values[] = {t.A, t.P0, t.P1, t.P2, t.P3, t.P4};
      for (int v = 0; v < 6; ++v) ASSERT_EQ(Num(r[v]), values[v]) << row;
    }
  }
  EXPECT_EQ(series, std::size(ElpSeries));
  EXPECT_EQ(row, std::size(ElpTerms));
}

TEST(FullTables, PlutoAndNutationRowByRow) {
  const std::vector<TRecord> pluto = ReadRecords("pluto_meeus.txt");
  // These tables have no heads: record i is compiled row i, so equal sizes must be established
  // before indexing.
  ASSERT_EQ(pluto.size(), std::size(PlutoTerms));
  for (std::size_t i = 0; i < pluto.size(); ++i) {
    const TPlutoTerm& t = PlutoTerms[i];
    const double values[] = {t.I, t.J, t.K, t.LA, t.LB, t.BA, t.BB, t.RA, t.RB};
    ASSERT_EQ(pluto[i].size(), 9u);
    for (int v = 0; v < 9; ++v) EXPECT_EQ(Num(pluto[i][v]), values[v]) << i;
  }
  const std::vector<TRecord> nutation = ReadRecords("iau2000b.txt");
  ASSERT_EQ(nutation.size(), std::size(NutationTerms));
  for (std::size_t i = 0; i < nutation.size(); ++i) {
    const TNutationTerm& t = NutationTerms[i];
    // The order must follow the columns of the text. A brace list of doubles refuses run-time
    // integers without a cast, hence the explicit conversions.
    const double values[] = {double(t.L),  double(t.Lp), double(t.F), double(t.D),
                             double(t.Om), t.Ps,         t.Pst,       t.Pc,
                             t.Ec,         t.Ect,        t.Es};
    ASSERT_EQ(nutation[i].size(), 11u);
    for (int v = 0; v < 11; ++v) EXPECT_EQ(Num(nutation[i][v]), values[v]) << i;
  }
}

}  // namespace
}  // namespace ormi::full
