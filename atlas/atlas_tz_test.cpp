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

TEST(AtlasAgainstTz, ZoneAtLocalNoonOfRandomDates) {
  std::string atlasTz = TzVersion(kAtlasFolder + "/README.md", "tz database version:");
  std::string systemTz = TzVersion("/usr/share/zoneinfo/tzdata.zi", "# version");
  bool sameTz = !atlasTz.empty() && atlasTz == systemTz;

  T_Towns towns(kAtlasFolder);
  std::size_t unmapped = 0;
  std::vector<TTown> all = AtlasTowns(towns, unmapped);
  ASSERT_GT(all.size(), 100000u);
  EXPECT_EQ(unmapped, 0u) << "town lines without a zone in towns-zones.tsv";

  // Fixed seed; ORMI_ATLAS_TZ_PAIRS asks for more pairs.
  std::size_t pairs = 5000;
  if (const char* n = std::getenv("ORMI_ATLAS_TZ_PAIRS")) pairs = std::strtoul(n, nullptr, 10);
  std::mt19937_64 rng(20261222);
  const cctz::civil_day first(1900, 1, 1);
  const long days = cctz::civil_day(2025, 12, 31) - first + 1;
  struct TPair {
    std::size_t Town;
    cctz::civil_day Day;
  };
  std::vector<TPair> sample;
  for (std::size_t n = 0; n < pairs; ++n) {
    std::size_t town = rng() % all.size();
    sample.push_back({town, first + static_cast<long>(rng() % static_cast<unsigned long>(days))});
  }
  // One selection per section, as a page would make it.
  std::stable_sort(sample.begin(), sample.end(), [&](const TPair& a, const TPair& b) {
    return std::pair(all[a.Town].Region, all[a.Town].Country) <
           std::pair(all[b.Town].Region, all[b.Town].Country);
  });

  std::map<std::string, cctz::time_zone> loaded;
  std::vector<TDisagreement> wrong;
  std::size_t meanTime = 0, noonInChange = 0;
  std::pair<int, int> selected{-1, -1};
  for (const TPair& p : sample) {
    const TTown& town = all[p.Town];
    if (selected != std::pair(town.Region, town.Country)) {
      selected = {town.Region, town.Country};
      towns.SelectRegion(town.Region);
      towns.SelectCountry(town.Country);
    }
    auto [it, added] = loaded.try_emplace(town.Zone);
    if (added) {
      ASSERT_TRUE(cctz::load_time_zone(town.Zone, &it->second)) << town.Zone;
    }
    const cctz::time_zone& tz = it->second;
    int y = static_cast<int>(p.Day.year()), m = p.Day.month(), d = p.Day.day();
    TTownPlace place = towns.TownPlace(town.Line, DateToMoment(y, m, d, 12.0));
    ASSERT_TRUE(place.Found) << town.Line;

    // Noon inside a clock change (skipped or repeated) has two readings:
    // either the offset before or the one after is taken as right.
    const cctz::civil_second noon(p.Day.year(), m, d, 12, 0, 0);
    const cctz::time_zone::civil_lookup civil = tz.lookup(noon);
    std::vector<cctz::time_zone::absolute_lookup> readings;
    if (civil.kind == cctz::time_zone::civil_lookup::UNIQUE) {
      readings.push_back(tz.lookup(civil.pre));
    } else {
      readings.push_back(tz.lookup(civil.trans - std::chrono::seconds(1)));
      readings.push_back(tz.lookup(civil.trans));
      ++noonInChange;
    }
    bool agree = false;
    for (const auto& r : readings) {
      meanTime += IsMeanTime(r);
      agree = agree || Agrees(place, r);
    }
    if (!agree) {
      std::ostringstream text;
      text << town.Zone << " " << y << "-" << m << "-" << d << ": " << town.Line << " gives "
           << (place.Zone == NoValue ? std::string("no zone") : std::to_string(place.Zone))
           << ", tz";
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
      wrong.push_back({cause, text.str()});
    }
  }

  std::map<std::string, int> byCause;
  for (const TDisagreement& w : wrong) ++byCause[w.Cause];
  std::cout << "atlas (tz " << atlasTz << ") against the system's tz " << systemTz << ": "
            << pairs - wrong.size() << " of " << pairs << " pairs agree ("
            << 100.0 * static_cast<double>(pairs - wrong.size()) / static_cast<double>(pairs)
            << " %), " << meanTime << " in local mean time, " << noonInChange
            << " with noon inside a clock change, " << loaded.size() << " zones\n";
  for (const auto& [cause, count] : byCause) std::cout << "  " << count << " x " << cause << "\n";
  for (const TDisagreement& w : wrong) std::cout << "  " << w.Cause << ": " << w.Text << "\n";
  if (sameTz) {
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " disagreements, listed above";
  } else if (!wrong.empty()) {
    std::cout << "  the system's tz database is not the atlas's: not counted as failures\n";
  }
}

}  // namespace
}  // namespace ormi
