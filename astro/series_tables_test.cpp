// The compiled coefficient tables against the published text files: every
// row is read again and compared field by field, so a hand edit of a header
// or a table changed without rerunning the converter fails here.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "astro/series_geocen.h"
#include "astro/series_jup200.h"
#include "astro/series_mar200.h"
#include "astro/series_mer200.h"
#include "astro/series_moon.h"
#include "astro/series_nep200.h"
#include "astro/series_plu200.h"
#include "astro/series_sat200.h"
#include "astro/series_sun200.h"
#include "astro/series_ura200.h"
#include "astro/series_ven200.h"

namespace ormi::series {
namespace {

using TRecord = std::vector<std::string>;

// Reads one text table into rows of words. A file that can't be opened is a non-fatal failure and
// gives no rows, so the row counts at the end of the calling test then fail for every table that
// isn't empty.
std::vector<TRecord> ReadRecords(const std::string& name) {
  std::ifstream in(std::string(ORMI_SOURCE_DIR) + "/data/ephemeris/" + name + ".txt");
  EXPECT_TRUE(in.good()) << name;
  std::vector<TRecord> records;
  std::string line;
  while (std::getline(in, line)) {
    // With no '#' in the line, find returns npos and substr keeps the whole line. A line that
    // holds only a note or blanks yields no words and is dropped, so r[0] exists in every record
    // returned.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    TRecord r;
    for (std::string w; words >> w;) r.push_back(w);
    if (!r.empty()) records.push_back(r);
  }
  return records;
}

// The tests compare with EXPECT_EQ, without a tolerance: the same decimal digits must round to the
// same double here and in the compiled header. A word that isn't a number reads as 0.
double Num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }
int Int(const std::string& s) { return std::atoi(s.c_str()); }

// Only the first `n` of the values are given; the rest are zero.
void ExpectPadded(const TRecord& r, std::size_t first, const double* values, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    // A row of four words with first = 2 and n = 3 gives values 0 and 1 from r[2] and r[3]; for k
    // = 2 the index 4 is past the end, so the table must hold 0 there.
    EXPECT_EQ(values[k], first + k < r.size() ? Num(r[first + k]) : 0.0) << r[0] << " " << r[1];
  }
}

// Rebuilds the text of a group's fixed factor from the angle indices and multiples that Evaluate
// uses. Multiples 2 of X and -1 of Y give "2*X-Y": a multiple of 1 or -1 shows no number, and a
// leading plus is left out. A group without fixed angles reads "0".
std::string FixedTextOf(const TSeriesGroup& g, std::span<const TSeriesAngle> angles) {
  if (g.FixedCount == 0) return "0";
  std::string text;
  for (int k = 0; k < g.FixedCount; ++k) {
    const int m = g.Fixed[k].Multiple;
    if (m < 0) text += "-";
    if (m > 0 && k > 0) text += "+";
    if (std::abs(m) != 1) text += std::to_string(std::abs(m)) + "*";
    text += angles[g.Fixed[k].Angle].Name;
  }
  return text;
}

// Name serves as both the text file's base name and the label in failure messages. Data refers to
// the header's own object, so the test reads the very tables that the evaluator is built from.
struct TPlanetFile {
  const char* Name;
  const TPlanetSeriesData& Data;
};

const TPlanetFile PlanetFiles[] = {
    {"sun200", Sun200Series}, {"mer200", Mer200Series}, {"ven200", Ven200Series},
    {"mar200", Mar200Series}, {"jup200", Jup200Series}, {"sat200", Sat200Series},
    {"ura200", Ura200Series}, {"nep200", Nep200Series}, {"plu200", Plu200Series},
};

