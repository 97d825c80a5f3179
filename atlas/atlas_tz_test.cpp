// The committed atlas against the tz database: for random (town, date) pairs
// the zone TownPlace gives for a birth on that date must be the tz database's
// offset at local noon of the date, rounded to the minute; in local-mean-time
// periods it must be the town's own mean time from its longitude.
//
// Each town's zone name comes from the builder's side file
// data/atlas/towns-zones.tsv (section key, town line, zone). cctz reads the
// system's zoneinfo; when that is a newer tz release than the atlas was built
// from, disagreements are listed but do not fail the test.
#include <cctz/civil_time.h>
#include <cctz/time_zone.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <unordered_map>

#include "atlas/fields.h"
#include "atlas/towns.h"
#include "util/rounding.h"

namespace ormi {
namespace {

const std::string kAtlasFolder = ORMI_SOURCE_DIR "/data/atlas";

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tz release written after `label` in a file ("2026f"), or "".
std::string TzVersion(const std::string& file, std::string_view label) {
  std::string text = ReadFile(file);
  std::size_t at = text.find(label);
  if (at == std::string::npos) return "";
  at = text.find_first_not_of(' ', at + label.size());
  std::size_t end = text.find_first_of(" \r\n", at);
  return at == std::string::npos ? "" : text.substr(at, end - at);
}

struct TTown {
  int Region, Country;
  std::string Line;
  std::string Zone;
};

// Every town of the atlas, read through the reader as the page reads it, with
// its zone name from the side file.
std::vector<TTown> AtlasTowns(T_Towns& towns, std::size_t& unmapped) {
  std::unordered_map<std::string, std::string> zones;
  std::string table = ReadFile(kAtlasFolder + "/towns-zones.tsv");
  for (std::string_view row : SplitLines(table)) {
    if (row.empty() || row[0] == '#') continue;
    std::size_t tab = row.rfind('\t');
    if (tab != std::string_view::npos) zones.emplace(row.substr(0, tab), row.substr(tab + 1));
  }
  std::vector<TTown> all;
  unmapped = 0;
  for (std::size_t i = 0; i < towns.Regions().size(); ++i) {
    towns.SelectRegion(static_cast<int>(i));
    for (std::size_t j = 0; j < towns.Countries().size(); ++j) {
      towns.SelectCountry(static_cast<int>(j));
      for (std::string_view line : towns.Towns()) {
        auto it = zones.find(towns.Countries()[j].Key.Value + "\t" + std::string(line));
        if (it == zones.end()) {
          ++unmapped;
          continue;
        }
        all.push_back({static_cast<int>(i), static_cast<int>(j), std::string(line), it->second});
      }
    }
  }
  return all;
}

bool IsMeanTime(const cctz::time_zone::absolute_lookup& tz) {
  return std::string_view(tz.abbr) == "LMT";
}

// Whether the town's zone is the tz database's reading of an instant: in local
// mean time exactly the mean time of the town's longitude, otherwise the tz
// offset rounded to the minute (compared in seconds: whole minutes need not
// survive the trip through packed H.MMSS exactly).
bool Agrees(const TTownPlace& place, const cctz::time_zone::absolute_lookup& tz) {
  if (place.Zone == NoValue) return false;
  if (IsMeanTime(tz)) {
    return std::abs(place.Zone - DecimalToPacked(PackedToDecimal(place.Longitude) / 15)) < 1e-9;
  }
  return std::abs(PackedToDecimal(place.Zone) * 3600.0L - RoundInt(tz.offset / 60.0L) * 60.0L) <
         0.5;
}

struct TDisagreement {
  std::string Cause;
  std::string Text;
};

struct TPair {
  std::size_t Town;
  cctz::civil_day Day;
};

// Checks (town, date) pairs through one atlas, as a page would read them, and
// keeps the figures and every disagreement.
class TTzCheck {
 public:
  TTzCheck() : Towns_(kAtlasFolder, Atlas_) {
    std::size_t unmapped = 0;
    All = AtlasTowns(Towns_, unmapped);
    EXPECT_GT(All.size(), 100000u);
    EXPECT_EQ(unmapped, 0u) << "town lines without a zone in towns-zones.tsv";
  }

  std::vector<TTown> All;

  const cctz::time_zone& Zone(const std::string& name) {
    auto [it, added] = Loaded_.try_emplace(name);
    if (added) {
      EXPECT_TRUE(cctz::load_time_zone(name, &it->second)) << name;
    }
    return it->second;
  }

  void CheckAll(std::vector<TPair> pairs) {
    // One selection per section, as a page would make it.
    std::stable_sort(pairs.begin(), pairs.end(), [&](const TPair& a, const TPair& b) {
      return std::pair(All[a.Town].Region, All[a.Town].Country) <
             std::pair(All[b.Town].Region, All[b.Town].Country);
    });
    for (const TPair& p : pairs) Check(p);
  }

  // Prints the figures and the disagreements by cause; fails on any unless
  // the system's tz database is another release than the atlas's.
  void Report(const std::string& what) {
    std::string atlasTz = TzVersion(kAtlasFolder + "/README.md", "tz database version:");
    std::string systemTz = TzVersion("/usr/share/zoneinfo/tzdata.zi", "# version");
    EXPECT_FALSE(atlasTz.empty()) << "data/atlas/README.md names no \"tz database version:\"";
    std::map<std::string, int> byCause;
    for (const TDisagreement& w : Wrong_) ++byCause[w.Cause];
    std::cout << what << ", atlas (tz " << atlasTz << ") against the system's tz " << systemTz
              << ": " << Pairs_ - Wrong_.size() << " of " << Pairs_ << " pairs agree ("
              << 100.0 * static_cast<double>(Pairs_ - Wrong_.size()) / static_cast<double>(Pairs_)
              << " %), " << MeanTime_ << " in local mean time, " << NoonInChange_
              << " with noon inside a clock change, " << Loaded_.size() << " zones\n";
    for (const auto& [cause, count] : byCause) std::cout << "  " << count << " x " << cause << "\n";
    for (const TDisagreement& w : Wrong_) std::cout << "  " << w.Cause << ": " << w.Text << "\n";
    if (atlasTz == systemTz) {
      EXPECT_TRUE(Wrong_.empty()) << Wrong_.size() << " disagreements, listed above";
    } else if (!Wrong_.empty()) {
      std::cout << "  the system's tz database is not the atlas's: not counted as failures\n";
    }
  }

