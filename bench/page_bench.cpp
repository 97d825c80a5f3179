// The page's own "Calculate for", as a server worker runs it for a posted
// form, without the HTTP transport: the body decoded, the fields checked and
// applied to the page, the handler (month events, month table, picture and
// its file, the month's list) and the page drawn as HTML. Beside it the same
// forms through the calculation alone (MakeCalendar) and through the month's
// events alone, so that what the page adds to a calculation shows.
//
// The forms are a uniform mix (birth data, places, zones and months
// anywhere, options flipped at random), more of them than the server's
// sample cache keeps, so every calculation computes its samples, as a busy
// server's uniform visitors do.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "calendar/calendar_picture.h"
#include "month/month_events.h"
#include "platform/glyphfont/glyph_font.h"
#include "platform/webform/form.h"
#include "platform/webform/request.h"
#include "web/page.h"
#include "web/settings.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;

constexpr int FormCount = 512;                // more than the cache's tables
constexpr std::size_t CacheBytes = 64 << 20;  // the server's default

const TLocalDateTime Now{2026, 12, 22, 15, 30};

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::string Encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += name + '=';
    for (char c : value) {
      if (c == ':') {
        body += "%3A";
      } else {
        body += c;
      }
    }
  }
  return body;
}

// The bodies of "Calculate for" posts, as the load tool's uniform visitors
// send them.
const std::vector<std::string>& FormBodies() {
  static const std::vector<std::string> bodies = [] {
    std::mt19937_64 rng(21);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
    std::vector<std::string> out;
    for (int k = 0; k < FormCount; ++k) {
      std::vector<std::pair<std::string, std::string>> f;
      const int birthYear = in(1900, 2010), birthMonth = in(1, 12);
      f.emplace_back("IWEdit4", std::to_string(birthYear));
      f.emplace_back("IWComboBox1", std::to_string(birthMonth - 1));
      f.emplace_back("IWEdit2", std::to_string(in(1, DaysInMonth(birthYear, birthMonth))));
      f.emplace_back("IWEdit3", std::to_string(in(1, 12)) + ":" + TwoDigits(in(0, 59)));
      f.emplace_back("IWComboBox8", std::to_string(in(0, 1)));
      const int lonDeg = in(0, 179);
      const bool west = chance(0.5);
      f.emplace_back("IWEdit1", std::to_string(in(0, 69)) + "." + TwoDigits(in(0, 59)));
      f.emplace_back("IWComboBox12", chance(0.5) ? "1" : "0");
      f.emplace_back("IWEdit6", std::to_string(lonDeg) + "." + TwoDigits(in(0, 59)));
      f.emplace_back("IWComboBox13", west ? "1" : "0");
      f.emplace_back("IWEdit7", std::to_string(std::min(12, (lonDeg + 7) / 15)) + "." +
                                    (chance(0.1) ? "30" : "00"));
      f.emplace_back("IWComboBox14", west ? "1" : "0");
      f.emplace_back("IWEdit10", std::to_string(in(0, 12)) + "." + (chance(0.05) ? "30" : "00"));
      f.emplace_back("IWComboBox20", chance(0.5) ? "1" : "0");
      f.emplace_back("IWEdit8", std::to_string(in(1950, 2050)));
      f.emplace_back("IWComboBox6", std::to_string(in(0, 11)));
      f.emplace_back("IWComboBox7", std::to_string(in(0, 2)));
      const std::pair<const char*, bool> boxes[] = {
          {"CheckBox1", true},    {"CheckBox2", false},   {"CheckBox3", true},
          {"CheckBox4", false},   {"CheckBox7", true},    {"CheckBox6", true},
          {"IWCheckBox2", true},  {"IWCheckBox3", false}, {"IWCheckBox5", false},
          {"IWCheckBox4", false},
      };
      for (const auto& [name, byDefault] : boxes)
        f.emplace_back(name, (byDefault != chance(0.5)) ? "1" : "0");
      f.emplace_back("IWComboBox11", chance(0.5) ? "1" : "0");
      f.emplace_back("IWComboBox9", chance(0.5) ? "1" : "0");
      f.emplace_back("__seq", "1");
      f.emplace_back("__event", "");
      f.emplace_back("IWButton1", "1");
      out.push_back(Encode(f));
    }
    return out;
  }();
  return bodies;
}