TEST(SeriesTables, PlanetRowsMatchTheTextFiles) {
  for (const TPlanetFile& file : PlanetFiles) {
    SCOPED_TRACE(file.Name);
    const TPlanetSeriesData& d = file.Data;
    std::size_t angles = 0, groups = 0, terms = 0, longs = 0;
    std::vector<std::string> groupNames;
    int ownMin = 0, ownMax = 0;
    // The range starts inverted, so a group's first term sets both ends. ownMin and ownMax start
    // at 0 instead: own multiples 1 to 5 give the range 0 to 5, and the header must state it that
    // way.
    std::vector<std::pair<int, int>> pertRange(d.Groups.size(), {1000, -1000});
    bool precSeen = false;
    for (const TRecord& r : ReadRecords(file.Name)) {
      const std::string& kind = r[0];
      if (kind == "angle") {
        // The bound is checked before the counter indexes the table, so a text with surplus rows
        // ends the test instead of reading past the array. Too few rows show up in the counts
        // after the loop.
        ASSERT_LT(angles, d.Angles.size());
        const TSeriesAngle& a = d.Angles[angles++];
        EXPECT_EQ(a.Name, r[1]);
        EXPECT_EQ(a.A, Num(r[2]));
        EXPECT_EQ(a.B, Num(r[3]));
      } else if (kind == "own") {
        EXPECT_EQ(d.Angles[d.Own].Name, r[1]);
      } else if (kind == "group") {
        ASSERT_LT(groups, d.Groups.size());
        const TSeriesGroup& g = d.Groups[groups++];
        // Terms name their group while the table stores its index. The names are kept in file
        // order, so a name's position is that index, and a group row must come before the terms
        // that use it.
        groupNames.push_back(r[1]);
        EXPECT_EQ(g.Name, r[1]);
        EXPECT_EQ(g.Pert < 0 ? std::string("-") : std::string(d.Angles[g.Pert].Name), r[2]);
        EXPECT_EQ(g.FixedText, r[3]);
        // The stored text may agree while the numeric factors don't, and Evaluate uses the
        // numbers, so both are compared with the row.
        EXPECT_EQ(FixedTextOf(g, d.Angles), r[3]);
      } else if (kind == "term") {
        ASSERT_LT(terms, d.Terms.size());
        const TSeriesTerm& t = d.Terms[terms++];
        const auto g = std::find(groupNames.begin(), groupNames.end(), r[1]) - groupNames.begin();
        EXPECT_EQ(t.Group, g);
        EXPECT_EQ(t.I1, Int(r[2]));
        EXPECT_EQ(t.I, Int(r[3]));
        EXPECT_EQ(t.IT, Int(r[4]));
        const double values[] = {t.DLC, t.DLS, t.DRC, t.DRS, t.DBC, t.DBS};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(values[k], Num(r[5 + k])) << "term " << terms;
        // The ranges take in each term row, also those with IT > 0, although Flatten gives such a
        // term the factors of the term before it.
        ownMin = std::min(ownMin, t.I1);
        ownMax = std::max(ownMax, t.I1);
        auto& [lo, hi] = pertRange[g];
        lo = std::min(lo, t.I);
        hi = std::max(hi, t.I);
      } else if (kind == "long") {
        ASSERT_LT(longs, d.LongTerms.size());
        const TLongPeriodTerm& t = d.LongTerms[longs++];
        EXPECT_EQ(t.C, Num(r[2]));
        EXPECT_EQ(t.A, Num(r[3]));
        EXPECT_EQ(t.B, Num(r[4]));
      } else if (kind == "poly") {
        ExpectPadded(r, 2, d.Poly.data(), 3);
      } else if (kind == "final") {
        if (r[1] == "L0") {
          EXPECT_EQ(d.L0, Num(r[2]));
        }
        if (r[1] == "LRATE") {
          ExpectPadded(r, 2, d.LRate.data(), 2);
        }
        if (r[1] == "B") {
          // The flag decides how Evaluate reads B: as a polynomial in arcseconds added to the
          // series sum before the division by 3600, or as one constant already in degrees.
          EXPECT_FALSE(d.BIsDegrees);
          ExpectPadded(r, 2, d.B.data(), 3);
        }
        if (r[1] == "BDEG") {
          EXPECT_TRUE(d.BIsDegrees);
          EXPECT_EQ(d.B[0], Num(r[2]));
        }
        if (r[1] == "R") {
          ExpectPadded(r, 2, d.R.data(), 3);
        }
        if (r[1] == "RSCALE") {
          EXPECT_EQ(d.RScale, Num(r[2]));
        }
      } else if (kind == "prec") {
        precSeen = true;
        const TPrecessConstants& p = d.Prec;
        const std::pair<const char*, double> keys[] = {{"DEG", p.Deg}, {"D0", p.D0}, {"PPI", p.PPi},
                                                       {"PI1", p.Pi1}, {"P0", p.P0}, {"P1", p.P1}};
        for (const auto& [key, value] : keys) {
          if (r[1] == key) {
            EXPECT_EQ(value, Num(r[2]));
          }
        }
      } else {
        // A record kind without a branch here fails, so a new kind of row in the text can't go by
        // uncompared.
        ADD_FAILURE() << "unknown record " << kind;
      }
    }
    EXPECT_EQ(angles, d.Angles.size());
    EXPECT_EQ(groups, d.Groups.size());
    EXPECT_EQ(terms, d.Terms.size());
    EXPECT_EQ(longs, d.LongTerms.size());
    // Precession rows must be present exactly when the series asks Evaluate to call
    // PrecessFrom1950.
    EXPECT_EQ(precSeen, d.Precess1950);
    EXPECT_EQ(d.OwnMin, ownMin);
    EXPECT_EQ(d.OwnMax, ownMax);
    for (std::size_t g = 0; g < d.Groups.size(); ++g) {
      // The ranges aren't in the text but size the table of multiples. With PertMin -2 and PertMax
      // 3 a block has six entries, and a term with I = 4 would index the next block's first entry.
      // IsSound checks only against the whole table's size, so it can't see that.
      EXPECT_EQ(d.Groups[g].PertMin, pertRange[g].first) << d.Groups[g].Name;
      EXPECT_EQ(d.Groups[g].PertMax, pertRange[g].second) << d.Groups[g].Name;
    }
  }
}

