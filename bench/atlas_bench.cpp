// The atlas on the page's paths: opening it for a new page, choosing a region,
// choosing the largest country section, and the place of the town with the
// longest zone history.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "atlas/towns.h"
#include "atlas/zones.h"

namespace ormi {
namespace {

const std::string kFolder = ORMI_SOURCE_DIR "/data/atlas";

// The atlas cache of the server this benchmark process stands for.
TAtlasCache& ServerAtlas() {
  static TAtlasCache cache;
  return cache;
}

// The largest section, the region with most countries, and the town whose
// rule list is the longest, found once.
struct TExtremes {
  int LargestRegion = 0;
  int SectionRegion = 0, SectionCountry = 0;
  std::size_t SectionTowns = 0;
  int RulesRegion = 0, RulesCountry = 0;
  std::string RulesTown;
  std::size_t RulesLength = 0;
};

const TExtremes& Extremes() {
  static const TExtremes e = [] {
    TExtremes x;
    T_Towns towns(kFolder, ServerAtlas());
    std::size_t mostCountries = 0;
    for (std::size_t i = 0; i < towns.Regions().size(); ++i) {
      int r = static_cast<int>(i);
      if (towns.Regions()[i].Countries.size() > mostCountries) {
        mostCountries = towns.Regions()[i].Countries.size();
        x.LargestRegion = r;
      }
      towns.SelectRegion(r);
      for (std::size_t j = 0; j < towns.Countries().size(); ++j) {
        int c = static_cast<int>(j);
        towns.SelectCountry(c);
        if (towns.Towns().size() > x.SectionTowns) {
          x.SectionTowns = towns.Towns().size();
          x.SectionRegion = r;
          x.SectionCountry = c;
        }
        for (std::string_view line : towns.Towns()) {
          std::string_view field = line.substr(line.find('@') + 1);
          field = field.substr(0, field.find('@'));
          std::size_t length = ZoneRulesOf(field, towns.RuleLines()).size();
          if (length > x.RulesLength) {
            x.RulesLength = length;
            x.RulesTown = std::string(line);
            x.RulesRegion = r;
            x.RulesCountry = c;
          }
        }
      }
    }
    return x;
  }();
  return e;
}

// A new page's atlas while the files' content is already held by the process.
void BM_OpenAtlasForPage(benchmark::State& state) {
  for (auto _ : state) {
    T_Towns towns(kFolder, ServerAtlas());
    benchmark::DoNotOptimize(towns.Regions().size());
  }
}
BENCHMARK(BM_OpenAtlasForPage)->Unit(benchmark::kMicrosecond);

// The first page of the process: reading and unscrambling the whole towns file.
void BM_LoadTownsFile(benchmark::State& state) {
  std::ifstream in(kFolder + "/towns.nd", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string stored = bytes.str();
  for (auto _ : state) {
    TAtlasFile file("towns.nd", stored);
    benchmark::DoNotOptimize(file.LineCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stored.size()));
}
BENCHMARK(BM_LoadTownsFile)->Unit(benchmark::kMillisecond);

void BM_SelectRegion(benchmark::State& state) {
  const TExtremes& x = Extremes();
  T_Towns towns(kFolder, ServerAtlas());
  for (auto _ : state) {
    towns.SelectRegion(x.LargestRegion);
    benchmark::DoNotOptimize(towns.Countries().size());
  }
  state.SetLabel(towns.Regions()[static_cast<std::size_t>(x.LargestRegion)].Name.str() + ", " +
                 std::to_string(towns.Countries().size()) + " countries");
}
BENCHMARK(BM_SelectRegion)->Unit(benchmark::kMicrosecond);

void BM_SelectCountryLargestSection(benchmark::State& state) {
  const TExtremes& x = Extremes();
  T_Towns towns(kFolder, ServerAtlas());
  towns.SelectRegion(x.SectionRegion);
  for (auto _ : state) {
    towns.SelectCountry(x.SectionCountry);
    benchmark::DoNotOptimize(towns.Towns().size());
  }
  state.SetLabel(towns.Countries()[static_cast<std::size_t>(x.SectionCountry)].Name + ", " +
                 std::to_string(towns.Towns().size()) + " towns");
}
BENCHMARK(BM_SelectCountryLargestSection)->Unit(benchmark::kMillisecond);

void BM_TownPlaceLongestRuleList(benchmark::State& state) {
  const TExtremes& x = Extremes();
  T_Towns towns(kFolder, ServerAtlas());
  towns.SelectRegion(x.RulesRegion);
  towns.SelectCountry(x.RulesCountry);
  // The changes are scanned from the last down: the earlier the date, the more.
  const TMoment moment = DateToMoment(static_cast<int>(state.range(0)), 6, 15, 12.0);
  for (auto _ : state) {
    TTownPlace place = towns.TownPlace(x.RulesTown, moment);
    benchmark::DoNotOptimize(place.Zone);
  }
  state.SetLabel(x.RulesTown.substr(0, x.RulesTown.find(' ')) + ", rule list of " +
                 std::to_string(x.RulesLength) + " characters, " +
                 std::to_string(towns.RuleLines().size()) + " rule lines");
}
BENCHMARK(BM_TownPlaceLongestRuleList)
    ->Arg(1850)
    ->Arg(1975)
    ->Arg(2025)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormi
BENCHMARK_MAIN();