const TFontSet& Fonts() {
  static const TFontSet fonts = LoadCalendarFonts();
  return fonts;
}

const TSettings& Settings() {
  static const TSettings settings = [] {
    TSettings s;
    s.DataFolder = std::string(ORMI_SOURCE_DIR) + "/data/atlas";
    fs::path out = fs::temp_directory_path() / ("ormi_page_bench_" + std::to_string(::getpid()));
    fs::create_directories(out);
    s.OutputFolder = out.string();
    s.OutputUrl = "/pictures/";
    s.SiteAddress = "calendar.example";
    return s;
  }();
  return settings;
}

// The pictures a step wrote, removed between the benchmarks' runs so the
// folder stays small; the server's own folder is kept small by its cleaner.
void ClearOutput() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(Settings().OutputFolder, ec))
    fs::remove(entry.path(), ec);
}

TPageServices Services(TMonthSampleCache& cache) {
  TPageServices services;
  services.Settings = &Settings();
  services.Fonts = &Fonts();
  services.SampleCache = &cache;
  static TAtlasCache atlas;  // the benchmark process's one server
  services.Atlas = &atlas;
  services.Now = [] { return Now; };
  return services;
}

// The whole post: what a worker does between the request's body and the
// answer's text (the redirect's page, drawn when the browser follows it).
void BM_CalculateForPage(benchmark::State& state) {
  const std::vector<std::string>& bodies = FormBodies();
  TMonthSampleCache cache(CacheBytes);
  const TPageServices services = Services(cache);
  TformMain page(services);
  const TRequestLimits limits;
  std::size_t k = 0, bytes = 0;
  for (auto _ : state) {
    TFormFields fields;
    if (DecodeFormFields(bodies[k++ % bodies.size()], limits, fields) != TDecodeStatus::Ok)
      state.SkipWithError("form refused");
    if (!page.CheckFields(fields).empty()) state.SkipWithError("fields refused");
    page.ApplyValues(fields);
    page.RunEvent(fields);
    const std::string html = RenderFormPage(page, {"/EXEC/0123/", k, "", "/page.js"});
    bytes += html.size();
    if (k % 64 == 0) {
      state.PauseTiming();
      ClearOutput();
      state.ResumeTiming();
    }
  }
  state.counters["page_kB"] = double(bytes) / double(state.iterations()) / 1000;
  ClearOutput();
}
BENCHMARK(BM_CalculateForPage)->Unit(benchmark::kMillisecond);

// What the page adds to the calculation, alone: the body decoded, checked
// and applied, and the page with a calculation's results drawn.
void BM_CalculateForFormApplied(benchmark::State& state) {
  const std::vector<std::string>& bodies = FormBodies();
  TMonthSampleCache cache(CacheBytes);
  const TPageServices services = Services(cache);
  TformMain page(services);
  const TRequestLimits limits;
  std::size_t k = 0;
  for (auto _ : state) {
    TFormFields fields;
    DecodeFormFields(bodies[k++ % bodies.size()], limits, fields);
    benchmark::DoNotOptimize(page.CheckFields(fields));
    page.ApplyValues(fields);
  }
}
BENCHMARK(BM_CalculateForFormApplied)->Unit(benchmark::kMicrosecond);

void BM_CalculateForPageDrawn(benchmark::State& state) {
  TMonthSampleCache cache(CacheBytes);
  const TPageServices services = Services(cache);
  TformMain page(services);
  TFormFields fields;
  DecodeFormFields(FormBodies()[0], {}, fields);
  page.ApplyValues(fields);
  page.RunEvent(fields);
  std::uint64_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(RenderFormPage(page, {"/EXEC/0123/", ++k, "", "/page.js"}));
  ClearOutput();
}
BENCHMARK(BM_CalculateForPageDrawn)->Unit(benchmark::kMicrosecond);