TEST(SeriesTables, MoonRowsMatchTheTextFile) {
  std::size_t mean = 0, lp = 0, dgam = 0, fac = 0, sol = 0, n = 0, planet = 0;
  for (const TRecord& r : ReadRecords("moon")) {
    const std::string& kind = r[0];
    if (kind == "const") {
      const std::pair<const char*, double> keys[] = {{"ARC", MoonArc},
                                                     {"PI2", MoonPi2},
                                                     {"SINPI0", MoonSinPi0},
                                                     {"BETA3S", MoonBeta3S},
                                                     {"PARFAC", MoonParFac}};
      for (const auto& [key, value] : keys) {
        if (r[1] == key) {
          EXPECT_EQ(value, Num(r[2]));
        }
      }
      if (r[1] == "BETA0") {
        EXPECT_EQ(MoonBeta0[0], Num(r[2]));
        EXPECT_EQ(MoonBeta0[1], Num(r[3]));
      }
    } else if (kind == "mean") {
      ASSERT_LT(mean, std::size(MoonMeans));
      const TMoonMean& m = MoonMeans[mean++];
      // Row order matters: MoonSeries and its helpers pick the mean arguments by position.
      EXPECT_EQ(m.Name, r[1]);
      EXPECT_EQ(m.A, Num(r[2]));
      EXPECT_EQ(m.B, Num(r[3]));
      EXPECT_EQ(m.C, Num(r[4]));
      // LpOf takes any name it doesn't know as DD, so a misspelt one would still compile;
      // comparing the string catches it.
      EXPECT_EQ(m.Lp, r[5]);
    } else if (kind == "lp") {
      ASSERT_LT(lp, std::size(MoonLongPeriods));
      const TMoonLongPeriod& t = MoonLongPeriods[lp++];
      EXPECT_EQ(t.Name, r[1]);
      // There is no coefficient for D, because its correction is computed as DL0 - DLS.
      const double values[] = {t.A, t.B, t.CDL0, t.CDL, t.CDLS, t.CDF};
      for (int k = 0; k < 6; ++k) EXPECT_EQ(values[k], Num(r[2 + k])) << t.Name;
    } else if (kind == "dgam") {
      ASSERT_LT(dgam, std::size(MoonDgams));
      const TMoonDgam& t = MoonDgams[dgam++];
      EXPECT_EQ(t.C, Num(r[1]));
      EXPECT_EQ(t.A, Num(r[2]));
      EXPECT_EQ(t.B, Num(r[3]));
    } else if (kind == "fac") {
      ASSERT_LT(fac, std::size(MoonFacs));
      const TMoonFac& t = MoonFacs[fac++];
      EXPECT_EQ(t.Arg, r[1]);
      EXPECT_EQ(t.Max, Int(r[2]));
      EXPECT_EQ(t.F0, Num(r[3]));
      EXPECT_EQ(t.F1, Num(r[4]));
      EXPECT_EQ(t.FG, Num(r[5]));
    } else if (kind == "sol") {
      ASSERT_LT(sol, std::size(MoonSolarTerms));
      const TMoonSolarTerm& t = MoonSolarTerms[sol++];
      EXPECT_EQ("SOLAR" + std::to_string(t.Block), r[1]);
      const int multiples[] = {t.P, t.Q, t.R, t.S};
      for (int k = 0; k < 4; ++k) EXPECT_EQ(multiples[k], Int(r[2 + k])) << "sol " << sol;
      // The text's order is CL, CS, CG, CP; MakeMoonSolarPairs regroups them as (CG, CL) and (CP,
      // CS) for the vector lanes.
      const double values[] = {t.CL, t.CS, t.CG, t.CP};
      for (int k = 0; k < 4; ++k) EXPECT_EQ(values[k], Num(r[6 + k])) << "sol " << sol;
      // The tables of multiples are built up to the factor rows' maxima.
      for (int k = 0; k < 4; ++k) EXPECT_LE(std::abs(multiples[k]), MoonFacs[k].Max);
    } else if (kind == "n") {
      ASSERT_LT(n, std::size(MoonNTerms));
      const TMoonNTerm& t = MoonNTerms[n++];
      // These rows carry no block name, so the multiples start at word 1, not at word 2 as in the
      // solar rows.
      const int multiples[] = {t.P, t.Q, t.R, t.S};
      for (int k = 0; k < 4; ++k) EXPECT_EQ(multiples[k], Int(r[1 + k])) << "n " << n;
      EXPECT_EQ(t.CN, Num(r[5]));
    } else if (kind == "planet") {
      ASSERT_LT(planet, std::size(MoonPlanetTerms));
      const TMoonPlanetTerm& t = MoonPlanetTerms[planet++];
      EXPECT_EQ(t.C, Num(r[1]));
      EXPECT_EQ(t.A, Num(r[2]));
      EXPECT_EQ(t.B, Num(r[3]));
    } else {
      ADD_FAILURE() << "unknown record " << kind;
    }
  }
  EXPECT_EQ(mean, std::size(MoonMeans));
  EXPECT_EQ(lp, std::size(MoonLongPeriods));
  EXPECT_EQ(dgam, std::size(MoonDgams));
  EXPECT_EQ(fac, std::size(MoonFacs));
  EXPECT_EQ(sol, std::size(MoonSolarTerms));
  EXPECT_EQ(n, std::size(MoonNTerms));
  EXPECT_EQ(planet, std::size(MoonPlanetTerms));
}