 private:
  void Check(const TPair& p) {
    const TTown& town = All[p.Town];
    if (Selected_ != std::pair(town.Region, town.Country)) {
      Selected_ = {town.Region, town.Country};
      Towns_.SelectRegion(town.Region);
      Towns_.SelectCountry(town.Country);
    }
    const cctz::time_zone& tz = Zone(town.Zone);
    int y = static_cast<int>(p.Day.year()), m = p.Day.month(), d = p.Day.day();
    TTownPlace place = Towns_.TownPlace(town.Line, DateToMoment(y, m, d, 12.0));
    EXPECT_TRUE(place.Found) << town.Line;
    ++Pairs_;

    // Noon inside a clock change (skipped or repeated) has two readings:
    // either the offset before or the one after is taken as right.
    const cctz::time_zone::civil_lookup civil = tz.lookup(cctz::civil_second(p.Day) + 12 * 3600);
    std::vector<cctz::time_zone::absolute_lookup> readings;
    if (civil.kind == cctz::time_zone::civil_lookup::UNIQUE) {
      readings.push_back(tz.lookup(civil.pre));
    } else {
      readings.push_back(tz.lookup(civil.trans - std::chrono::seconds(1)));
      readings.push_back(tz.lookup(civil.trans));
      ++NoonInChange_;
    }
    bool agree = false;
    for (const auto& r : readings) {
      MeanTime_ += IsMeanTime(r);
      agree = agree || Agrees(place, r);
    }
    if (agree) return;

    std::ostringstream text;
    text << town.Zone << " " << y << "-" << m << "-" << d << ": " << town.Line << " gives "
         << (place.Zone == NoValue ? std::string("no zone") : std::to_string(place.Zone)) << ", tz";
    for (const auto& r : readings) text << " " << r.abbr << " " << r.offset << " s";
    std::string cause = place.Zone == NoValue     ? "no zone"
                        : IsMeanTime(readings[0]) ? "local mean time"
                                                  : "offset";
    cctz::time_zone::civil_transition change;
    if (tz.prev_transition(civil.pre, &change) && cctz::civil_day(change.to) >= p.Day - 1) {
      cause += " (a change on the day before or on the day)";
    } else if (tz.next_transition(civil.pre, &change) &&
               cctz::civil_day(change.from) <= p.Day + 1) {
      cause += " (a change on the next day)";
    }
    Wrong_.push_back({cause, text.str()});
  }

  TAtlasCache Atlas_;
  T_Towns Towns_;
  std::map<std::string, cctz::time_zone> Loaded_;
  std::pair<int, int> Selected_{-1, -1};
  std::size_t Pairs_ = 0, MeanTime_ = 0, NoonInChange_ = 0;
  std::vector<TDisagreement> Wrong_;
};

const cctz::civil_day kFirstDay(1900, 1, 1), kLastDay(2025, 12, 31);

TEST(AtlasAgainstTz, ZoneAtLocalNoonOfRandomDates) {
  TTzCheck check;
  ASSERT_FALSE(check.All.empty());
  // Fixed seed; ORMI_ATLAS_TZ_PAIRS asks for more pairs.
  std::size_t pairs = 5000;
  if (const char* n = std::getenv("ORMI_ATLAS_TZ_PAIRS")) pairs = std::strtoul(n, nullptr, 10);
  std::mt19937_64 rng(20261222);
  const auto days = static_cast<unsigned long>(kLastDay - kFirstDay + 1);
  std::vector<TPair> sample;
  for (std::size_t n = 0; n < pairs; ++n) {
    std::size_t town = rng() % check.All.size();
    sample.push_back({town, kFirstDay + static_cast<long>(rng() % days)});
  }
  check.CheckAll(std::move(sample));
  check.Report("random dates");
}

// Where the dating of changes matters: for one town of every zone, the days
// around each change of the tz database from 1900 to 2025.
TEST(AtlasAgainstTz, ZoneOnTheDaysAroundEveryChange) {
  TTzCheck check;
  std::map<std::string, std::size_t> townOfZone;
  for (std::size_t i = 0; i < check.All.size(); ++i) townOfZone.try_emplace(check.All[i].Zone, i);
  std::vector<TPair> pairs;
  for (const auto& [name, town] : townOfZone) {
    const cctz::time_zone& tz = check.Zone(name);
    auto at = cctz::convert(cctz::civil_second(kFirstDay), cctz::utc_time_zone());
    cctz::time_zone::civil_transition change;
    while (tz.next_transition(at, &change) && cctz::civil_day(change.to) <= kLastDay) {
      at = tz.lookup(change.to).trans;  // the instant of the change
      for (long k = -1; k <= 1; ++k) {
        cctz::civil_day day = cctz::civil_day(change.to) + k;
        if (day >= kFirstDay && day <= kLastDay) pairs.push_back({town, day});
      }
    }
  }
  check.CheckAll(std::move(pairs));
  check.Report("days around every change");
}

}  // namespace
}  // namespace ormi