// The same forms through the page's fields into the calculation alone:
// events, month table, picture and file.
void BM_CalculateForCalculation(benchmark::State& state) {
  const std::vector<std::string>& bodies = FormBodies();
  TMonthSampleCache cache(CacheBytes);
  const TPageServices services = Services(cache);
  TformMain page(services);
  std::vector<TFormValues> forms;
  for (const std::string& body : bodies) {
    TFormFields fields;
    DecodeFormFields(body, {}, fields);
    page.ApplyValues(fields);
    forms.push_back(page.ReadFormValues());
  }
  TCalendarOutput output;
  output.OutputFolder = Settings().OutputFolder;
  output.SiteAddress = Settings().SiteAddress;
  output.Month = Now.Month;
  output.Day = Now.Day;
  std::size_t k = 0;
  for (auto _ : state) {
    auto work = std::make_unique<TCalendarWork>();
    benchmark::DoNotOptimize(
        MakeCalendar(forms[k++ % forms.size()], Now, Fonts(), output, cache, *work));
    if (k % 64 == 0) {
      state.PauseTiming();
      ClearOutput();
      state.ResumeTiming();
    }
  }
  ClearOutput();
}
BENCHMARK(BM_CalculateForCalculation)->Unit(benchmark::kMillisecond);

// The month's events alone for the same forms.
void BM_CalculateForEvents(benchmark::State& state) {
  const std::vector<std::string>& bodies = FormBodies();
  TMonthSampleCache cache(CacheBytes);
  const TPageServices services = Services(cache);
  TformMain page(services);
  std::vector<TFormReading> readings;
  for (const std::string& body : bodies) {
    TFormFields fields;
    DecodeFormFields(body, {}, fields);
    page.ApplyValues(fields);
    readings.push_back(ReadForm(page.ReadFormValues(), Now));
  }
  auto events = std::make_unique<TMonthEvents>();
  std::size_t k = 0;
  for (auto _ : state) {
    ComputeMonthEvents(readings[k++ % readings.size()], cache, *events);
    benchmark::DoNotOptimize(events->Events.data());
  }
}
BENCHMARK(BM_CalculateForEvents)->Unit(benchmark::kMillisecond);

// What a session's page holds before any calculation once the visitor has
// chosen the country with the longest town list: the heap the allocator
// has handed out (mallinfo2, its chunk headers included) for each page
// beyond the first, which made the shared lists. The lists are shared
// through the cache, as the server shares them.
void BM_PageMemoryLongestTownList(benchmark::State& state) {
  TMonthSampleCache cache(CacheBytes);
  TAtlasListCache lists;
  TPageServices services = Services(cache);
  services.Lists = &lists;
  // The controls' descriptions, shared by every page as the server shares them.
  const TPageLayout layout(Settings());
  services.Layout = &layout;
  // The region and country of the longest town list.
  int region = -1, country = -1;
  std::size_t longest = 0;
  {
    T_Towns towns(Settings().DataFolder, *services.Atlas);
    towns.ReadRegionIndex();
    for (int r = 0; r < static_cast<int>(towns.Regions().size()); ++r) {
      towns.SelectRegion(r);
      for (int c = 0; c < static_cast<int>(towns.Countries().size()); ++c) {
        towns.SelectCountry(c);
        if (towns.Towns().size() > longest) {
          longest = towns.Towns().size();
          region = r;
          country = c;
        }
      }
    }
  }
  const auto open = [&] {
    auto page = std::make_unique<TformMain>(services);
    page->IWComboBox2.ItemIndex = region;
    page->RunHandler(page->IWComboBox2);
    page->IWComboBox3.ItemIndex = country;
    page->RunHandler(page->IWComboBox3);
    return page;
  };
  constexpr int Pages = 200;
  double perPage = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<TformMain>> pages;
    pages.reserve(Pages + 1);
    pages.push_back(open());
    const std::size_t before = mallinfo2().uordblks;
    for (int k = 0; k < Pages; ++k) pages.push_back(open());
    const std::size_t after = mallinfo2().uordblks;
    perPage = (double(after) - double(before)) / Pages;
  }
  state.counters["towns"] = double(longest);
  state.counters["region"] = region;
  state.counters["country"] = country;
  state.counters["page_bytes"] = perPage;
  state.counters["sizeof_page"] = double(sizeof(TformMain));
}
BENCHMARK(BM_PageMemoryLongestTownList)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ormi

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(ormi::Settings().OutputFolder, ec);
  return 0;
}