TEST(SeriesTables, GeocenRowsMatchTheTextFile) {
  std::size_t anomalies = 0, rates = 0;
  // The text's "S" is stored as -1. It needs its own case because atoi would turn it into 0.
  const auto planetOf = [](const std::string& s) { return s == "S" ? -1 : Int(s); };
  for (const TRecord& r : ReadRecords("geocen")) {
    if (r[0] == "const") {
      // Any constant not named LIGHT is compared with GeocenVScale, so a further constant needs a
      // case of its own.
      EXPECT_EQ(r[1] == "LIGHT" ? GeocenLight : GeocenVScale, Num(r[2])) << r[1];
    } else if (r[0] == "anomaly") {
      ASSERT_LT(anomalies, std::size(GeocenAnomalies));
      const TGeocenAnomaly& a = GeocenAnomalies[anomalies++];
      EXPECT_EQ(a.Planet, planetOf(r[1]));
      EXPECT_EQ(a.A, Num(r[2]));
      EXPECT_EQ(a.B, Num(r[3]));
    } else if (r[0] == "rate") {
      ASSERT_LT(rates, std::size(GeocenRates));
      const TGeocenRate& t = GeocenRates[rates++];
      EXPECT_EQ(t.Planet, planetOf(r[1]));
      // The text puts a D before the component: X in the table is DX in the row.
      EXPECT_EQ(std::string("D") + t.Component, r[2]);
      EXPECT_EQ(t.K, Int(r[3]));
      EXPECT_EQ(t.IsSine ? "sin" : "cos", r[4]);
      EXPECT_EQ(t.C, Num(r[5]));
      EXPECT_LE(t.K, 4);
    } else {
      ADD_FAILURE() << "unknown record " << r[0];
    }
  }
  EXPECT_EQ(anomalies, std::size(GeocenAnomalies));
  EXPECT_EQ(rates, std::size(GeocenRates));
}

}  // namespace
}  // namespace ormi::series
